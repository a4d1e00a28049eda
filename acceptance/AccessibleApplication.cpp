/*
 * Reads and operates another program's accessibility tree through libatspi. An AccessibleNode owns
 * one reference to a library object and turns each question into a library call, with failures
 * read as empty, false or zero. AccessibleApplication keeps the program's root node, and its
 * searches go down from there through `walk`, which asks for the tree afresh on every search. The
 * waiting methods repeat such a search until it succeeds or a deadline passes.
 * keepAccessibilityBusIn stands apart: it talks to the session bus through libdbus and has to run
 * before the first AccessibleApplication::waitFor.
 */
#include "acceptance/AccessibleApplication.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <functional>
#include <sstream>
#include <thread>

namespace tonemoor::acceptance {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How often a wait looks at the tree again.
constexpr auto pollInterval = 100ms;

// Takes ownership of a string the library allocated and frees it once copied. Null, which a failed
// call returns, becomes an empty string.
std::string taken(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void clear(GError*& error) {
    if (error)
        g_error_free(error);
    error = nullptr;
}

// A node whose states cannot be had holds none of them, so `walk` treats it as hidden.
bool stateHolds(AtspiAccessible* node, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states)
        return false;
    const bool holds = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return holds;
}

// The role is fetched only for nodes whose name fits. An empty query name fits every node under
// `start` and `part`, but only nameless ones under `whole`.
bool matches(const AccessibleNode& node, const Query& query) {
    const std::string name = node.name();
    const bool found = query.match == Query::Match::whole   ? name == query.name
                       : query.match == Query::Match::start ? name.starts_with(query.name)
                                                            : name.find(query.name) != std::string::npos;
    if (!found)
        return false;
    return query.role.empty() || node.role() == query.role;
}

// Visits the visible nodes below `node` in the tree's order while `visit` says to go on. A
// hidden page's nodes stay in the tree with their names, so they are passed over.
bool walk(const AccessibleNode& node, int depth, const std::function<bool(const AccessibleNode&, int)>& visit) {
    const int count = node.childCount();
    for (int i = 0; i < count; ++i) {
        const auto child = node.child(i);
        // Passing over a hidden child passes over everything below it too. A child that went away
        // since the count was taken comes back empty and is skipped as well.
        if (!child || !child->visible())
            continue;
        // A node is visited before its children, and one false unwinds every level. The starting
        // node itself is never visited: called with depth 0, its children are reported at depth 1.
        if (!visit(*child, depth + 1) || !walk(*child, depth + 1, visit))
            return false;
    }
    return true;
}

} // namespace

bool keepAccessibilityBusIn(const std::filesystem::path& runtimeFolder, const std::string& display,
                            std::string& problem) {
    DBusError error;
    dbus_error_init(&error);
    // A private connection, so that closing it below cannot cut off other users of libdbus's
    // shared one.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus == nullptr) {
        problem = error.message ? error.message : "no session bus";
        dbus_error_free(&error);
        return false;
    }
    // libdbus would otherwise end the whole test process when the session bus goes away.
    dbus_connection_set_exit_on_disconnect(bus, false);
    DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "UpdateActivationEnvironment");
    // Must outlive the array below, which keeps only a pointer to its characters.
    const std::string folder = runtimeFolder.string();
    // The bus's launcher keeps whether a screen reader listens in the desktop's settings, which
    // stay in its memory: written to the settings file of the tester's home, they would change
    // that user's desktop, and a user whose home cannot be written (as a service account) would
    // see the change undone, so the program would never learn that a reader listens.
    const std::pair<const char*, const char*> variables[] = {
        {"XDG_RUNTIME_DIR", folder.c_str()}, {"DISPLAY", display.c_str()}, {"GSETTINGS_BACKEND", "memory"}};
    // The call takes one argument, a dictionary of strings to strings. Each entry has to be closed
    // before the next opens, and the array last.
    DBusMessageIter arguments, list;
    dbus_message_iter_init_append(call, &arguments);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{ss}", &list);
    for (const auto& [name, value] : variables) {
        DBusMessageIter entry;
        dbus_message_iter_open_container(&list, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &value);
        dbus_message_iter_close_container(&list, &entry);
    }
    dbus_message_iter_close_container(&arguments, &list);
    // Blocks for at most ten seconds. Null stands for an error reply as well as for no reply in
    // time.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 10000, &error);
    dbus_message_unref(call);
    const bool done = reply != nullptr;
    if (reply != nullptr)
        dbus_message_unref(reply);
    else
        problem = error.message ? error.message : "no answer";
    dbus_error_free(&error);
    // A private connection has to be closed before its last reference is dropped.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return done;
}

