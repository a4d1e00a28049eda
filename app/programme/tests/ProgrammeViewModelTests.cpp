// The fluency sheet over the shipped programme: statuses, counts, filters and the briefs' gates.

#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/programme/ProgrammeViewModel.h"
#include "app/programme/tests/ProgrammeEvidence.h"
#include "core/model/A50RequiredFunctions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace tonemoor {
namespace {

using Model = ProgrammeViewModel;
// Both evidence batches below are dated from this instant, so the first recall date the sheet
// shows still falls in 2023.
const Instant earlier{699'999'000}; // before the fixture clock's time

// The base fixture is built before the members, so the coordinator already exists when the model
// takes a reference to it. The model's two callbacks only record: which lesson was opened, and how
// many times the sheet was dismissed.
class ProgrammeSheet : public ::testing::Test, public testing::CoordinatorFixture {
public:
    std::vector<ContentPack> packs = testing::loadShipped();
    // A copy taken from the loaded packs, so it has to be declared after them. It gives the tests
    // the programme's own order of functions to compare the model's cards with.
    const ProgrammeDefinition programme = *testing::programmeCarrier(packs).programme;
    std::vector<std::pair<std::string, std::string>> opened;
    int dismissals = 0;
    Model model{*coordinator,
                [this](const std::string& p, const std::string& l) { opened.emplace_back(p, l); },
                [this] { ++dismissals; }};

    // The library is ready before each test body runs, so a lock seen in a test comes from its
    // evidence or from an operation it begins itself.
    ProgrammeSheet() { coordinator->markLibraryReady(); }

