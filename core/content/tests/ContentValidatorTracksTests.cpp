/*
 * Builds small content packs, runs ContentValidator::validate on each and compares the complete
 * list of findings, so a missing, extra or reordered finding fails the test. Table rows pair a
 * change to a track or profile with the findings it must cause. The two expect helpers build a
 * pack around that definition, apply the change, add the result and validate. The rows rely on the
 * base pack giving no findings of its own. The last test instead breaks many parts of one pack to
 * pin the order across lessons, tracks and profiles.
 */
#include "core/content/ContentValidator.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tonemoor {
namespace {

using namespace testing;
using Findings = std::vector<ContentDiagnostic>;

// NaN compares false with every number, so a bound check must be written to fail on it; a plain
// "value < 0" test would let it pass.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One table row. The expected list is the validator's whole output in order, and an empty list
// means the changed track is valid.
struct TrackCase {
    std::string name;
    std::function<void(TrackDefinition&)> change;
    Findings expected;
};

// Each case changes a 4/4 track "t" at 120 bpm with one player note "n" (60, beats 0-1).
void expectTrackFindings(const std::vector<TrackCase>& cases,
                         const std::vector<std::string>& capabilities = {}) {
    // Each case gets a new builder, so no change or capability carries over to the next one.
    for (const auto& c : cases) {
        PackBuilder builder;
        for (const auto& capability : capabilities)
            builder.declare(capability);
        // Targets for the backing audio cues: "loop" has an upper-case audio extension and "score"
        // has none. Both are in every track case, so the rows without cues also show that the
        // assets alone cause no finding.
        builder.add(asset("loop", "Loops/Beat.WAV")).add(asset("score", "scores/take"));
        // The change must run before the track is moved into the pack, because the local track is
        // not usable afterwards.
        TrackDefinition t = track("t", 120, {note("n", 60, 0, 1)});
        c.change(t);
        builder.add(std::move(t));
        // EXPECT_EQ lets the remaining rows run after a failure, and the streamed name tells which
        // row failed.
        EXPECT_EQ(ContentValidator::validate(builder.pack, testFile), c.expected) << c.name;
    }
}

// For rules reported against the whole track. The ID must stay the same as the one
// expectTrackFindings gives its track.
ContentDiagnostic trackFinding(std::string problem) {
    return finding("t", std::move(problem));
}

TEST(ContentValidatorTracks, ChecksTheTempoMap) {
    // Replaces the whole map. The inner lambda holds its own copy of the entries, since the
    // parameter is gone by the time the row runs.
    const auto tempo = [](std::vector<TempoChange> map) {
        return [map](TrackDefinition& t) { t.tempoMap = map; };
    };
    const auto increase = trackFinding("tempo map beats must increase strictly");
    // A wrong start beat gives one finding and ends the tempo rules: the row starting at beat 1
    // also has 500 bpm and a repeated beat, yet expects just the start finding. In the last row,
    // entry 2 fails twice, for 10.9 bpm at beat -1 and for coming after beat 8. Entry 3 has a NaN
    // beat and gets the entry finding but no order finding.
    expectTrackFindings({
        {"tempos of 11 and 280 at beat -0", tempo({{-0.0, 11}, {4, 280}}), {}},
        {"empty map stops the tempo rules", tempo({}), {trackFinding("tempo map must start at beat 0")}},
        {"late start stops the tempo rules",
         tempo({{1, 500}, {1, 500}}),
         {trackFinding("tempo map must start at beat 0")}},
        {"a repeated beat", tempo({{0, 120}, {0, 90}}), {increase}},
        {"300 bpm at the start", tempo({{0, 300}}), {trackFinding("invalid tempo map entry at index 0")}},
        {"both rules for one entry, entry first",
         tempo({{0, 120}, {8, 120}, {-1, 10.9}, {nan, 120}}),
         {trackFinding("invalid tempo map entry at index 2"), increase,
          trackFinding("invalid tempo map entry at index 3")}},
    });
}

TEST(ContentValidatorTracks, ChecksTheMeterMapAndItsBarLines) {
    const auto meter = [](std::vector<MeterChange> map) {
        return [map](TrackDefinition& t) { t.meterMap = map; };
    };
    // A bar lasts numerator × 4 / denominator beats. In 4/4 that is 4, so beat 8 starts bar 3
    // while 6 and 2.5 fall inside a bar; in 6/8 it is 3, so beat 3 starts a bar. A change on the
    // same beat as the one before fails both rules, so a bar start must lie at least one bar
    // later. Invalid meters give their entry findings and no bar finding for the entries after
    // them.
    expectTrackFindings({
        {"change at bar 3", meter({{0, 4, 4}, {8, 3, 4}}), {}},
        {"change after one 6/8 bar", meter({{0, 6, 8}, {3, 4, 4}}), {}},
        {"change in the middle of a bar",
         meter({{0, 4, 4}, {6, 3, 4}}),
         {trackFinding("meter change at beat 6.0 must start a bar")}},
        {"fractional beat keeps its digits",
         meter({{0, 4, 4}, {2.5, 3, 4}}),
         {trackFinding("meter change at beat 2.5 must start a bar")}},
        {"empty map", meter({}), {trackFinding("meter map must start at beat 0")}},
        {"invalid meters",
         meter({{0, 4, 3}, {4, 33, 4}, {8, 4, 4}}),
         {trackFinding("invalid meter map entry at index 0"),
          trackFinding("invalid meter map entry at index 1")}},
        {"same beat yields order and bar rules",
         meter({{0, 4, 4}, {0, 3, 4}}),
         {trackFinding("meter map beats must increase strictly"),
          trackFinding("meter change at beat 0.0 must start a bar")}},
    });
}

// An action without a beat passes nullopt. The other defaults, a short value "On" and no lead
// time, keep a row to the rule it is about.
A50PanelAction action(std::string id, std::string controlID, std::optional<double> beat,
                      double leadBeats = 0) {
    // Positional initialization, so these values must follow the field order of A50PanelAction.
    return {std::move(id), std::move(controlID),         beat, "On", std::nullopt,
            leadBeats,     A50ActionObservation::display};
}

TEST(ContentValidatorTracks, ChecksPanelActions) {
    // Also replaces the notes, by default with none, which removes the base note at beats 0-1. The
    // rest rule then sees exactly the notes a row lists.
    const auto actions = [](std::vector<A50PanelAction> list, std::vector<TrackNote> notes = {}) {
        return [=](TrackDefinition& t) {
            t.panelActions = list;
            t.notes = notes;
        };
    };
    // The finding names the action that breaks the order. Equal beats are allowed: for 4, 4 and 2
    // just the third is reported. For 9, -1 and 0 the -1 is reported but still becomes the beat to
    // compare with, so 0 passes; had 9 been kept, "c" would be reported too. An action without a
    // beat gets no finding.
    const auto ordered = [](std::string id) {
        return finding(std::move(id), "panel action beats must be non-negative and ordered");
    };
    // For an action at beat 8 with a lead of 2 the window runs from 6 to 8, both ends included. A
    // player note at 6.5-7 breaks it, as does one starting at 8 or ending at 6, while one ending
    // at 5.99 does not. Backing notes are ignored.
    const auto rest = finding("p", "global pitch change needs a clear rest for its lead time");
    // The action has no beat and no notes around it, so a finding can come just from its two
    // values.
    const auto shortValue = [](std::string target, std::optional<std::string> prerequisite) {
        A50PanelAction a = action("p", "volume_up", std::nullopt);
        a.targetValue = std::move(target);
        a.prerequisiteValue = std::move(prerequisite);
        return a;
    };
    // 80 characters is the longest value accepted; adding one "x" makes 81 and fails. The target
    // and the prerequisite share the limit and the message.
    const std::string eighty(80, 'x');
    const std::string needsShortValue = "panel action needs a short target value";
    // Without this every row would also expect the capability finding, which has its own check
    // below.
    const std::vector<std::string> declared{"panel-actions-v1"};
    expectTrackFindings(
        {
            {"lead time of 16", actions({action("p", "octave_up", 4, 16)}), {}},
            {"lead time of 16.5",
             actions({action("p", "volume_up", 4, 16.5)}),
             {finding("p", "panel action lead time must be 0–16 beats")}},
            {"beats 4, 4 and 2",
             actions({action("a", "volume_up", 4), action("b", "volume_up", 4), action("c", "volume_up", 2)}),
             {ordered("c")}},
            {"an invalid beat is still kept",
             actions({action("a", "volume_up", 9), action("b", "volume_up", -1), action("c", "volume_up", 0),
                      action("d", "volume_up", std::nullopt)}),
             {ordered("b")}},
            {"unknown control and repeated ID",
             actions({action("a", "warp_drive", std::nullopt), action("a", "volume_up", std::nullopt)}),
             {finding("a", "duplicate panel action in t ID"),
              finding("a", "unknown A50 control ID warp_drive")}},
            {"values of 80 characters", actions({shortValue(eighty, eighty)}), {}},
            {"blank target", actions({shortValue(" \n", std::nullopt)}), {finding("p", needsShortValue)}},
            {"long prerequisite", actions({shortValue("On", eighty + "x")}), {finding("p", needsShortValue)}},
            {"player note inside the lead window",
             actions({action("p", "transpose_plus", 8, 2)}, {note("n", 60, 6.5, 0.5)}),
             {rest}},
            {"backing note inside the lead window",
             actions({action("p", "transpose_plus", 8, 2)},
                     {note("n", 60, 6.5, 0.5, NoteHand::right, "backing")}),
             {}},
            // The window reaches 0.000001 beats further back, so a note that ends as it
            // opens still counts.
            {"player note ending as the window opens",
             actions({action("p", "transpose_plus", 8, 2)}, {note("n", 60, 5, 1)}),
             {rest}},
            {"player note ending before the window",
             actions({action("p", "transpose_plus", 8, 2)}, {note("n", 60, 5, 0.99)}),
             {}},
            {"player note starting on the action's beat",
             actions({action("p", "transpose_plus", 8, 2)}, {note("n", 60, 8, 1)}),
             {rest}},
            {"other controls need no rest",
             actions({action("p", "volume_up", 8, 2)}, {note("n", 60, 7, 1)}),
             {}},
        },
        declared);
    // The missing capability is reported against the track, not against the action.
    expectTrackFindings({{"undeclared",
                          actions({action("p", "volume_up", std::nullopt)}),
                          {trackFinding("panel actions require panel-actions-v1 capability")}}});
}

TEST(ContentValidatorTracks, ChecksNotesAndChordGroups) {
    const auto notes = [](std::vector<TrackNote> list) {
        return [list](TrackDefinition& t) { t.notes = list; };
    };
    // Takes the note by value and returns the changed copy, so a note can be adjusted inside a
    // table row.
    const auto with = [](TrackNote n, std::function<void(TrackNote&)> change) {
        change(n);
        return n;
    };
    // A spelling is matched by pitch class, not octave. 61 mod 12 is 1, which both Db and C♯ name,
    // while D is 2. For -1, C++ gives -1 % 12 == -1, so the class must be wrapped to 11, which is
    // B. That row therefore expects the timing finding without a spelling finding.
    const auto spelled = [&](std::int64_t pitch, std::string spelling, std::string id = "n") {
        return with(note(std::move(id), pitch, 0, 1), [=](TrackNote& n) { n.spelling = spelling; });
    };
    // Every note made here joins group "c" with the same pitch and hand, leaving part and onset as
    // the differences the group rule can see.
    const auto grouped = [&](std::string id, double start, std::string part) {
        return with(note(std::move(id), 60, start, 1, NoteHand::right, std::move(part)),
                    [](TrackNote& n) { n.chordGroupID = "c"; });
    };
    const auto timing = finding("n", "invalid pitch or beat timing");
    const auto spelling = finding("n", "spelling does not match MIDI pitch");
    // Reported once under the group's ID, not under the IDs of its notes.
    const auto chord = finding("c", "chord group notes need one part and one onset beat");
    // Bounds are tried one step outside, such as pitch 128 and duration 0. An empty note ID cannot
    // name its owner, so that finding uses "note in t" instead. Two notes "n" are duplicates even
    // though pitch and start differ, because the ID alone counts.
    expectTrackFindings({
        {"pitch 128", notes({note("n", 128, 0, 1)}), {timing}},
        {"zero duration", notes({note("n", 60, 0, 0)}), {timing}},
        {"negative start", notes({note("n", 60, -0.5, 1)}), {timing}},
        {"part Player",
         notes({note("n", 60, 0, 1, NoteHand::right, "Player")}),
         {finding("n", "note part must be player or backing")}},
        {"velocity and finger bounds",
         notes({with(note("a", 60, 0, 1),
                     [](TrackNote& n) {
                         // The highest allowed velocity and finger; note "a" must give no finding.
                         n.targetVelocity = 127;
                         n.finger = 5;
                     }),
                with(note("b", 60, 0, 1),
                     [](TrackNote& n) {
                         // One below the velocity range and one above the finger range. Both are
                         // reported for the same note, velocity first.
                         n.targetVelocity = 0;
                         n.finger = 6;
                     })}),
         {finding("b", "target velocity must be 1–127"), finding("b", "finger must be 1–5")}},
        {"Db and C♯ name pitch 61", notes({spelled(61, "Db", "flat"), spelled(61, "C♯", "sharp")}), {}},
        {"D does not", notes({spelled(61, "D")}), {spelling}},
        {"a negative pitch has a pitch class", notes({spelled(-1, "B")}), {timing}},
        {"empty and repeated note IDs",
         notes({note("", 60, 0, 1), note("n", 60, 0, 1), note("n", 62, 1, 1)}),
         {finding("note in t", "ID cannot be empty"), finding("n", "duplicate note in t ID")}},
        {"one part, one onset", notes({grouped("a", 0, "player"), grouped("b", 0, "player")}), {}},
        {"player and backing", notes({grouped("a", 0, "player"), grouped("b", 0, "backing")}), {chord}},
        {"two onsets", notes({grouped("a", 0, "player"), grouped("b", 0.5, "player")}), {chord}},
        {"a single note", notes({grouped("a", 0, "player")}), {}},
    });
}

TEST(ContentValidatorTracks, ChecksSectionsAndBackingAudio) {
    const auto sections = [](std::vector<TrackSection> list) {
        return [list](TrackDefinition& t) { t.sections = list; };
    };
    // The fourth value of a cue acts as a length, not an end beat: the second "repeated cue" entry
    // has 4 for both start and fourth value and its numbers pass.
    const auto cues = [](std::vector<BackingAudioCue> list) {
        return [list](TrackDefinition& t) { t.backingAudio = list; };
    };
    const auto numbers = finding("c", "invalid backing audio timing, offset or gain");
    const std::vector<std::string> declared{"media-backing-v1"};
    // Sections may overlap and share an ID: "ok" appears as 0-8 and again as 4-8 without a
    // finding. The end must lie after the start, so 8-8 fails, and a NaN end fails too.
    expectTrackFindings(
        {{"sections",
          sections({{"ok", 0, 8}, {"empty", 8, 8}, {"before", -1, 4}, {"open", 0, nan}, {"ok", 4, 8}}),
          {finding("empty", "invalid section bounds"), finding("before", "invalid section bounds"),
           finding("open", "invalid section bounds")}}});
    // The extension check ignores case, and a gain of exactly 2 is allowed. An unknown asset does
    // not end the checks for its cue: the asset finding comes first, then the one for the numbers.
    // A cue with both a zero length and no other error gives a single numbers finding.
    expectTrackFindings(
        {
            {"capital extension and a gain of 2", cues({{"c", "loop", 0, 4, 0, 2}}), {}},
            {"a gain of 2.01", cues({{"c", "loop", 0, 4, 0, 2.01}}), {numbers}},
            {"timing and offset",
             cues({{"c", "loop", 0, 0, 0, 1}, {"d", "loop", 0, 4, -1, 1}}),
             {numbers, finding("d", "invalid backing audio timing, offset or gain")}},
            {"no extension",
             cues({{"c", "score", 0, 4, 0, 1}}),
             {finding("c", "backing audio asset must be an audio file")}},
            {"undeclared asset still has its numbers checked",
             cues({{"c", "ghost", -1, 4, 0, 1}}),
             {finding("c", "unknown backing audio asset ghost"), numbers}},
            {"repeated cue",
             cues({{"c", "loop", 0, 4, 0, 1}, {"c", "loop", 4, 4, 0, 1}}),
             {finding("c", "duplicate audio cue in t ID")}},
        },
        declared);
    expectTrackFindings({{"undeclared",
                          cues({{"c", "loop", 0, 4, 0, 1}}),
                          {trackFinding("media backing requires media-backing-v1 capability")}}});
}

// Each group of rules runs on its own, so a map that fails at its start does not hide findings in
// later groups. The expected order is tempo, meter, panel actions, notes, sections, backing audio.
// The capability finding comes before the action findings for panels but after the cue findings
// for backing audio.
TEST(ContentValidatorTracks, RunsEveryGroupOfATrackAfterAnEarlyStop) {
    expectTrackFindings(
        {{"everything at once",
          [](TrackDefinition& t) {
              t.tempoMap.clear();
              t.meterMap = {{2, 4, 4}};
              t.panelActions = {action("p", "warp_drive", std::nullopt)};
              t.notes = {note("n", 200, 0, 1)};
              t.sections = {{"s", 4, 2}};
              t.backingAudio = {{"c", "ghost", 0, 4, 0, 1}};
          },
          {trackFinding("tempo map must start at beat 0"), trackFinding("meter map must start at beat 0"),
           trackFinding("panel actions require panel-actions-v1 capability"),
           finding("p", "unknown A50 control ID warp_drive"), finding("n", "invalid pitch or beat timing"),
           finding("s", "invalid section bounds"), finding("c", "unknown backing audio asset ghost"),
           trackFinding("media backing requires media-backing-v1 capability")}}});
}

// A row may leave out its last two fields. The defaults then satisfy the version and capability
// gates for anchors and chord overlap, so gate findings appear just in rows that lower them. An
// explicit {} declares no capability at all.
struct ProfileCase {
    std::string name;
    std::function<void(AssessmentProfileDefinition&)> change;
    Findings expected;
    std::vector<std::string> capabilities = {"musical-performance-v1", "chord-overlap-v1"};
    std::string minimumAppVersion = "1.0.0";
};

// Each case changes the practice profile "p", which two steps of two lessons use with
// the track "t" (player notes "a" and "b", backing note "k").
void expectProfileFindings(const std::vector<ProfileCase>& cases) {
    for (const auto& c : cases) {
        PackBuilder builder;
        for (const auto& capability : c.capabilities)
            builder.declare(capability);
        builder.minimumAppVersion(c.minimumAppVersion);
        // Backing note "k" is really in the track, which lets a row show that an anchor must be a
        // player note and not merely an existing one. None of the notes is put in a chord group
        // here, which the overlap rows depend on.
        builder.add(track(
            "t", 120,
            {note("a", 60, 0, 1), note("b", 62, 1, 1), note("k", 48, 0, 2, NoteHand::left, "backing")}));
        // Two uses of one profile with one track separate the two kinds of finding: those reported
        // for a step appear for m1 and m2, those reported for the profile appear once.
        builder.add(lesson("l1", {}, {musicalStep("m1", "t", "p")}))
            .add(lesson("l2", {}, {musicalStep("m2", "t", "p"), step("i")}));
        AssessmentProfileDefinition p = profile("p");
        c.change(p);
        builder.add(std::move(p));
        EXPECT_EQ(ContentValidator::validate(builder.pack, testFile), c.expected) << c.name;
    }
}

TEST(ContentValidatorProfiles, ChecksMusicalAnchors) {
    const auto anchors = [](std::vector<std::string> ids) {
        return [ids](AssessmentProfileDefinition& p) { p.requiredNoteIDs = ids; };
    };
    // A low app version and a missing capability give the same finding, and either one is enough:
    // one row has the capability at 0.9.9, the next has 1.0.0 without it. The gate does not end
    // the anchor rules, so an empty list is reported after it.
    const auto gate =
        finding("p", "musical performance anchors require musical-performance-v1 and app 1.0.0");
    const auto list = finding("p", "required note anchors must be nonempty and unique");
    const auto missing = finding("p", "required note anchor is missing from its assessment track");
    const auto release = finding("p", "release pass fraction needs a valid release tolerance");
    expectProfileFindings({
        {"player anchors", anchors({"a", "b"}), {}},
        {"empty anchors below 1.0.0", anchors({}), {gate, list}, {"musical-performance-v1"}, "0.9.9"},
        {"empty anchors undeclared", anchors({}), {gate, list}, {}},
        {"a repeated anchor", anchors({"a", "a"}), {list}},
        // Once, however many steps use the profile with the track.
        {"a backing anchor", anchors({"a", "k"}), {missing}},
        {"an unknown anchor", anchors({"ghost"}), {missing}},
        {"release fraction without tolerance", [](auto& p) { p.minimumReleaseAccuracy = 0.8; }, {release}},
        {"release fraction with tolerance",
         [](auto& p) {
             // A fraction of 1 is the highest allowed, and it needs the tolerance set beside it.
             p.minimumReleaseAccuracy = 1;
             p.releaseToleranceBeats = 0.25;
         },
         {}},
        {"release fraction above 1",
         [](auto& p) {
             // The tolerance is the same as in the row before, so the fraction above 1 alone
             // causes the finding, with the message also used for a missing tolerance.
             p.minimumReleaseAccuracy = 1.5;
             p.releaseToleranceBeats = 0.25;
         },
         {release}},
    });
}

TEST(ContentValidatorProfiles, ChecksTolerancesThresholdsAndTempos) {
    // One finding covers several rules, so the message does not tell which value failed; the row
    // name does.
    const auto core = finding("p", "invalid assessment tolerance, pass threshold or tempo range");
    const auto overlapValue = finding("p", "minimum chord overlap must be finite and strictly positive");
    // Version 0.8.0 itself passes the gate and 0.7.9 does not. The value 0 is reported in both
    // rows, since the overlap must be above zero.
    const auto overlapGate = finding("p", "chord overlap requires chord-overlap-v1 and app 0.8.0 or later");
    // The steps that use the profile are checked first and find no chord to measure.
    const auto noChords = [](std::string stepID) {
        return finding(std::move(stepID), "overlap check needs real player chord groups");
    };
    // Exact limits pass: accuracy 1, and a minimum tempo equal to the maximum. A velocity
    // tolerance fails at -1 and at 128, just outside the MIDI velocity range of 0-127.
    expectProfileFindings({
        {"full accuracy at one tempo",
         [](auto& p) {
             p.passAccuracy = 1;
             p.minimumTempoBPM = p.maximumTempoBPM = 90;
         },
         {}},
        {"minimum tempo 0", [](auto& p) { p.minimumTempoBPM = 0; }, {core}},
        {"maximum below minimum", [](auto& p) { p.maximumTempoBPM = 39; }, {core}},
        {"negative onset tolerance", [](auto& p) { p.onsetToleranceBeats = -0.1; }, {core}},
        {"pass accuracy above 1", [](auto& p) { p.passAccuracy = 1.01; }, {core}},
        {"infinite maximum tempo",
         [](auto& p) { p.maximumTempoBPM = std::numeric_limits<double>::infinity(); },
         {core}},
        {"negative release tolerance",
         [](auto& p) { p.releaseToleranceBeats = -1; },
         {finding("p", "invalid release tolerance")}},
        {"velocity tolerance 128",
         [](auto& p) { p.velocityTolerance = 128; },
         {finding("p", "invalid velocity tolerance")}},
        {"velocity tolerance -1",
         [](auto& p) { p.velocityTolerance = -1; },
         {finding("p", "invalid velocity tolerance")}},
        {"chord spread not a number",
         [](auto& p) { p.chordSpreadToleranceBeats = nan; },
         {finding("p", "invalid chord spread tolerance")}},
        {"chord overlap 0 below 0.8.0",
         [](auto& p) { p.minimumChordOverlapBeats = 0; },
         {noChords("m1"), noChords("m2"), overlapValue, overlapGate},
         {"chord-overlap-v1"},
         "0.7.9"},
        {"chord overlap 0 at 0.8.0",
         [](auto& p) { p.minimumChordOverlapBeats = 0; },
         {noChords("m1"), noChords("m2"), overlapValue},
         {"chord-overlap-v1"},
         "0.8.0"},
    });
}

// Findings follow the pack's structure, not their kind: each lesson with its steps, then each
// track with its contents, then each profile. An error in one definition does not stop the checks
// of the next.
TEST(ContentValidator, ReportsAWholePackInItsFixedOrder) {
    PackBuilder builder;
    // With this declared, the step outcome below gives no capability finding. The capabilities for
    // backing audio and musical anchors are left out, so each of those adds one.
    builder.declare("outcome-bindings-v1");
    builder.add(asset("loop", "media/loop.txt"));
    builder.add(skill("s"));
    LessonDefinition first =
        lesson("l", {"s"}, {musicalStep("m", "t", "p"), step("h", StepType::hardwareAction)});
    first.estimatedMinutes = 0;
    // Two findings come from this one ID: the lesson declares just "s", and the pack has no skill
    // "ghost".
    first.steps[0].outcomeSkills = std::vector<std::string>{"ghost"};
    builder.add(first).add(lesson("l2", {}, {step("x", StepType::workflowCheck)}));
    // 300 bpm breaks the first tempo entry. Both notes are called "a", so the duplicate finding
    // and the spelling finding carry the same ID.
    TrackDefinition t = track("t", 300, {note("a", 60, 0, 1), note("a", 61, 0, 1)});
    // Pitch 61 has pitch class 1, while C is 0.
    t.notes[1].spelling = "C";
    t.sections = {{"sec", 4, 4}};
    // The asset exists but ends in .txt, so the cue gets the audio file finding and not the
    // unknown asset one.
    t.backingAudio = {{"cue", "loop", 0, 4, 0, 1}};
    builder.add(std::move(t)).add(track("u", 120, {}));
    // Index 1 is track "u", because "t" was added before it. Bars of 4/4 start at beats 0, 4 and
    // 8, so a change at 6 fails even though the meter stays the same.
    builder.pack.tracks[1].meterMap = {{0, 4, 4}, {6, 4, 4}};
    AssessmentProfileDefinition p = profile("p");
    // Track "t" has no note "b", so the anchor is missing as well as gated.
    p.requiredNoteIDs = std::vector<std::string>{"b"};
    p.velocityTolerance = 200;
    builder.add(p).add(profile("q"));
    // Index 1 is profile "q", which depends on "p" being added first. An accuracy of 2 is above
    // the limit of 1.
    builder.pack.assessmentProfiles[1].passAccuracy = 2;

    EXPECT_EQ(ContentValidator::validate(builder.pack, testFile),
              (Findings{
                  finding("l", "estimatedMinutes must be positive"),
                  finding("m", "step outcome ghost is not declared by its lesson"),
                  finding("m", "unknown outcome skill ghost"),
                  finding("h", "hardware action needs a control ID"),
                  finding("x", "workflow check is missing its durable workflow requirement"),
                  finding("t", "invalid tempo map entry at index 0"),
                  finding("a", "duplicate note in t ID"),
                  finding("a", "spelling does not match MIDI pitch"),
                  finding("sec", "invalid section bounds"),
                  finding("cue", "backing audio asset must be an audio file"),
                  finding("t", "media backing requires media-backing-v1 capability"),
                  finding("u", "meter change at beat 6.0 must start a bar"),
                  finding("p", "musical performance anchors require musical-performance-v1 and app 1.0.0"),
                  finding("p", "required note anchor is missing from its assessment track"),
                  finding("p", "invalid velocity tolerance"),
                  finding("q", "invalid assessment tolerance, pass threshold or tempo range"),
              }));
}

} // namespace
} // namespace tonemoor
