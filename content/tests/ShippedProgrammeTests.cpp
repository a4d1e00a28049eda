// The programme and the repertoire that world 9 carries, checked over all nine shipped packs
// as the application reads them: the validators find nothing, the counts are the course's,
// and fluency turns evidence into the statuses a learner should see.

#include "content/tests/ShippedPacks.h"
#include "core/base/Files.h"
#include "core/content/CurriculumRegistry.h"
#include "core/content/ProgrammeFluency.h"
#include "core/content/ProgrammeValidator.h"
#include "core/content/RepertoireValidator.h"
#include "core/libraries/StandardMIDIFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tonemoor {
namespace {

const std::string independence = "a50.curriculum.independence";

// Returns a reference into the caller's vector, so the packs must stay in a named variable for as
// long as the result or its programme is used. Since a pack without a programme throws here,
// callers may dereference programme without a check of their own; pieces gets no such check.
const ContentPack& carrier(const std::vector<ContentPack>& packs) {
    const auto found = std::find_if(packs.begin(), packs.end(),
                                    [](const ContentPack& pack) { return pack.manifest.id == independence; });
    if (found == packs.end() || !found->programme)
        throw std::runtime_error("no shipped pack carries the programme");
    return *found;
}

// Looks a task up by exact ID and returns a reference into the programme. It throws on an unknown
// ID because gtest's ASSERT macros only work in functions that return void; gtest then reports the
// exception as a failure of the calling test.
const ProgrammeTaskDefinition& task(const ProgrammeDefinition& programme, const std::string& id) {
    const auto found = std::find_if(programme.tasks.begin(), programme.tasks.end(),
                                    [&](const ProgrammeTaskDefinition& t) { return t.id == id; });
    if (found == programme.tasks.end())
        throw std::runtime_error("no task " + id);
    return *found;
}

// Same contract as task(), but over the functions, whose IDs are separate from task IDs: the
// fluency test asks for function "tuning" here and for task "op_tuning" there.
const A50FunctionCoverage& function(const ProgrammeDefinition& programme, const std::string& id) {
    const auto found = std::find_if(programme.functions.begin(), programme.functions.end(),
                                    [&](const A50FunctionCoverage& f) { return f.id == id; });
    if (found == programme.functions.end())
        throw std::runtime_error("no function " + id);
    return *found;
}

TEST(ShippedProgramme, TheNinePacksFormOneRegistryAndTheValidatorsFindNothing) {
    const auto packs = testing::loadShipped();
    // The braces matter: as a statement of its own, CurriculumRegistry(packs); would declare a new
    // variable called packs instead of building a registry from the loaded ones.
    EXPECT_NO_THROW(CurriculumRegistry{packs});
    const ContentPack& pack = carrier(packs);
    // The programme is checked against all the packs because its route steps name lessons by pack
    // ID across the worlds, while the repertoire check below needs only the pack that carries the
    // pieces.
    EXPECT_TRUE(ProgrammeValidator::validate(*pack.programme, packs).empty());
    EXPECT_TRUE(RepertoireValidator::validate(pack).empty());
    // Only the last pack carries a programme or pieces.
    for (const auto& other : packs)
        if (other.manifest.id != independence) {
            EXPECT_FALSE(other.programme.has_value()) << other.manifest.id;
            EXPECT_FALSE(other.pieces.has_value()) << other.manifest.id;
        }
}

TEST(ShippedProgramme, HoldsTheCoursesFunctionsTasksWorldsAndPieces) {
    const auto packs = testing::loadShipped();
    const ContentPack& pack = carrier(packs);
    const ProgrammeDefinition& programme = *pack.programme;
    EXPECT_EQ(programme.functions.size(), 58u);
    EXPECT_EQ(programme.tasks.size(), 62u);
    // Compared as a vector, so the order of the worlds counts as well as their names.
    EXPECT_EQ(programme.requiredWorldIDs,
              (std::vector<std::string>{"world_00", "world_01", "world_02", "world_03", "world_04",
                                        "world_05", "world_06", "world_07", "world_08", "world_09"}));

    // Missing kinds start at 0 through operator[], so the increments need no setup. The three
    // totals checked below, 3 + 44 + 11, add up to the 58 functions.
    std::map<LearningEvidenceKind, int> kinds;
    std::set<std::string> routeSteps;
    for (const auto& f : programme.functions) {
        ++kinds[f.evidenceKind];
        for (const auto* step : {&f.introduction, &f.guided, &f.application})
            routeSteps.insert(step->packID + "/" + step->lessonID + "/" + step->stepID);
        // One task serves both the first unaided pass and the later recall, and it must ask for
        // the same kind of evidence as its function.
        EXPECT_EQ(f.independentTaskID, f.recallTaskID) << f.id;
        EXPECT_EQ(task(programme, f.independentTaskID).kind, f.evidenceKind) << f.id;
    }
    EXPECT_EQ(kinds[LearningEvidenceKind::liveNote], 3);
    EXPECT_EQ(kinds[LearningEvidenceKind::hardwareConfirmed], 44);
    EXPECT_EQ(kinds[LearningEvidenceKind::selfConfirmed], 11);
    // 58 functions with three steps each make 174. The set keeps one copy of a repeated step, so a
    // single step shared by two functions would bring the size down to 173.
    EXPECT_EQ(routeSteps.size(), 174u) << "route steps are shared between functions";

    // Playing tasks: copied from their perform step, which names them.
    int playing = 0;
    for (const auto& t : programme.tasks) {
        if (t.kind != LearningEvidenceKind::liveNote)
            continue;
        ++playing;
        SCOPED_TRACE(t.id);
        // Searched in the carrier alone, so a playing task must belong to a lesson of that pack.
        // The ASSERT checks after each search keep the end iterator from being dereferenced.
        const auto lesson = std::find_if(pack.lessons.begin(), pack.lessons.end(),
                                         [&](const LessonDefinition& l) { return l.id == t.lessonID; });
        ASSERT_NE(lesson, pack.lessons.end());
        const auto step = std::find_if(lesson->steps.begin(), lesson->steps.end(),
                                       [&](const StepDefinition& s) { return s.id == t.stepID; });
        ASSERT_NE(step, lesson->steps.end());
        // The link has to hold both ways: the task finds the step by lesson and step ID, and the
        // step names the task.
        EXPECT_EQ(step->programmeTaskID, t.id);
        EXPECT_EQ(step->trackID, t.trackID);
        const auto profile = std::find_if(pack.assessmentProfiles.begin(), pack.assessmentProfiles.end(),
                                          [&](const auto& p) { return p.id == step->assessmentProfileID; });
        ASSERT_NE(profile, pack.assessmentProfiles.end());
        EXPECT_EQ(profile->mode, AssessmentMode::perform);
        // The tempo limits live in both the task and the step's assessment profile, so a change to
        // one must be made to the other.
        EXPECT_EQ(t.minimumTempoBPM, profile->minimumTempoBPM);
        EXPECT_EQ(t.maximumTempoBPM, profile->maximumTempoBPM);
    }
    // Also proves that the loop did not skip every task. The 55 tasks left of the 62 equal the 44
    // hardware and 11 self-confirmed functions.
    EXPECT_EQ(playing, 7);

    // Each piece finds its whole-performance task under its lesson's ID.
    ASSERT_TRUE(pack.pieces.has_value());
    std::set<std::string> pieces;
    for (const auto& piece : *pack.pieces) {
        pieces.insert(piece.id);
        EXPECT_EQ(task(programme, piece.lessonID).stepID, piece.stepID) << piece.id;
    }
    EXPECT_EQ(pieces, RepertoireValidator::expectedPieceIDs());
}

// The supplied file reads as the import screens will read it: one track per hand, on the
// channels the lessons name, with all eight bars of both hands.
TEST(ShippedProgramme, TheSuppliedMidiFileHoldsLanternDuetForBothHands) {
    const auto packs = testing::loadShipped();
    const ContentPack& pack = carrier(packs);
    // An ASSERT, since front() on an empty list is undefined.
    ASSERT_EQ(pack.manifest.assets.size(), 1u);
    const PackAsset& asset = pack.manifest.assets.front();
    const Bytes bytes = Files::readCapped(testing::shippedPacks() / "World09" / asset.path, 1'000'000);
    EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), asset.byteCount);
    const ImportedMIDIFile file = StandardMIDIFile::parse(bytes);
    // Format 1 is the MIDI file layout with several tracks played together, which lets each hand
    // have its own.
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.pulsesPerQuarter, 480);
    EXPECT_EQ(file.tempoMap, (std::vector<TempoChange>{{0, 80}}));
    EXPECT_EQ(file.meterMap, (std::vector<MeterChange>{{0, 4, 4}}));
    EXPECT_EQ(file.trackNames,
              (std::vector<std::optional<std::string>>{std::string("Right hand"), std::string("Left hand")}));
    // Counts notes by track index and channel, both from 0. The right hand is track 0 on channel 0
    // with 22 notes, the left track 1 on channel 1 with 8; a note on any other pair would add a
    // key and fail the comparison.
    std::map<std::pair<int, int>, int> notesPerSource;
    std::uint64_t end = 0;
    for (const auto& note : file.notes) {
        ++notesPerSource[{note.source.trackIndex, note.source.channel}];
        end = std::max(end, note.endTick);
    }
    EXPECT_EQ(notesPerSource, (std::map<std::pair<int, int>, int>{{{0, 0}, 22}, {{1, 1}, 8}}));
    // Eight bars of four quarters at 480 pulses each give 15,360 ticks, so the last note to end
    // does so exactly at the close of bar eight.
    EXPECT_EQ(end, 8u * 4 * 480);
}