    // Returns a reference into the model's own list, so read it before changing the model. An
    // unknown ID throws with its name, which fails the test there and leaves no empty card to
    // compare.
    const ProgrammeFunctionCard& card(const std::string& id) const {
        for (const auto& c : model.allFunctions())
            if (c.functionID == id)
                return c;
        throw std::runtime_error("no card " + id);
    }
    // A multiset keeps repeated labels, so a test can ask how many functions share a status (58
    // times "Not started") as well as whether a status occurs at all.
    std::multiset<std::string> labels() const {
        std::multiset<std::string> all;
        for (const auto& c : model.allFunctions())
            all.insert(c.statusLabel);
        return all;
    }
};

TEST_F(ProgrammeSheet, WithoutEvidenceEveryFunctionIsNotStartedAndEveryBriefLocked) {
    model.setSnapshot(packs, {});
    ASSERT_TRUE(model.hasProgramme());
    ASSERT_EQ(model.allFunctions().size(), 58u);
    ASSERT_EQ(programme.tasks.size(), 62u);
    EXPECT_EQ(labels().count("Not started"), 58u);
    // The number of musical briefs is read from the model, so the expected texts follow the
    // shipped content. The check against zero matters because the loop over the briefs at the end
    // would pass on an empty list.
    const std::size_t music = model.briefs().size();
    EXPECT_GT(music, 0u);
    EXPECT_EQ(model.retainedCountsLine(),
              "0 of 58 functions retained · 0 of " + std::to_string(music) + " musical briefs retained");
    // The number of worlds comes from the model's own summary, so this line checks the wording and
    // the zero counts, not how many worlds are required.
    EXPECT_EQ(model.summaryLine(), "0/" + std::to_string(model.summary().requiredWorlds) +
                                       " worlds complete · 0/58 functions independent · 0/" +
                                       std::to_string(music) + " musical briefs independent");
    EXPECT_EQ(model.routeLine(), std::nullopt);
    EXPECT_EQ(model.musicGroupTitle(),
              "Independent music and later recall · " + std::to_string(music) + " briefs");

    // The sheet opens on the first domain, in programme order.
    EXPECT_EQ(model.functionsHeading(), "Playing and sound");
    const auto& first = A50RequiredFunctions::categories().front().functionIDs;
    // Equal size and membership together compare the two lists without fixing the order of the
    // cards.
    ASSERT_EQ(model.visibleFunctions().size(), first.size());
    for (const auto& c : model.visibleFunctions())
        EXPECT_NE(std::find(first.begin(), first.end(), c.functionID), first.end()) << c.functionID;

    // Counts the functions that carry an operating brief. Functions whose independent task is a
    // live note have no brief ID on their card, so the total may be below 58, but it must not be
    // zero.
    std::size_t operating = 0;
    for (const auto& c : model.allFunctions()) {
        EXPECT_FALSE(c.briefEnabled) << c.functionID;
        EXPECT_EQ(c.recallLine, std::nullopt);
        operating += c.briefTaskID ? 1 : 0;
        EXPECT_TRUE(c.sourceLine.starts_with("MIDI reference, page ") ||
                    c.sourceLine.starts_with("Owner’s manual, page "))
            << c.sourceLine;
    }
    EXPECT_GT(operating, 0u);
    for (const auto& b : model.briefs()) {
        EXPECT_EQ(b.statusLabel, "Not started");
        EXPECT_FALSE(b.recallEnabled) << b.taskID;
    }
}

TEST_F(ProgrammeSheet, ApplicationEvidenceUnlocksABriefAndAReportMakesTheFunctionIndependent) {
    // Half the functions applied, a quarter reported as well.
    model.setSnapshot(packs, testing::progressOver(packs, 29, 14, earlier));
    // The indexes fall into three bands: 0 to 13 applied and reported, 14 to 28 applied only, 29
    // to 57 untouched. The number of independent functions is counted in the loop because not
    // every reported index ends up independent.
    std::size_t reported = 0;
    for (std::size_t i = 0; i < 58; ++i) {
        const A50FunctionCoverage& function = programme.functions[i];
        const ProgrammeFunctionCard& c = card(function.id);
        const ProgrammeTaskDefinition& task = testing::programmeTask(programme, function.independentTaskID);
        // A live-note task is played and not reported on, so its card has no brief. Such a
        // function stays "Applied" even when its index is below 14.
        const bool operating = task.kind != LearningEvidenceKind::liveNote;
        SCOPED_TRACE(function.id);
        EXPECT_EQ(c.briefTaskID.has_value(), operating);
        if (i >= 29) {
            EXPECT_EQ(c.statusLabel, "Not started");
            EXPECT_FALSE(c.briefEnabled);
        } else if (i < 14 && operating) {
            ++reported;
            EXPECT_EQ(c.statusLabel, "Independent");
            EXPECT_TRUE(c.briefEnabled);
            ASSERT_TRUE(c.recallLine);
            EXPECT_TRUE(c.recallLine->starts_with("Later recall: return on or after 2023-")) << *c.recallLine;
        } else {
            EXPECT_EQ(c.statusLabel, "Applied");
            // Application alone opens an operating brief, while the later-recall line needs a
            // report as well.
            EXPECT_EQ(c.briefEnabled, operating);
            EXPECT_EQ(c.recallLine, std::nullopt);
        }
    }
    EXPECT_GT(reported, 0u);
    // Compared with the counted number and not with 14, since live-note functions in the first
    // band do not become independent here.
    EXPECT_EQ(model.summary().independentFunctions, static_cast<std::int64_t>(reported));

    // "Independent / recall" lists applied functions with the independent ones.
    model.setDomain(Model::allDomains);
    model.setFilter(Model::independentOrRecall);
    EXPECT_EQ(model.visibleFunctions().size(), 29u);
    model.setFilter(Model::toLearn);
    EXPECT_EQ(model.visibleFunctions().size(), 29u);
    model.setFilter(Model::needsRefresh);
    EXPECT_TRUE(model.visibleFunctions().empty());
}

// A sheet left open over the day its refreshes fall due shows them without being reopened.
TEST_F(ProgrammeSheet, StatusesMoveWhenTheDayChangesWhileTheSheetIsOpen) {
    constexpr double day = 86400;
    // Reported on two days, so the reported functions are retained until their refresh is due.
    std::vector<LearningEvidence> evidence =
        testing::progressOver(packs, 29, 14, Instant{earlier.secondsSinceReference - 3 * day});
    for (LearningEvidence& recall : testing::progressOver(packs, 29, 14, earlier))
        evidence.push_back(std::move(recall));
    model.setSnapshot(packs, evidence);
    ASSERT_TRUE(labels().contains("Retained"));
    // A copy, not a reference: the model's own list changes underneath, and the comparison below
    // needs the old cards.
    const std::vector<ProgrammeFunctionCard> before = model.allFunctions();

    // 24 * 60 hours is 60 days. No snapshot is set afterwards, so the new statuses can come only
    // from the model noticing the clock.
    clock.advance(std::chrono::hours(24 * 60));
    EXPECT_NE(model.allFunctions(), before);
    EXPECT_TRUE(labels().contains("Needs refresh"));
    EXPECT_FALSE(labels().contains("Retained"));
    // A second model over the same coordinator and evidence shows what a reopened sheet would say.
    // It is only read, so its empty callbacks are not called.
    Model fresh{*coordinator, {}, {}};
    fresh.setSnapshot(packs, evidence);
    EXPECT_EQ(model.allFunctions(), fresh.allFunctions());
    EXPECT_EQ(model.briefs(), fresh.briefs());
    EXPECT_EQ(model.summary(), fresh.summary());
}

TEST_F(ProgrammeSheet, LockedBriefsRefuseWithTheSheetsWordsAndABusyLibraryLocksEveryBrief) {
    // All 58 functions are applied and none reported, so the operating briefs are open before the
    // library becomes busy.
    model.setSnapshot(packs, testing::progressOver(packs, 58, 0, earlier));
    // Counts afresh at each call, so the same lambda serves before, during and after the backup.
    // It looks at function cards only, not at the musical briefs.
    const auto unlockedBriefs = [&] {
        std::size_t n = 0;
        for (const auto& c : model.allFunctions())
            n += c.briefEnabled ? 1 : 0;
        return n;
    };
    const std::size_t open = unlockedBriefs();
    EXPECT_GT(open, 0u);

    // A playing brief whose lesson's skills are not ready yet stays closed.
    ASSERT_FALSE(model.briefs().empty());
    const ProgrammeBriefRow& brief = model.briefs().front();
    EXPECT_FALSE(brief.recallEnabled);
    model.recallBrief(brief.taskID);
    EXPECT_EQ(model.message(), std::optional<std::string>(Model::recallRefusal));
    // A refusal leaves only its message behind: the sheet is not dismissed and no lesson state is
    // created.
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(coordinator->lessonStates().empty());

    // A backup locks everything, and its end opens the briefs again without a new snapshot.
    ASSERT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    EXPECT_EQ(unlockedBriefs(), 0u);
    const auto operating =
        std::find_if(model.allFunctions().begin(), model.allFunctions().end(),
                     [](const ProgrammeFunctionCard& c) { return c.briefTaskID.has_value(); });
    ASSERT_NE(operating, model.allFunctions().end());
    // The ID is copied out of the card, because the cards are updated when the operation ends and
    // the ID is needed again after that.
    const std::string firstBrief = *operating->briefTaskID;
    // The choice is ignored while the library is busy; the same call succeeds once the operation
    // has ended.
    model.chooseBrief(firstBrief);
    EXPECT_EQ(model.chosenTask(), std::nullopt);
    coordinator->endLibraryOperation();
    EXPECT_EQ(unlockedBriefs(), open);
    model.chooseBrief(firstBrief);
    ASSERT_TRUE(model.chosenTask());
    EXPECT_EQ(model.chosenTask()->id, firstBrief);
    model.closeReport();
    EXPECT_EQ(model.chosenTask(), std::nullopt);

    // The lesson buttons reach the root window's action with the right lesson.
    const A50FunctionCoverage& function = programme.functions.front();
    // A guided application takes its pack and lesson from the function's application entry, while
    // a refresh takes them from the brief's own task. Comparing the whole list also checks that
    // each button opened one lesson, in this order.
    model.openGuidedApplication(function.id);
    model.refreshTaughtLesson(brief.taskID);
    const ProgrammeTaskDefinition& task = testing::programmeTask(programme, brief.taskID);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{
                          {function.application.packID, function.application.lessonID},
                          {task.packID, task.lessonID}}));
}

