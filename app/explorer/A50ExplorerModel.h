#pragma once

// The A50 explorer page without its widgets: the tab shown, the topic sheet asked for, the
// control search, the note-names switch and the keyboard-layout check, over the MIDI service's
// connection, held pitches and confirmed panel mapping. Nothing here is stored; the only state
// it changes outside itself is the service's confirmed mapping.

#include "app/ui/a50/A50ExplorerTopic.h"
#include "app/ui/toolkit/ViewModel.h"
#include "core/engine/a50/A50ControlGuide.h"
#include "core/engine/a50/A50PanelMapping.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

class MIDIService;

namespace A50ExplorerPage {

// The physical keys to light: none without a confirmed mapping, else every key whose sounding
// pitch under it is held.
std::set<int> heldKeys(const std::optional<A50PanelMapping>& confirmed, const std::set<int>& heldPitches);

// Whether the guide's label, printed label and purpose, joined by single spaces, contain the
// search under a case-insensitive comparison. The search is used as typed.
bool matches(const A50ControlGuide& guide, const std::string& search);

// One titled group of the Control guide tab, listing its matching guides in the order of the
// guide list, not the group's own order.
struct GuideSection {
    std::string title;
    std::vector<A50ControlGuide> guides;
    bool operator==(const GuideSection&) const = default;
};
// The groups with at least one matching guide, in group order.
std::vector<GuideSection> guideSections(const std::vector<A50ControlGuide>& guides,
                                        const std::vector<A50ControlGuide::TopicGroup>& groups,
                                        const std::string& search);

// The control the sheet opens on: the selection's, else the topic's first, else empty.
std::string initialControlID(const A50GuideSelection& selection);

} // namespace A50ExplorerPage

class A50ExplorerModel final : public ViewModel {
    Q_OBJECT

public:
    // The service must outlive the model.
    explicit A50ExplorerModel(MIDIService& midi, QObject* parent = nullptr);

    MIDIService& midi() const { return midi_; }

    A50ExplorerTab tab() const { return tab_; }
    const std::optional<A50GuideSelection>& selection() const { return selection_; }
    const std::string& search() const { return search_; }
    bool showNames() const { return showNames_; }
    bool showLayout() const { return showLayout_; }
    const A50PanelMapping& layout() const { return layout_; }

    bool isConnected() const;
    std::optional<A50PanelMapping> confirmedMapping() const;
    // The confirmed mapping, or the default one: the edited layout never reaches the picture.
    A50PanelMapping pictureMapping() const;
    std::set<int> heldKeys() const;
    std::vector<A50ExplorerPage::GuideSection> sections() const;

    std::string chipText() const;
    std::string layoutButtonText() const;
    bool canConfirmLayout() const { return isConnected(); }
    bool showsSettingsChanged() const { return confirmedMapping().has_value(); }

    void setTab(A50ExplorerTab tab);
    void setSearch(std::string search);
    void setShowNames(bool show);
    // Opening the panel starts its edit from the confirmed (or default) mapping again.
    void toggleLayout();
    void setLayout(const A50PanelMapping& mapping);
    // "Confirm displayed settings": hands the edited mapping to the service while connected.
    void confirmLayout();
    // "Settings changed": forgets the confirmation.
    void forgetLayout();

    // A chip, printed label, topic card or the connection chip.
    void openTopic(A50ExplorerTopic topic);
    void openConnection() { openTopic(A50ExplorerTopic::speaker); }
    // A control row: the topic that covers the control, on that control; nothing when none does.
    void openControl(const std::string& controlID);
    void dismissSheet();

signals:
    // Only the held pitches changed: the picture relights without the page being rebuilt.
    void heldKeysChanged();

private:
    MIDIService& midi_;
    A50ExplorerTab tab_ = A50ExplorerTab::keyboard;
    std::optional<A50GuideSelection> selection_;
    std::string search_;
    bool showNames_ = false;
    bool showLayout_ = false;
    A50PanelMapping layout_ = A50PanelMapping::defaultMapping;
};

} // namespace tonemoor