// A record that meets every common condition of a programme pass, in UTC.
LearningEvidence programmePass(const ProgrammeTaskDefinition& t, Instant at, std::uint8_t number) {
    // Builds fixed IDs so that runs are repeatable. The 0x40 in byte 6 marks UUID version 4 and
    // the last byte carries the caller's number, so records with different numbers get different
    // IDs.
    Uuid::Bytes bytes{};
    bytes[6] = 0x40;
    bytes[15] = number;
    LearningEvidence e;
    e.id = Uuid(bytes);
    // Changing the first byte makes the pass ID differ from the record ID while both keep the same
    // number.
    bytes[0] = 1;
    e.passID = Uuid(bytes);
    e.packID = t.packID;
    e.packVersion = "1.0.0";
    e.sourcePackID = t.packID;
    e.sourcePackVersion = "1.0.0";
    e.lessonID = t.lessonID;
    e.recordedAt = at;
    e.mode = AssessmentMode::perform;
    e.passed = true;
    e.completed = true;
    e.partID = "both";
    e.kind = t.kind;
    e.programmeTaskID = t.id;
    e.timeZoneIdentifier = "UTC";
    // Derived from the same instant and zone as the two fields above, so the three agree. Skill,
    // step and source are left to the caller because they differ between a report and a
    // performance.
    e.localDay = ProgrammeFluency::localDay(at, *Calendar::named("UTC"));
    return e;
}

