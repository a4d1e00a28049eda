/*
 * Holds the page's state and works out what the page shows from it and from the MIDI service. The
 * free functions are pure: they get guides, mappings and pitches as arguments and return fresh
 * values. The class feeds them its search and the service's current values, passes user choices
 * through assign, and turns the service's signals into its own. Held pitches take a separate,
 * lighter signal than the other changes.
 */
#include "app/explorer/A50ExplorerModel.h"

#include "app/explorer/ExplorerTexts.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/design/DesignTexts.h"

#include <QString>

#include <algorithm>

namespace tonemoor {

namespace A50ExplorerPage {

std::set<int> heldKeys(const std::optional<A50PanelMapping>& confirmed, const std::set<int>& heldPitches) {
    std::set<int> keys;
    if (!confirmed || heldPitches.empty())
        return keys;
    // Walks the keys and asks each for its pitch, so a key without a sounding pitch is skipped,
    // and if two keys sound the same held pitch both light.
    for (int index = 0; index < 37; ++index)
        if (const auto pitch = confirmed->soundingPitch(index); pitch && heldPitches.count(*pitch))
            keys.insert(index);
    return keys;
}

namespace {

bool contains(const A50ControlGuide& guide, const QString& needle) {
    // Joining the fields lets a search run across their border: a label "Tempo" followed by a
    // printed label "Tap" is found by "tempo tap".
    const QString text = QString::fromStdString(guide.label + " " + guide.printedLabel + " " + guide.purpose);
    return text.contains(needle, Qt::CaseInsensitive);
}

} // namespace

bool matches(const A50ControlGuide& guide, const std::string& search) {
    return search.empty() || contains(guide, QString::fromStdString(search));
}

std::vector<GuideSection> guideSections(const std::vector<A50ControlGuide>& guides,
                                        const std::vector<A50ControlGuide::TopicGroup>& groups,
                                        const std::string& search) {
    // These point into the caller's guides, which outlive the call; the sections returned hold
    // copies.
    std::vector<const A50ControlGuide*> matching;
    // One conversion of the search for the whole pass.
    const QString needle = QString::fromStdString(search);
    for (const A50ControlGuide& guide : guides)
        if (search.empty() || contains(guide, needle))
            matching.push_back(&guide);
    std::vector<GuideSection> sections;
    for (const A50ControlGuide::TopicGroup& group : groups) {
        GuideSection section{group.title, {}};
        // The guides are the outer walk and the group is only looked up, which gives guide-list
        // order. A guide named by two groups appears in both, and one named by none appears
        // nowhere.
        for (const A50ControlGuide* guide : matching)
            if (std::find(group.controlIDs.begin(), group.controlIDs.end(), guide->id) != group.controlIDs.end())
                section.guides.push_back(*guide);
        if (!section.guides.empty())
            sections.push_back(std::move(section));
    }
    return sections;
}

std::string initialControlID(const A50GuideSelection& selection) {
    if (selection.controlID)
        return *selection.controlID;
    const std::vector<std::string> ids = A50ExplorerTopics::guideIDs(selection.topic);
    return ids.empty() ? std::string() : ids.front();
}

} // namespace A50ExplorerPage

A50ExplorerModel::A50ExplorerModel(MIDIService& midi, QObject* parent) : ViewModel(parent), midi_(midi) {
    connect(&midi_, &MIDIService::isConnectedChanged, this, [this] { markChanged(); });
    connect(&midi_, &MIDIService::midiSystemAvailableChanged, this, [this] { markChanged(); });
    // A new mapping changes both the page's texts and which keys light, so both signals go out.
    connect(&midi_, &MIDIService::confirmedPanelMappingChanged, this, [this] {
        markChanged();
        emit heldKeysChanged();
    });
    connect(&midi_, &MIDIService::heldPitchesChanged, this, [this] {
        // Held keys light only under a confirmed mapping.
        if (midi_.confirmedPanelMapping())
            emit heldKeysChanged();
    });
}

bool A50ExplorerModel::isConnected() const {
    return midi_.isConnected();
}

std::optional<A50PanelMapping> A50ExplorerModel::confirmedMapping() const {
    return midi_.confirmedPanelMapping();
}

A50PanelMapping A50ExplorerModel::pictureMapping() const {
    return confirmedMapping().value_or(A50PanelMapping::defaultMapping);
}

// Worked out afresh on each call. heldKeysChanged carries no keys, so its receiver must call this
// again.
std::set<int> A50ExplorerModel::heldKeys() const {
    return A50ExplorerPage::heldKeys(confirmedMapping(), midi_.heldPitches());
}

std::vector<A50ExplorerPage::GuideSection> A50ExplorerModel::sections() const {
    return A50ExplorerPage::guideSections(A50ControlGuide::all(), A50ControlGuide::topicGroups(), search_);
}

std::string A50ExplorerModel::chipText() const {
    // The missing MIDI system outranks the connection, the same order as in the sheet's connection
    // title.
    if (!midi_.isMIDISystemAvailable())
        return DesignTexts::midiSystemOffTitle;
    return isConnected() ? ExplorerTexts::chipConnected : ExplorerTexts::chipDisconnected;
}

std::string A50ExplorerModel::layoutButtonText() const {
    return confirmedMapping() ? ExplorerTexts::layoutChecked : ExplorerTexts::checkLayout;
}

void A50ExplorerModel::setTab(A50ExplorerTab tab) {
    assign(tab_, tab);
}

void A50ExplorerModel::setSearch(std::string search) {
    assign(search_, std::move(search));
}

void A50ExplorerModel::setShowNames(bool show) {
    assign(showNames_, show);
}

void A50ExplorerModel::toggleLayout() {
    // The edit is reset on opening, before the panel shows. Closing keeps layout_, but the next
    // opening overwrites it, so an edit closed without confirming is lost.
    if (!showLayout_)
        assign(layout_, pictureMapping());
    assign(showLayout_, !showLayout_);
}

void A50ExplorerModel::setLayout(const A50PanelMapping& mapping) {
    assign(layout_, mapping);
}

void A50ExplorerModel::confirmLayout() {
    // Checked here as well as through canConfirmLayout(), so a call made while disconnected
    // changes nothing.
    if (isConnected())
        midi_.setConfirmedPanelMapping(layout_);
}

// Works without a connection too, and leaves the edited layout_ as it is.
void A50ExplorerModel::forgetLayout() {
    midi_.setConfirmedPanelMapping(std::nullopt);
}

void A50ExplorerModel::openTopic(A50ExplorerTopic topic) {
    assign(selection_, std::optional<A50GuideSelection>(A50GuideSelection{topic, std::nullopt}));
}

void A50ExplorerModel::openControl(const std::string& controlID) {
    // A control that no topic covers leaves the selection alone, so a sheet already open stays.
    if (const auto topic = A50ExplorerTopics::forControl(controlID))
        assign(selection_, std::optional<A50GuideSelection>(A50GuideSelection{*topic, controlID}));
}

void A50ExplorerModel::dismissSheet() {
    assign(selection_, std::optional<A50GuideSelection>());
}

} // namespace tonemoor