AccessibleNode::AccessibleNode(AtspiAccessible* node) : node_(node) {}

AccessibleNode::~AccessibleNode() {
    if (node_)
        g_object_unref(node_);
}

AccessibleNode::AccessibleNode(const AccessibleNode& other) : node_(other.node_) {
    if (node_)
        g_object_ref(node_);
}

// Each value holds a reference of its own. As no move operations are declared, moving a node
// copies it and counts a reference too.
AccessibleNode& AccessibleNode::operator=(const AccessibleNode& other) {
    if (this != &other) {
        if (other.node_)
            g_object_ref(other.node_);
        if (node_)
            g_object_unref(node_);
        node_ = other.node_;
    }
    return *this;
}

// A failed call gives an empty name, which callers cannot tell from a nameless node.
std::string AccessibleNode::name() const {
    GError* error = nullptr;
    std::string name = taken(atspi_accessible_get_name(node_, &error));
    clear(error);
    return name;
}

std::string AccessibleNode::role() const {
    GError* error = nullptr;
    std::string role = taken(atspi_accessible_get_role_name(node_, &error));
    clear(error);
    return role;
}

bool AccessibleNode::visible() const {
    return stateHolds(node_, ATSPI_STATE_VISIBLE);
}

bool AccessibleNode::enabled() const {
    return stateHolds(node_, ATSPI_STATE_ENABLED) || stateHolds(node_, ATSPI_STATE_SENSITIVE);
}

bool AccessibleNode::checked() const {
    return stateHolds(node_, ATSPI_STATE_CHECKED);
}

bool AccessibleNode::focused() const {
    return stateHolds(node_, ATSPI_STATE_FOCUSED);
}

bool AccessibleNode::active() const {
    return stateHolds(node_, ATSPI_STATE_ACTIVE);
}

int AccessibleNode::childCount() const {
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node_, &error);
    clear(error);
    // The library reports failure as -1; as zero, the loops over children simply do not run.
    return count < 0 ? 0 : count;
}

std::optional<AccessibleNode> AccessibleNode::child(int index) const {
    GError* error = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node_, index, &error);
    clear(error);
    if (!child)
        return std::nullopt;
    // The library hands over a reference with the child, and the new value adopts it.
    return AccessibleNode(child);
}

bool AccessibleNode::setText(const std::string& text) const {
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(node_);
    if (!editable)
        return false;
    GError* error = nullptr;
    const bool done = atspi_editable_text_set_text_contents(editable, text.c_str(), &error) && !error;
    clear(error);
    g_object_unref(editable);
    return done;
}

std::string AccessibleNode::text() const {
    AtspiText* shown = atspi_accessible_get_text_iface(node_);
    if (!shown)
        return {};
    GError* error = nullptr;
    // From the first character to the end, which -1 stands for.
    std::string text = taken(atspi_text_get_text(shown, 0, -1, &error));
    clear(error);
    g_object_unref(shown);
    return text;
}

// The mask governs what is stored from now on; clearing drops what was read before, such as the
// name waitFor has just compared.
void AccessibleNode::uncache() const {
    atspi_accessible_set_cache_mask(node_, ATSPI_CACHE_NONE);
    atspi_accessible_clear_cache(node_);
}

bool AccessibleNode::press() const {
    AtspiAction* action = atspi_accessible_get_action_iface(node_);
    if (!action)
        return false;
    GError* error = nullptr;
    // Stops at the first error, because GLib wants an empty error passed to each call. True means
    // the action was accepted, not that its effect can be seen yet, so callers wait for that
    // separately.
    const bool done = atspi_action_get_n_actions(action, &error) > 0 && !error &&
                      atspi_action_do_action(action, 0, &error) && !error;
    clear(error);
    g_object_unref(action);
    return done;
}

