#pragma once

// A running program as a screen reader sees it over the desktop's accessibility bus: its
// windows, buttons and labels by role and accessible name. The acceptance test reads and presses
// the window this way, as a learner would, never by coordinates.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace tonemoor::acceptance {

// Has the session bus start its accessibility bus, when first asked for, with a socket in
// `runtimeFolder`, the test's display and settings in its memory. Left alone it would listen on
// a path in the home folder's cache that every session on the machine shares, so that two runs
// at once would reach each other's programs. Call before anything asks for the accessibility
// bus. False, with the reason, when the session bus refused.
bool keepAccessibilityBusIn(const std::filesystem::path& runtimeFolder, const std::string& display,
                            std::string& problem);

// One node of the program's accessibility tree, held for as long as the value lives.
class AccessibleNode {
public:
    explicit AccessibleNode(AtspiAccessible* node); // takes the reference given
    ~AccessibleNode();
    AccessibleNode(const AccessibleNode& other);
    AccessibleNode& operator=(const AccessibleNode& other);

    std::string name() const;
    std::string role() const; // "push button", "label", "check box"…
    // Visible: shown on its page, though perhaps scrolled out of view.
    bool visible() const;
    bool enabled() const;
    bool checked() const;
    bool focused() const;
    // A window the window system gives the keyboard to.
    bool active() const;
    int childCount() const;
    std::optional<AccessibleNode> child(int index) const;
    // Performs the node's first action (a button's press); false when it has none.
    bool press() const;
    // The node's text (a picker's choice); empty when it has none.
    std::string text() const;
    // Replaces the text of an editable field; false when the node has none.
    bool setText(const std::string& text) const;
    // Stops caching this node's and its descendants' properties.
    void uncache() const;

private:
    AtspiAccessible* node_;
};

// What to look for: a visible node whose accessible name is this text (whole, its start or any part of
// it), of this role when given, below a visible node named `within` when given.
struct Query {
    enum class Match { whole, start, part };
    std::string name;
    std::string role;
    std::string within;
    Match match = Match::whole;
};

class AccessibleApplication {
public:
    // Connects to the accessibility bus of DBUS_SESSION_BUS_ADDRESS and waits for an application
    // of this name to appear there.
    static std::optional<AccessibleApplication> waitFor(const std::string& name, std::chrono::milliseconds timeout);

    // Every visible node that matches, in the tree's order.
    std::vector<AccessibleNode> findAll(const Query& query) const;
    std::optional<AccessibleNode> find(const Query& query) const;
    // The first visible node, in the tree's order, that holds the keyboard focus.
    std::optional<AccessibleNode> focused() const;
    // The program's window that is active, and the node in it that holds the keyboard focus;
    // nothing when either is missing.
    std::optional<AccessibleNode> activeWindow() const;
    std::optional<AccessibleNode> focusedIn(const AccessibleNode& window) const;
    // Waits until a visible node matches.
    std::optional<AccessibleNode> waitFor(const Query& query, std::chrono::milliseconds timeout) const;
    // Waits until a visible, enabled node matches, then presses it.
    bool press(const Query& query, std::chrono::milliseconds timeout) const;
    // Waits until no visible node matches.
    bool waitUntilGone(const Query& query, std::chrono::milliseconds timeout) const;
    // The visible nodes' roles and names, one a line, indented by depth: what a failure shows.
    std::string describe() const;

private:
    explicit AccessibleApplication(AccessibleNode root) : root_(std::move(root)) {}
    AccessibleNode root_;
};

} // namespace tonemoor::acceptance