TEST_F(ProgrammeSheet, NoProgrammeLeavesOnlyTheUnavailableTextAndTheFirstCarrierWins) {
    // The packs stay in the snapshot and lose only their programmes, so this is a library with
    // content but no carrier, not an empty one.
    std::vector<ContentPack> none = packs;
    for (auto& p : none)
        p.programme.reset();
    model.setSnapshot(none, {});
    EXPECT_FALSE(model.hasProgramme());
    EXPECT_TRUE(model.allFunctions().empty());
    EXPECT_TRUE(model.briefs().empty());

    // A second carrier ahead of the shipped one: only the first pack's programme shows.
    std::vector<ContentPack> two = packs;
    ContentPack other = testing::programmeCarrier(packs);
    // Cutting the copy to three functions shows which pack was used: 3 means the first carrier, 58
    // the shipped one and 61 a merge of both.
    other.programme->functions.resize(3);
    other.manifest.id = "a50.other";
    two.insert(two.begin(), other);
    model.setSnapshot(two, {});
    EXPECT_EQ(model.allFunctions().size(), 3u);
    // The summary keeps its fixed 58; the counts line uses the real number.
    EXPECT_NE(model.summaryLine().find("/58 functions independent"), std::string::npos);
    EXPECT_TRUE(model.retainedCountsLine().starts_with("0 of 3 functions retained"))
        << model.retainedCountsLine();
}