std::optional<AccessibleApplication> AccessibleApplication::waitFor(const std::string& name,
                                                                    std::chrono::milliseconds timeout) {
    // Runs once per process, and a failure is remembered. A positive result means the library was
    // already initialised.
    static const bool initialised = atspi_init() >= 0;
    if (!initialised)
        return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    do {
        AccessibleNode desktop(atspi_get_desktop(0));
        for (int i = 0; i < desktop.childCount(); ++i) {
            auto application = desktop.child(i);
            if (application && application->name() == name) {
                // Read every property from the program itself: the library's cache is brought
                // up to date by events that only a GLib main loop, which this test does not
                // run, would deliver.
                application->uncache();
                return AccessibleApplication(*application);
            }
        }
        std::this_thread::sleep_for(pollInterval);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

std::optional<AccessibleNode> AccessibleApplication::focused() const {
    return focusedIn(root_);
}

// Only the root's direct children count as windows.
std::optional<AccessibleNode> AccessibleApplication::activeWindow() const {
    for (int i = 0; i < root_.childCount(); ++i)
        if (auto window = root_.child(i); window && window->visible() && window->active())
            return window;
    return std::nullopt;
}

std::optional<AccessibleNode> AccessibleApplication::focusedIn(const AccessibleNode& window) const {
    std::optional<AccessibleNode> found;
    walk(window, 0, [&](const AccessibleNode& node, int) {
        if (node.focused())
            found = node;
        // Ends the walk at the first focused node, so later ones cannot replace it.
        return !found;
    });
    return found;
}

std::vector<AccessibleNode> AccessibleApplication::findAll(const Query& query) const {
    std::vector<AccessibleNode> found;
    const auto collect = [&](const AccessibleNode& scope) {
        walk(scope, 0, [&](const AccessibleNode& node, int) {
            if (matches(node, query))
                found.push_back(node);
            return true;
        });
    };
    if (query.within.empty()) {
        collect(root_);
        return found;
    }
    // `within` is compared whole, whatever `match` says, and the scope node itself is no
    // candidate. The walk goes on below a scope, so a button inside two nested nodes of that name
    // is listed twice.
    walk(root_, 0, [&](const AccessibleNode& node, int) {
        if (node.name() == query.within)
            collect(node);
        return true;
    });
    return found;
}

std::optional<AccessibleNode> AccessibleApplication::find(const Query& query) const {
    auto found = findAll(query);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

// Searches before checking the time, so a zero timeout still looks once and the last sleep is
// followed by a last look. With 250 ms and quick searches it looks at about 0, 100, 200 and 300
// ms.
std::optional<AccessibleNode> AccessibleApplication::waitFor(const Query& query,
                                                             std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto node = find(query))
            return node;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(pollInterval);
    }
}

bool AccessibleApplication::press(const Query& query, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Tries each match in turn, so a disabled first one does not block an enabled later one.
        // Searching again every round picks up nodes the program has replaced meanwhile.
        for (const AccessibleNode& node : findAll(query))
            if (node.enabled() && node.press())
                return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// Succeeds at once when nothing matches yet, so wait for the node to show first if its going is
// what matters. A program whose tree can no longer be read also counts as gone.
bool AccessibleApplication::waitUntilGone(const Query& query, std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (!find(query))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

std::string AccessibleApplication::describe() const {
    std::ostringstream text;
    walk(root_, 0, [&](const AccessibleNode& node, int depth) {
        const std::string name = node.name();
        // Nameless nodes are left out, but what lies below them keeps its depth: a button at depth
        // 3 is indented six spaces even if its parent has no line. States are not written, so
        // comparing two descriptions does not reveal a box being checked.
        if (!name.empty())
            text << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.role() << ": " << name << '\n';
        return true;
    });
    return text.str();
}

} // namespace tonemoor::acceptance