TEST(ShippedProgramme, FluencyStartsAtNothingAndFollowsAReportAndAPerformance) {
    const auto packs = testing::loadShipped();
    const ProgrammeDefinition& programme = *carrier(packs).programme;
    // This instant falls at 08:00 UTC, and 86,400 seconds later is the same hour on the following
    // day, so the two sit on neighbouring local days well away from midnight.
    const Instant day = Instant::fromUnix(1'800'000'000);
    const Instant nextDay = Instant::fromUnix(1'800'000'000 + 86'400);

    // With no evidence the earned counts are 0 but the required ones are already set: 10 for
    // world_00 to world_09, and 7, the number of playing tasks.
    const auto empty = ProgrammeFluency::summary(programme, {}, packs, nextDay);
    EXPECT_EQ(empty.clearedWorlds, 0);
    EXPECT_EQ(empty.requiredWorlds, 10);
    EXPECT_EQ(empty.independentFunctions, 0);
    EXPECT_EQ(empty.retainedFunctions, 0);
    EXPECT_EQ(empty.independentMusic, 0);
    EXPECT_EQ(empty.requiredMusic, 7);
    EXPECT_FALSE(empty.routeComplete);

    // The learner reports the tuning task from memory and performs Window Light unaided.
    const auto& tuning = task(programme, "op_tuning");
    LearningEvidence report = programmePass(tuning, day, 1);
    // An operation report uses the task's own ID as skill and step, unlike the performance below,
    // which names a skill of its own and the step and track of its task.
    report.skillID = tuning.id;
    report.stepID = tuning.id;
    report.source = LearningEvidenceSource::programmeOperation;
    const auto& piece = task(programme, "w09_window_light");
    LearningEvidence performance = programmePass(piece, day, 2);
    performance.skillID = "s09_window_light";
    performance.stepID = piece.stepID;
    performance.targetTrackID = piece.trackID;
    performance.source = LearningEvidenceSource::timedPerformance;
    performance.evaluatorVersion = "performance-v4-musical-anchors";
    // Equal limits describe a performance held at one tempo, 60.
    performance.effectiveMinimumTempoBPM = 60;
    performance.effectiveMaximumTempoBPM = 60;
    const std::vector<LearningEvidence> evidence{report, performance};

    EXPECT_EQ(
        ProgrammeFluency::functionStatus(function(programme, "tuning"), programme, evidence, packs, nextDay),
        ProgrammeStatus::independent);
    // "keys" also takes live notes, so this shows that the Window Light performance is not
    // credited to a function whose task it did not pass.
    EXPECT_EQ(
        ProgrammeFluency::functionStatus(function(programme, "keys"), programme, evidence, packs, nextDay),
        ProgrammeStatus::notStarted);
    const auto progress = ProgrammeFluency::taskProgress(piece, evidence, packs, nextDay);
    EXPECT_EQ(progress.status, ProgrammeStatus::independent);
    // Passed on day, the piece is due for recall on the next local day, which is the very day the
    // progress is asked for.
    EXPECT_EQ(progress.nextRecallDay, ProgrammeFluency::localDay(nextDay, *Calendar::named("UTC")));

    const auto summary = ProgrammeFluency::summary(programme, evidence, packs, nextDay);
    EXPECT_EQ(summary.independentFunctions, 1);
    EXPECT_EQ(summary.independentMusic, 1);
    EXPECT_EQ(summary.requiredMusic, 7);
    // One performance readies its piece skill but clears no world.
    EXPECT_EQ(summary.clearedWorlds, 0);
    EXPECT_FALSE(summary.routeComplete);

    // The same performance played with help counts for nothing.
    LearningEvidence helped = performance;
    helped.assisted = true;
    helped.assistanceReasons = std::vector<std::string>{"show-targets"};
    EXPECT_EQ(ProgrammeFluency::taskProgress(piece, {helped}, packs, nextDay).status,
              ProgrammeStatus::notStarted);
}

} // namespace
} // namespace tonemoor
