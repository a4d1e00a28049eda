/*
 * Checks the explorer's logic without showing a window. The A50ExplorerPage tests call its
 * functions directly with guides, groups and mappings, some under a replaced reference catalogue.
 * The A50ExplorerModel tests drive a model over the fixture's MIDI service, plugging in, pressing
 * keys and confirming a layout, and compare the model's state with the service's. Their steps
 * build on one another, so moving one changes what the later expectations see.
 */
#include "app/explorer/A50ExplorerModel.h"
#include "app/explorer/tests/ExplorerFixture.h"
#include "core/engine/a50/A50ReferenceCatalogue.h"

#include <algorithm>

namespace tonemoor {
namespace {

using Topic = A50ExplorerTopic;
using testing::ExplorerFixture;

// Flattens the sections into one list of guide IDs, keeping the order of sections and of guides.
// Where the section borders matter, the tests compare the sections themselves or their titles.
std::vector<std::string> ids(const std::vector<A50ExplorerPage::GuideSection>& sections) {
    std::vector<std::string> result;
    for (const auto& section : sections)
        for (const auto& guide : section.guides)
            result.push_back(guide.id);
    return result;
}

std::vector<std::string> titles(const std::vector<A50ExplorerPage::GuideSection>& sections) {
    std::vector<std::string> result;
    for (const auto& section : sections)
        result.push_back(section.title);
    return result;
}

TEST(A50ExplorerPage, HeldKeysLightOnlyUnderAConfirmedMapping) {
    // The two pitches are the ends of the default range, where key 0 sounds 48 and key 24 sounds
    // 72. One octave up, key 0 sounds 60, so 72 - 60 gives key 12 and 48 - 60 gives -12, which is
    // no key.
    const std::set<int> held{48, 72};
    EXPECT_TRUE(A50ExplorerPage::heldKeys(std::nullopt, held).empty());
    // Octave +1: key 12 sounds 72; 48 lies below the shifted range and lights nothing.
    EXPECT_EQ(A50ExplorerPage::heldKeys(A50PanelMapping::create(1, 0), held), (std::set<int>{12}));
    EXPECT_EQ(A50ExplorerPage::heldKeys(A50PanelMapping::defaultMapping, held), (std::set<int>{0, 24}));
}

TEST(A50ExplorerPage, SearchIgnoresCaseKeepsSpacesAndListsGuidesInTheirOwnOrder) {
    const auto& guides = A50ControlGuide::all();
    const auto& groups = A50ControlGuide::topicGroups();
    // Equal results alone would also hold if both searches found nothing, so the next check asks
    // for at least one hit.
    EXPECT_EQ(ids(A50ExplorerPage::guideSections(guides, groups, "SHIFT")),
              ids(A50ExplorerPage::guideSections(guides, groups, "shift")));
    EXPECT_FALSE(ids(A50ExplorerPage::guideSections(guides, groups, "shift")).empty());
    // A single space matches every guide, through the joining spaces.
    const auto everything = A50ExplorerPage::guideSections(guides, groups, " ");
    EXPECT_EQ(everything, A50ExplorerPage::guideSections(guides, groups, ""));
    // Counts the groups that name at least one control. A group without controls gets no section,
    // so an unfiltered list has exactly this many.
    std::size_t listed = 0;
    for (const auto& group : groups)
        listed += group.controlIDs.empty() ? 0 : 1;
    EXPECT_EQ(everything.size(), listed);
    // The power and volume group lists raising the volume first, as the guide list does.
    const auto volume = std::find_if(everything.begin(), everything.end(), [](const auto& s) {
        // Finds the group by a control it holds rather than by its title, so a new title does not
        // break the test.
        return std::any_of(s.guides.begin(), s.guides.end(),
                           [](const auto& g) { return g.id == "volume_down"; });
    });
    ASSERT_NE(volume, everything.end());
    std::vector<std::string> order;
    for (const auto& guide : volume->guides)
        order.push_back(guide.id);
    // Compares positions in the list. If "volume_up" were missing, its search would return the
    // end, which is not less, and the check would fail as it should.
    EXPECT_LT(std::find(order.begin(), order.end(), "volume_up"),
              std::find(order.begin(), order.end(), "volume_down"));

    EXPECT_TRUE(A50ExplorerPage::guideSections(guides, groups, "no such control anywhere").empty());
    // The volume buttons are found by what is printed on them (as are the phrase volume's keys).
    EXPECT_EQ(ids(A50ExplorerPage::guideSections(guides, groups, "volume +")),
              (std::vector<std::string>{"volume_up", "phrase_volume_plus"}));
    // The printed label uses the true minus sign, U+2212, and not the hyphen of the keyboard; the
    // search tells the two apart only by the character given here.
    EXPECT_EQ(ids(A50ExplorerPage::guideSections(guides, groups, "MASTER VOLUME \u2212")),
              std::vector<std::string>{"volume_down"});
}

TEST(A50ExplorerPage, ATextOnlyTheAdditionalControlsHoldShowsOnlyTheirGroup) {
    A50ReferenceCatalogue catalogue;
    A50ControlGuide extra;
    extra.id = "zebra_switch";
    extra.label = "Zebra switch";
    extra.printedLabel = "ZEBRA";
    extra.purpose = "Stripes.";
    catalogue.additionalControls.push_back(extra);
    const A50ReferenceFixture fixture(catalogue);
    const auto sections =
        A50ExplorerPage::guideSections(A50ControlGuide::all(), A50ControlGuide::topicGroups(), "zEbRa");
    // The term is in no built-in guide, so the groups without a match must vanish altogether
    // instead of staying as empty sections.
    EXPECT_EQ(titles(sections), std::vector<std::string>{"More instrument functions"});
    EXPECT_EQ(ids(sections), std::vector<std::string>{"zebra_switch"});
    // The guide's action and locator are not searched.
    extra.action = "quokka";
    // Changes only the local guide, not the copy in the catalogue, which is enough because
    // matches() is given the guide itself.
    EXPECT_FALSE(A50ExplorerPage::matches(extra, "quokka"));
    // Spans two fields: the end of the printed label "ZEBRA" and the start of the purpose
    // "Stripes.", joined by a space. The label "Zebra switch" could not match this.
    EXPECT_TRUE(A50ExplorerPage::matches(extra, "ZEBRA Stri"));
}

TEST(A50ExplorerPage, SheetsOpenOnTheSelectionsControlOrTheTopicsFirst) {
    // A control named in the selection wins over the topic's first one.
    EXPECT_EQ(A50ExplorerPage::initialControlID({Topic::tempo, "metronome"}), "metronome");
    EXPECT_EQ(A50ExplorerPage::initialControlID({Topic::speaker, std::nullopt}), "local_control");
    // The volume sheet opens on lowering the volume, although the guide list puts raising it
    // first.
    EXPECT_EQ(A50ExplorerPage::initialControlID({Topic::volume, std::nullopt}), "volume_down");
    // The display's own guide is the catalogue's; without it the sheet opens on no control.
    EXPECT_EQ(A50ExplorerPage::initialControlID({Topic::display, std::nullopt}), "led_display");
    const A50ReferenceFixture bare(A50ReferenceCatalogue{});
    EXPECT_EQ(A50ExplorerPage::initialControlID({Topic::display, std::nullopt}), "");
}

class A50ExplorerModelTest : public ExplorerFixture {
protected:
    // Builds the model on first use, so a test can plug the keyboard in before or after the model
    // exists. Later calls return the same model, which keeps its state through the test.
    A50ExplorerModel& model() {
        if (!model_)
            model_ = std::make_unique<A50ExplorerModel>(*midi);
        return *model_;
    }
    // Belongs to the derived class, so it is destroyed before the members of the fixture it refers
    // to.
    std::unique_ptr<A50ExplorerModel> model_;
};

TEST_F(A50ExplorerModelTest, TabsAndSelectionsFollowTheControls) {
    EXPECT_EQ(model().tab(), A50ExplorerTab::keyboard);
    for (const A50ExplorerTab tab :
         {A50ExplorerTab::guide, A50ExplorerTab::sounds, A50ExplorerTab::keyboard}) {
        model().setTab(tab);
        EXPECT_EQ(model().tab(), tab);
    }
    // The search and the names switch are set before two tab changes, to show that they belong to
    // the model and not to a tab.
    model().setSearch("tempo");
    model().setShowNames(true);
    model().setTab(A50ExplorerTab::sounds);
    model().setTab(A50ExplorerTab::guide);
    EXPECT_EQ(model().search(), "tempo");
    EXPECT_TRUE(model().showNames());

    struct Case {
        const char* control;
        std::optional<A50GuideSelection> expected;
    };
    // "local_control" opens under SHIFT when chosen as a control, while openConnection() reaches
    // the speaker topic without naming a control.
    for (const Case& c : {Case{"metronome", A50GuideSelection{Topic::tempo, "metronome"}},
                          Case{"local_control", A50GuideSelection{Topic::shift, "local_control"}},
                          Case{"arpeggio_type", A50GuideSelection{Topic::arpeggio, "arpeggio_type"}}}) {
        model().openControl(c.control);
        EXPECT_EQ(model().selection(), c.expected) << c.control;
    }
    // A control no topic covers changes nothing.
    model().openControl("not_a_control");
    EXPECT_EQ(model().selection(), (A50GuideSelection{Topic::arpeggio, "arpeggio_type"}));
    model().openConnection();
    EXPECT_EQ(model().selection(), (A50GuideSelection{Topic::speaker, std::nullopt}));
    model().dismissSheet();
    EXPECT_EQ(model().selection(), std::nullopt);
}

TEST_F(A50ExplorerModelTest, TheLayoutCheckConfirmsThroughTheServiceOnlyWhileConnected) {
    EXPECT_EQ(model().chipText(), "Connect your A50");
    model().toggleLayout();
    model().setLayout(*A50PanelMapping::create(1, 0));
    EXPECT_FALSE(model().canConfirmLayout());
    // Called in spite of canConfirmLayout() being false, to show that confirmLayout() itself does
    // nothing while disconnected.
    model().confirmLayout();
    EXPECT_EQ(midi->confirmedPanelMapping(), std::nullopt);

    plugIn();
    EXPECT_EQ(model().chipText(), "A50 connected");
    EXPECT_TRUE(model().canConfirmLayout());
    // Both keys go down before the confirmation and stay down, so the later check also shows that
    // keys already held light up once a layout is confirmed.
    key(true, 72);
    key(true, 48);
    EXPECT_TRUE(model().heldKeys().empty()) << "nothing lights before the layout is confirmed";
    EXPECT_EQ(model().layoutButtonText(), "Check keyboard layout");
    model().confirmLayout();
    EXPECT_EQ(midi->confirmedPanelMapping(), A50PanelMapping::create(1, 0));
    EXPECT_EQ(model().pictureMapping(), *A50PanelMapping::create(1, 0));
    // With octave +1, pitch 72 is key 12 and pitch 48 lies below the range, as in the page test
    // above.
    EXPECT_EQ(model().heldKeys(), (std::set<int>{12}));
    EXPECT_EQ(model().layoutButtonText(), "Layout checked by you");
    EXPECT_TRUE(model().showsSettingsChanged());

    // An unconfirmed edit does not survive closing and reopening the panel.
    model().setLayout(*A50PanelMapping::create(1, 5));
    // Closes the open panel, and the next call opens it again. Opening reloads the layout from the
    // confirmed mapping, so the transpose of 5 is gone and 0 is back.
    model().toggleLayout();
    model().toggleLayout();
    EXPECT_EQ(model().layout(), *A50PanelMapping::create(1, 0));

    model().forgetLayout();
    EXPECT_EQ(midi->confirmedPanelMapping(), std::nullopt);
    EXPECT_FALSE(model().showsSettingsChanged());
    // Confirms again so that unplugging has a confirmation to drop.
    model().confirmLayout();

    // Disconnecting drops the confirmation.
    unplug();
    EXPECT_EQ(model().layoutButtonText(), "Check keyboard layout");
    EXPECT_FALSE(model().showsSettingsChanged());
    EXPECT_TRUE(model().heldKeys().empty());
    // Reopens the panel once more; with nothing confirmed it now starts from the default mapping,
    // not from the last layout shown.
    model().toggleLayout();
    model().toggleLayout();
    EXPECT_EQ(model().layout(), A50PanelMapping::defaultMapping);
}

// The counter is never reset, so each expected value includes the signals before it: none for the
// press, one for the confirmation, one for the release.
TEST_F(A50ExplorerModelTest, HeldKeyChangesAreSignalledOnlyUnderAConfirmedMapping) {
    plugIn();
    int emitted = 0;
    QObject::connect(&model(), &A50ExplorerModel::heldKeysChanged, [&] { ++emitted; });
    key(true, 60);
    EXPECT_EQ(emitted, 0);
    // No layout was set, so this confirms the default one, where pitch 60 is key 12. The held key
    // becomes lit, and that change is signalled although no key moved.
    model().confirmLayout();
    EXPECT_EQ(emitted, 1);
    key(false, 60);
    EXPECT_EQ(emitted, 2);
}

} // namespace
} // namespace tonemoor