TEST(ProgrammeFilter, DomainStageAndSearchTogether) {
    A50FunctionCoverage midi;
    // The ID and title are chosen so that "midi" occurs only in the ID and "transmit" only in the
    // title, which lets each search case test one half of the searched text.
    midi.id = "midi_channel";
    midi.title = "Transmit channel";
    const std::string midiDomain = "MIDI and connection";
    ASSERT_EQ(A50RequiredFunctions::categories().size(), 7u);
    // Checks the premise of the domain cases: if this function moved to another category, the
    // table below would fail for a reason unrelated to filtering.
    const bool inDomain = [&] {
        for (const auto& c : A50RequiredFunctions::categories())
            if (c.title == midiDomain)
                return std::find(c.functionIDs.begin(), c.functionIDs.end(), midi.id) != c.functionIDs.end();
        return false;
    }();
    ASSERT_TRUE(inDomain);

    using S = ProgrammeStatus;
    struct Case {
        const char* domain;
        const char* stage;
        const char* search;
        S status;
        bool matches;
    };
    // The searched text is "Transmit channel midi_channel". So " midi" matches across the joining
    // space, while "midi " and "midi channel" fail because an underscore follows "midi". A domain
    // or stage name that is not an option matches nothing.
    const Case cases[] = {
        {"All domains", "All stages", "", S::notStarted, true},
        {"MIDI and connection", "All stages", "", S::retained, true},
        {"Playing and sound", "All stages", "", S::retained, false},
        {"No such domain", "All stages", "", S::retained, false},
        {"All domains", "To learn", "", S::guided, true},
        {"All domains", "To learn", "", S::applied, false},
        {"All domains", "Independent / recall", "", S::applied, true},
        {"All domains", "Independent / recall", "", S::retained, true},
        {"All domains", "Independent / recall", "", S::needsRefresh, false},
        {"All domains", "Needs refresh", "", S::needsRefresh, true},
        {"All domains", "Something else", "", S::notStarted, false},
        {"All domains", "All stages", "midi", S::notStarted, true},     // the ID counts
        {"All domains", "All stages", "TRANSMIT", S::notStarted, true}, // any case
        {"All domains", "All stages", "midi channel", S::notStarted, false},
        {"All domains", "All stages", "channel midi_", S::notStarted, true}, // title, space, ID
        {"All domains", "All stages", " midi", S::notStarted, true},         // used as typed
        {"All domains", "All stages", "midi ", S::notStarted, false},
    };
    for (const Case& c : cases) {
        // The quotes keep a leading or trailing space in the search visible when a case fails.
        SCOPED_TRACE(std::string(c.domain) + " / " + c.stage + " / '" + c.search + "'");
        EXPECT_EQ(ProgrammeViewModel::functionMatchesFilters(midi, c.status, c.domain, c.stage, c.search),
                  c.matches);
    }
}

TEST_F(ProgrammeSheet, TypingSearchesEveryDomainAndCollapsesTheMusic) {
    model.setSnapshot(packs, {});
    // The seven categories plus "All domains".
    EXPECT_EQ(Model::domainOptions().size(), 8u);
    EXPECT_EQ(Model::stageOptions(),
              (std::vector<std::string>{"All stages", "To learn", "Independent / recall", "Needs refresh"}));
    // A narrow domain and open music are set first, so that the search has something to reset.
    model.setDomain("Power and recovery");
    model.setShowingMusic(true);
    model.setSearch("midi");
    EXPECT_EQ(model.domain(), Model::allDomains);
    EXPECT_FALSE(model.showingMusic());
    EXPECT_EQ(model.functionsHeading(), "Your instrument functions");
    EXPECT_FALSE(model.visibleFunctions().empty());
    // Repeats the filter's rule from outside, title, space and ID in lower case, so a card that
    // should not match is named.
    for (const auto& c : model.visibleFunctions())
        EXPECT_NE(QString::fromStdString(c.title + " " + c.functionID).toLower().indexOf("midi"), -1)
            << c.functionID;

    model.setSearch("");
    // Clearing the search does not bring "Power and recovery" back; the sheet stays on all domains
    // and therefore shows all 58 functions.
    EXPECT_EQ(model.domain(), Model::allDomains);
    EXPECT_EQ(model.visibleFunctions().size(), 58u);

    model.setShowingMusic(true);
    model.setFilter(Model::toLearn);
    EXPECT_FALSE(model.showingMusic());
    // The music is opened again before each change, so the stage and the domain are each shown to
    // collapse it on their own.
    model.setShowingMusic(true);
    model.setDomain("Recording");
    EXPECT_FALSE(model.showingMusic());
}

} // namespace
} // namespace tonemoor
