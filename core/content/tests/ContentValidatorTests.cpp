/*
 * Checks ContentValidator by building small packs, validating them and comparing the findings as
 * one exact list, so a missing, extra or reordered finding fails a test. The usual path runs from
 * a Case through expectFindings() and validate(), with a new PackBuilder for each case, so cases
 * share no state. Longer sweeps loop over tables of IDs, paths or references instead. A few tests
 * go straight to the cycle search, the gate table, the warnings or the AssetPath helper. Since the
 * order of findings is part of the contract, moving a check inside the validator means updating
 * the expected lists here.
 */
#include "core/content/AssetPath.h"
#include "core/content/ContentValidator.h"
#include "core/content/ContentValidatorRun.h"
#include "core/model/tests/PackBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace std::string_literals;
using namespace testing;
using Findings = std::vector<ContentDiagnostic>;

// Takes the finished builder, so the order in which a case added its parts matters only where the
// validator itself follows list order.
Findings validate(const PackBuilder& builder) {
    return ContentValidator::validate(builder.pack, testFile);
}

// A change to the default pack and every finding it must cause, in order.
struct Case {
    // Streamed into the failure message; without it a failing entry of a table could not be told
    // from its neighbours.
    std::string name;
    // Runs once on a newly built default pack. It may capture locals of the test by reference,
    // because expectFindings() calls it before the test's scope ends.
    std::function<void(PackBuilder&)> change;
    // An empty list means that the changed pack must be accepted.
    Findings expected;
};

// Uses EXPECT_EQ rather than an assertion that returns, so one failing case does not hide the
// results of those after it.
void expectFindings(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        PackBuilder builder;
        c.change(builder);
        EXPECT_EQ(validate(builder), c.expected) << c.name;
    }
}

// Fits findings filed under the pack's own ID. It holds only while the manifest keeps testPackID;
// a case that changes the ID has to call finding() with the new one, as the "A50" case does.
ContentDiagnostic packFinding(std::string problem) {
    return finding(testPackID, std::move(problem));
}

TEST(ContentValidator, AcceptsTheDefaultPackAndAFullyLinkedCurriculum) {
    // The baseline for the whole suite: the untouched default pack yields nothing, so a finding in
    // another test comes from that test's change.
    EXPECT_EQ(validate(PackBuilder{}), Findings{});

    PackBuilder builder;
    // References of both kinds appear here: "chords" needs the local "steady", which in turn needs
    // a skill of the declared dependency, and the quest's parent world is in that dependency too.
    // Both outcomes of w1 are taught by its core lessons l1 and l2, which the world check demands.
    builder.dependency("a50.curriculum.pulse")
        .add(asset("loop", "media/loops/beat.wav"))
        .add(skill("steady", {"a50.curriculum.pulse:pulse"}))
        .add(skill("chords", {"steady"}))
        .add(lesson("l1", {"steady"}, {step("s1")}))
        .add(lesson("l2", {"chords", "steady"}, {step("s1")}))
        .add(world("w1", {"l1", "l2"}, {"steady", "chords"}))
        .add(sideQuest("q1", "a50.curriculum.pulse:w0"));
    builder.pack.sideQuests[0].outcomes = {"chords"};
    builder.pack.sideQuests[0].lessonIDs = {"l2"};
    // Leading zeros are accepted here just as in the pack's version, and the two entries differ
    // from each other and from the pack's own version.
    builder.pack.manifest.compatibleProgressVersions = {"0.9.0", "00.1.0"};
    EXPECT_EQ(validate(builder), Findings{});
}

TEST(ContentValidator, ChecksTheManifestInOrder) {
    expectFindings({
        {"schema before version form",
         [](PackBuilder& b) {
             // Two faults in one manifest show that an unsupported schema does not end validation:
             // the version "1.0", which has two parts instead of three, is still reported after
             // it.
             b.pack.manifest.schemaVersion = 2;
             b.pack.manifest.version = "1.0";
         },
         {packFinding("unsupported schema version 2"), packFinding("version must use major.minor.patch")}},
        {"negative schema",
         [](PackBuilder& b) { b.pack.manifest.schemaVersion = -1; },
         {packFinding("unsupported schema version -1")}},
        {"minimum app version form",
         [](PackBuilder& b) { b.pack.manifest.minimumAppVersion = "+1.0.0"; },
         {packFinding("minimumAppVersion must use major.minor.patch")}},
        {"leading zeros pass", [](PackBuilder& b) { b.pack.manifest.version = "01.2.3"; }, {}},
        {"every form rule at once",
         [](PackBuilder& b) {
             // Findings are filed under the manifest's current ID even when that ID is itself
             // malformed, hence "A50" below. The version fails through its trailing space and the
             // minimum through its empty middle part.
             b.pack.manifest.id = "A50";
             b.pack.manifest.version = "1.2.3 ";
             b.pack.manifest.minimumAppVersion = "1..3";
             b.pack.manifest.attribution = "";
         },
         {finding("A50", "pack ID must be a safe lowercase namespaced identifier"),
          finding("A50", "version must use major.minor.patch"),
          finding("A50", "minimumAppVersion must use major.minor.patch"),
          finding("A50", "attribution is required")}},
    });
}

TEST(ContentValidator, MatchesPackIDsAsWholeTexts) {
    // A segment may start with a digit, and hyphens may stand inside it or at its end, as in
    // "a-.b-c-". The list of refused IDs shows that a hyphen may not come first.
    for (const std::string id : {"a50.x", "a50.curriculum.pulse", "0.1", "a-.b-c-"}) {
        PackBuilder builder;
        builder.pack.manifest.id = id;
        EXPECT_EQ(validate(builder), Findings{}) << id;
    }
    // The s suffix matters for the last entry: it keeps the embedded NUL as a sixth character,
    // while a plain literal would be cut to "a50.x", a valid ID. The trailing newline and leading
    // space likewise catch a match that covers just part of the text. "a50" fails because at least
    // two segments are needed.
    for (const std::string& id : {"a50.x\n"s, "a50"s, "A50.x"s, "a50..x"s, "a50.x."s, "-a.b"s, "a.-b"s,
                                  "a_b.c"s, " a50.x"s, ""s, "a50.x\0"s}) {
        PackBuilder builder;
        builder.pack.manifest.id = id;
        EXPECT_EQ(validate(builder),
                  Findings{finding(id, "pack ID must be a safe lowercase namespaced identifier")})
            << id;
    }
}

TEST(ContentValidator, ChecksProgressVersionsDependenciesAndAttribution) {
    // An ID and a minimum version are judged separately, so one dependency can cause both
    // findings. Repeats are compared by exact text and reported ahead of the form of single
    // entries: "a50.base\n" is no repeat of "a50.base", but it is an invalid ID. The blank
    // attribution mixes ASCII blanks with multi-byte UTF-8 spaces, so an ASCII-only test would
    // wrongly accept it.
    expectFindings({
        {"own version and repeats",
         [](PackBuilder& b) {
             // The list breaks the rule in three ways: it names the pack's own version, repeats
             // 0.9.0 and holds the two-part "0.9". The repeat gets its own finding, but the rule
             // about distinct versions is reported once for the whole list.
             b.pack.manifest.compatibleProgressVersions = {"1.0.0", "0.9.0", "0.9.0", "0.9"};
         },
         {finding("0.9.0", "duplicate compatible progress version ID"),
          packFinding("compatible progress version must name a distinct major.minor.patch")}},
        {"empty progress version",
         [](PackBuilder& b) { b.pack.manifest.compatibleProgressVersions = {""}; },
         {finding("compatible progress version", "ID cannot be empty"),
          packFinding("compatible progress version must name a distinct major.minor.patch")}},
        {"dependency on itself still has its version checked",
         [](PackBuilder& b) { b.dependency(testPackID, "1.0"); },
         {packFinding("invalid pack dependency ID " + testPackID),
          packFinding("invalid minimum dependency version for " + testPackID)}},
        {"dependency IDs are whole-text matches",
         [](PackBuilder& b) { b.dependency("a50.base\n").dependency("a50.base").dependency("a50.base"); },
         {finding("a50.base", "duplicate pack dependency ID"),
          packFinding("invalid pack dependency ID a50.base\n")}},
        {"empty dependency ID",
         [](PackBuilder& b) { b.dependency("", "x"); },
         {finding("pack dependency", "ID cannot be empty"), packFinding("invalid pack dependency ID "),
          packFinding("invalid minimum dependency version for ")}},
        {"blank attribution",
         [](PackBuilder& b) { b.pack.manifest.attribution = " \n\t\xC2\xA0\xE2\x80\xA8"; },
         {packFinding("attribution is required")}},
        {"a zero-width space is not white space",
         [](PackBuilder& b) { b.pack.manifest.attribution = "\xE2\x80\x8B"; },
         {}},
    });
}

TEST(ContentValidator, ChecksEachAssetByThreeIndependentRules) {
    // Paths are judged as text, segment by segment. Dots within a longer name pass, as in
    // "a..b/.c", but a segment that is exactly "." or ".." is refused, even in "media/../a.wav",
    // which would resolve to a place inside the pack. Empty segments, backslashes and control
    // characters are refused too. The NUL entry needs the s suffix, or it would shrink to the
    // valid path "a".
    const std::pair<std::string, bool> paths[] = {
        {"media/a.wav", true},     {"a.wav", true},         {"Loops/Beat.WAV", true},
        {"a..b/.c", true},         {"/media/a.wav", false}, {"media\\a.wav", false},
        {"media//a.wav", false},   {"media/", false},       {"./a.wav", false},
        {"media/../a.wav", false}, {"..", false},           {"", false},
        {"a\0b.wav"s, false},      {"a\nb.wav", false},     {"a\x7F.wav", false},
        {"a\xC2\x85.wav", false},
    };
    for (const auto& [path, inside] : paths) {
        PackBuilder builder;
        builder.add(asset("clip", path));
        // Only the path varies here, so the size and digest that asset() fills in must be valid
        // for an accepted path to give an empty list.
        Findings expected =
            inside ? Findings{} : Findings{finding("clip", "asset path must stay inside the pack")};
        if (path.empty()) // paths are also unique IDs of their own list
            expected.push_back(finding("asset path", "ID cannot be empty"));
        EXPECT_EQ(validate(builder), expected) << path;
    }

    expectFindings({
        {"size bounds",
         [](PackBuilder& b) {
             // The four paths differ, so that the uniqueness check on asset paths adds nothing to
             // the size findings.
             b.add(asset("zero", "a"))
                 .add(asset("top", "b"))
                 .add(asset("over", "c"))
                 .add(asset("minus", "d"));
             // Both ends of the range are inclusive: 0 and 250,000,000 bytes pass, while
             // 250,000,001 and -1 fail. A megabyte is thus a million bytes here, not 1,048,576.
             // The indexes follow the order of the add calls above.
             b.pack.manifest.assets[0].byteCount = 0;
             b.pack.manifest.assets[1].byteCount = 250'000'000;
             b.pack.manifest.assets[2].byteCount = 250'000'001;
             b.pack.manifest.assets[3].byteCount = -1;
         },
         {finding("over", "asset size is outside the supported 0–250 MB range"),
          finding("minus", "asset size is outside the supported 0–250 MB range")}},
        {"digests",
         [](PackBuilder& b) {
             b.add(asset("upper", "a")).add(asset("short", "b")).add(asset("g", "c")).add(asset("long", "d"));
             // Upper-case digits are accepted: 32 of 'A' and 32 of '9' make the 64 required. The
             // other three miss the rule by one step each, with 63 digits, 64 characters of which
             // the last is not hexadecimal, and 65 digits.
             b.pack.manifest.assets[0].sha256 = std::string(32, 'A') + std::string(32, '9');
             b.pack.manifest.assets[1].sha256 = std::string(63, 'a');
             b.pack.manifest.assets[2].sha256 = std::string(63, 'a') + "g";
             b.pack.manifest.assets[3].sha256 = std::string(65, 'a');
         },
         {finding("short", "asset SHA-256 must have 64 hexadecimal digits"),
          finding("g", "asset SHA-256 must have 64 hexadecimal digits"),
          finding("long", "asset SHA-256 must have 64 hexadecimal digits")}},
        {"all three rules for one asset",
         [](PackBuilder& b) {
             // The path is wrong twice over, with ".." segments and an empty one, yet it counts as
             // one broken rule. A failed path does not keep the size and digest from being
             // checked.
             b.add(PackAsset{"bad", "../../x//y", -5, "xyz"});
         },
         {finding("bad", "asset path must stay inside the pack"),
          finding("bad", "asset size is outside the supported 0–250 MB range"),
          finding("bad", "asset SHA-256 must have 64 hexadecimal digits")}},
    });
}

TEST(AssetPath, ExtensionIsTheTextAfterTheLastFullStopOfTheLastComponent) {
    // A full stop in a directory name does not count, so "media.v2/clip" has no extension. A
    // leading one does, so ".wav" gives "wav", unlike std::filesystem, which treats such a name as
    // having no extension. A full stop at the end gives an empty text.
    const std::pair<std::string, std::string> cases[] = {
        {"Loops/Beat.WAV", "wav"}, {"a.tar.Gz", "gz"}, {"media/clip", ""}, {"media.v2/clip", ""},
        {".wav", "wav"},           {"take.", ""},      {"", ""},           {"song.MiD", "mid"},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(AssetPath::lowercasedExtension(path), extension) << path;
}

TEST(ContentValidator, ReportsEmptyAndRepeatedIDsOfEveryListInOrder) {
    PackBuilder builder;
    // The repeat of "s" is reported where it is first met, before the empty ID that follows it,
    // and the third "s" adds nothing. An empty ID cannot name itself, so its finding is filed
    // under the kind of list instead.
    builder.add(skill("s")).add(skill("s")).add(skill("")).add(skill("s"));
    builder.add(world("w")).add(world("w"));
    builder.add(sideQuest("q", "w")).add(sideQuest("", "w"));
    // Both lessons hold a step "x" without a finding for it: step IDs need to be distinct within a
    // lesson, not across lessons.
    builder.add(lesson("l", {}, {step("x")})).add(lesson("l", {}, {step("x")}));
    builder.add(track("t")).add(track("t"));
    builder.add(profile("p")).add(profile(""));
    // IDs and paths are separate lists. The second "a" repeats an ID with a new path, and "b"
    // repeats a path with a new ID, so each causes exactly one finding.
    builder.add(asset("a", "m/one.wav")).add(asset("a", "m/two.wav")).add(asset("b", "m/one.wav"));
    EXPECT_EQ(validate(builder), (Findings{
                                     finding("s", "duplicate skill ID"), // once, for both repeats
                                     finding("skill", "ID cannot be empty"),
                                     finding("w", "duplicate world ID"),
                                     finding("side quest", "ID cannot be empty"),
                                     finding("l", "duplicate lesson ID"),
                                     finding("t", "duplicate track ID"),
                                     finding("assessment profile", "ID cannot be empty"),
                                     finding("a", "duplicate asset ID"),
                                     finding("m/one.wav", "duplicate asset path ID"),
                                 }));
}

TEST(ContentValidator, GatesRepertoireAndProgrammeBeforeTheManifest) {
    const auto repertoireGate = packFinding("repertoire needs repertoire-v1 and app 1.0.0");
    const auto incompleteRepertoire =
        finding("pieces", "complete original repertoire needs all four distinct pieces", "repertoire");
    const auto programmeGate = packFinding("requires programme-fluency-v1 and app 0.9.0 or later");
    // The pieces' perform profiles name note anchors, which need app 1.0.0 as well.
    const auto anchorGate = [](std::string profileID) {
        // Takes the profile ID by value so that it can be moved into the finding.
        return finding(std::move(profileID),
                       "musical performance anchors require musical-performance-v1 and app 1.0.0");
    };
    // For repertoire and programme content, presence is what triggers the gate: emplace() creates
    // an empty value, and that is enough. The gate and the completeness of the repertoire are
    // independent, so declaring the capability removes the first finding and leaves the second.
    expectFindings({
        {"empty pieces without the capability",
         [](PackBuilder& b) { b.pack.pieces.emplace(); },
         {repertoireGate, incompleteRepertoire}},
        {"empty pieces with the capability and app 1.0.0",
         [](PackBuilder& b) { b.declare("repertoire-v1").pack.pieces.emplace(); },
         {incompleteRepertoire}},
        {"repertoire with app 0.9.9",
         [](PackBuilder& b) { b.completeRepertoire().minimumAppVersion("0.9.9"); },
         {repertoireGate, anchorGate("window_light_perform"), anchorGate("pulse_glass_perform"),
          anchorGate("cloud_room_perform"), anchorGate("loop_window_perform")}},
        {"programme with app 0.9.0",
         [](PackBuilder& b) {
             // The lowest version that opens the programme gate. The bound is inclusive, and the
             // next case shows that 0.8.9 is refused.
             b.declare("programme-fluency-v1").minimumAppVersion("0.9.0").pack.programme.emplace();
         },
         {}},
        {"programme with app 0.8.9",
         [](PackBuilder& b) {
             b.declare("programme-fluency-v1").minimumAppVersion("0.8.9").pack.programme.emplace();
         },
         {programmeGate}},
        {"unreadable minimum fails every gate, then its own form",
         [](PackBuilder& b) {
             // Both capabilities are declared, so the gate findings come from the minimum version
             // alone: the two-part "1.0" cannot be read and satisfies no gate. The bad schema
             // version is added to show that the gates report before the manifest's own checks.
             b.declare("programme-fluency-v1").declare("repertoire-v1").minimumAppVersion("1.0");
             b.pack.programme.emplace();
             b.pack.pieces.emplace();
             b.pack.manifest.schemaVersion = 3;
         },
         {repertoireGate, incompleteRepertoire, programmeGate, packFinding("unsupported schema version 3"),
          packFinding("minimumAppVersion must use major.minor.patch")}},
        {"a sign is readable for gates but not a valid form",
         [](PackBuilder& b) {
             b.declare("programme-fluency-v1").minimumAppVersion("+1.0.0").pack.programme.emplace();
         },
         {packFinding("minimumAppVersion must use major.minor.patch")}},
    });
}

// An unset field and an empty list are different inputs: std::nullopt asks for no readiness steps,
// while an empty vector does ask and fails for naming none. Callers must therefore pick one on
// purpose.
SkillDefinition readinessSkill(std::optional<bool> independent,
                               std::optional<std::vector<std::string>> steps) {
    SkillDefinition s = skill("ready");
    s.requiresIndependentReadiness = independent;
    s.requiredReadinessStepIDs = std::move(steps);
    return s;
}

// The gates' problems are written out whole; each must name the capability and the version
// that its gate really checks.
TEST(ContentValidator, EachGateProblemNamesTheCapabilityAndVersionItChecks) {
    for (const auto& rule : ContentValidator::gateRules) {
        const std::string problem(rule.problem);
        // The spaces on both sides make the capability match as a whole word, so a longer name
        // that merely contains it would not pass.
        EXPECT_THAT(problem, ::testing::HasSubstr(" " + std::string(toRaw(rule.capability)) + " "));
        // An empty version marks a capability that has no minimum app version. Its problem text
        // must then end at the word "capability" and so promise no version to the reader.
        const std::string_view version = A50RuntimeCompatibility::minimumAppVersion(rule.capability);
        if (version.empty())
            EXPECT_THAT(problem, ::testing::EndsWith(" capability"));
        else
            EXPECT_THAT(problem, ::testing::HasSubstr(" and app " + std::string(version)));
    }
}

TEST(ContentValidator, ChecksReadinessAgainstTheStepsBoundToTheSkill) {
    const auto gate = finding("ready", "requires programme-fluency-v1 and app 0.9.0 or later");
    const auto notBound = finding("ready", "required readiness steps must be actual bound tasks");
    const auto noPerform = finding("ready", "independent readiness needs a bound Perform task");
    // A lesson teaching only "ready" binds its steps through the single outcome; "shared"
    // teaches two skills, so only its step with its own outcomes is bound.
    const auto curriculum = [](PackBuilder& b) {
        b.declare("programme-fluency-v1").declare("outcome-bindings-v1");
        b.add(skill("other"))
            .add(track("t"))
            .add(profile("perform", AssessmentMode::perform))
            .add(profile("practice"));
        // Bound to "ready" by its own outcomes although its lesson teaches two skills. It starts
        // with the practice profile, so cases that need a bound Perform task switch it over.
        StepDefinition explicitStep = musicalStep("explicit", "t", "practice");
        explicitStep.outcomeSkills = {"ready"};
        // Carries the Perform profile on purpose. If steps of "shared" without outcomes of their
        // own were counted as bound, this one would satisfy independent readiness and the case
        // with practice profiles only would fail.
        StepDefinition unbound = musicalStep("unbound", "t", "perform");
        b.add(lesson("single", {"ready"}, {step("intro"), musicalStep("play", "t", "practice")}));
        b.add(lesson("shared", {"ready", "other"}, {explicitStep, unbound}));
    };
    expectFindings({
        {"no readiness asked", [](PackBuilder& b) { b.add(readinessSkill(false, std::nullopt)); }, {}},
        {"empty readiness steps",
         [](PackBuilder& b) { b.add(readinessSkill(std::nullopt, std::vector<std::string>{})); },
         {gate, notBound}},
        {"bound steps pass, in any lesson",
         [&](PackBuilder& b) {
             curriculum(b);
             b.add(readinessSkill(std::nullopt, std::vector<std::string>{"intro", "explicit"}));
         },
         {}},
        {"an unbound step and a repeat",
         [&](PackBuilder& b) {
             curriculum(b);
             // "play" is bound, "unbound" is not. The repeat and the empty ID are reported one by
             // one, while the rule about bound tasks gives a single finding for the whole list,
             // after them.
             b.add(readinessSkill(std::nullopt, std::vector<std::string>{"play", "unbound", "play", ""}));
         },
         {finding("play", "duplicate required readiness step ID"),
          finding("required readiness step", "ID cannot be empty"), notBound}},
        {"independent readiness with practice profiles only",
         [&](PackBuilder& b) {
             curriculum(b);
             b.add(readinessSkill(true, std::nullopt));
         },
         {noPerform}},
        {"independent readiness with a bound perform step",
         [&](PackBuilder& b) {
             curriculum(b);
             // Lesson 1 is "shared" and its step 0 is "explicit", so this turns a bound musical
             // step into a Perform task.
             b.pack.lessons[1].steps[0].assessmentProfileID = "perform";
             b.add(readinessSkill(true, std::nullopt));
         },
         {}},
        {"a perform profile on a step that is not musical does not count",
         [&](PackBuilder& b) {
             curriculum(b);
             // Step 0 of "single" is "intro", which is bound through the lesson's only outcome but
             // is not a musical step, so its profile is left out of account.
             b.pack.lessons[0].steps[0].assessmentProfileID = "perform";
             b.add(readinessSkill(true, std::nullopt));
         },
         {noPerform}},
        {"the first profile with the ID decides",
         [&](PackBuilder& b) {
             // The first profile, "perform", is put into practice mode and the second is replaced
             // by another "perform" that really has Perform mode. Lookup stops at the first, so no
             // bound Perform task is found. The replacement also removes "practice", which "play"
             // still names, and that causes the last finding.
             curriculum(b);
             b.pack.assessmentProfiles[0].mode = AssessmentMode::practice;
             b.pack.assessmentProfiles[1] = profile("perform", AssessmentMode::perform);
             b.pack.lessons[1].steps[0].assessmentProfileID = "perform";
             b.add(readinessSkill(true, std::vector<std::string>{"missing"}));
         },
         {finding("perform", "duplicate assessment profile ID"), notBound, noPerform,
          finding("play", "unknown assessment profile practice")}},
        {"both rules without any capability",
         [](PackBuilder& b) {
             // Both readiness fields are set and both the capability and the version are lacking,
             // yet the gate is reported once for the skill.
             b.minimumAppVersion("0.8.0").add(readinessSkill(true, std::vector<std::string>{"x"}));
         },
         {gate, notBound, noPerform}},
    });
}

TEST(ContentValidator, ChecksEachSkillsOwnFields) {
    // Wraps a change to one skill "k" as a change to a pack. The returned lambda copies the
    // function it was given, because the Case keeps it and calls it after skillWith() has
    // returned.
    const auto skillWith = [](std::function<void(SkillDefinition&)> change) {
        return [change](PackBuilder& b) {
            SkillDefinition s = skill("k");
            change(s);
            b.add(s);
        };
    };
    const auto evidence = finding("k", "evidenceRequirements must declare a supported evidence kind");
    expectFindings({
        {"policy without outcome bindings",
         skillWith(
             [](SkillDefinition& s) { s.readinessRequirementPolicy = ReadinessRequirementPolicy::any; }),
         {finding("k", "readinessRequirementPolicy requires outcome-bindings-v1 capability")}},
        {"policy with outcome bindings at any app version",
         [&](PackBuilder& b) {
             // The policy depends on the capability alone, so even a minimum app version of 0.1.0
             // is accepted.
             b.declare("outcome-bindings-v1").minimumAppVersion("0.1.0");
             skillWith([](SkillDefinition& s) {
                 s.readinessRequirementPolicy = ReadinessRequirementPolicy::all;
             })(b);
         },
         {}},
        {"no evidence kinds", skillWith([](SkillDefinition& s) { s.evidenceRequirements = {}; }), {evidence}},
        {"case names are not evidence kinds",
         skillWith([](SkillDefinition& s) {
             // Kinds are compared by exact spelling, including case. Three unsupported texts still
             // give one finding, since the rule is about the list as a whole.
             s.evidenceRequirements = {"live-note", "liveNote", "Self-confirmed"};
         }),
         {evidence}},
        {"repeated and empty evidence kinds",
         skillWith([](SkillDefinition& s) {
             s.evidenceRequirements = {"self-confirmed", "hardware-confirmed", "self-confirmed", ""};
         }),
         {evidence, finding("self-confirmed", "duplicate evidence requirement in k ID"),
          finding("evidence requirement in k", "ID cannot be empty")}},
        {"refresh and passes at their limits",
         skillWith([](SkillDefinition& s) {
             // The lowest values accepted; the next case lowers each by one and both are refused.
             s.refreshAfterDays = 1;
             s.minimumIndependentPasses = 2;
         }),
         {}},
        {"refresh and passes below their limits",
         skillWith([](SkillDefinition& s) {
             s.refreshAfterDays = 0;
             s.minimumIndependentPasses = 1;
         }),
         {finding("k", "refreshAfterDays must be positive"),
          finding("k", "minimumIndependentPasses must be at least 2")}},
        {"every rule in order",
         skillWith([](SkillDefinition& s) {
             // Breaks every rule of a skill at once to fix their order: readiness, policy,
             // evidence, prerequisites, refresh, then passes. No failed rule cuts off those after
             // it.
             s.requiredReadinessStepIDs = std::vector<std::string>{};
             s.readinessRequirementPolicy = ReadinessRequirementPolicy::any;
             s.evidenceRequirements = {"seen", "seen"};
             s.prerequisites = {"nowhere"};
             s.refreshAfterDays = -3;
             s.minimumIndependentPasses = 0;
         }),
         {finding("k", "requires programme-fluency-v1 and app 0.9.0 or later"),
          finding("k", "required readiness steps must be actual bound tasks"),
          finding("k", "readinessRequirementPolicy requires outcome-bindings-v1 capability"), evidence,
          finding("seen", "duplicate evidence requirement in k ID"),
          finding("k", "unknown prerequisite skill nowhere"),
          finding("k", "refreshAfterDays must be positive"),
          finding("k", "minimumIndependentPasses must be at least 2")}},
    });
}

TEST(ContentValidator, ResolvesReferencesLocallyOrThroughADependency) {
    // A reference without a colon is looked up among the pack's own IDs, so the bare dependency ID
    // is unknown. One with a colon needs a declared dependency before it and exactly one non-empty
    // ID after it. The skill named in the other pack is not looked up: declaring the dependency is
    // enough for "steady-beat" to pass.
    const std::pair<std::string, bool> references[] = {
        {"local", true},
        {"a50.curriculum.pulse:steady-beat", true},
        {"a50.curriculum.pulse:", false},
        {"a50.curriculum.pulse:a:b", false},
        {"a50.other:steady-beat", false},
        {":steady-beat", false},
        {"a50.curriculum.pulse", false},
        {"missing", false},
        {"", false},
    };
    for (const auto& [reference, accepted] : references) {
        PackBuilder builder;
        builder.dependency("a50.curriculum.pulse").add(skill("local")).add(skill("k", {reference}));
        const Findings expected =
            accepted ? Findings{} : Findings{finding("k", "unknown prerequisite skill " + reference)};
        EXPECT_EQ(validate(builder), expected) << reference;
    }
}

TEST(ContentValidator, ReportsEachPrerequisiteCycleWhereTheSearchReentersIt) {
    // The search starts from IDs in ascending order, not pack order, and names the skill at which
    // a path returns to itself. For the pair it begins at "a", goes to "b" and closes at "a",
    // although "b" was added first.
    expectFindings({
        {"a pair is reported at its first skill",
         [](PackBuilder& b) { b.add(skill("b", {"a"})).add(skill("a", {"b"})); },
         {finding("a", "skill prerequisite cycle")}},
        {"self-references in ascending order",
         [](PackBuilder& b) { b.add(skill("z", {"z"})).add(skill("m", {"m"})).add(skill("c", {"c"})); },
         {finding("c", "skill prerequisite cycle"), finding("m", "skill prerequisite cycle"),
          finding("z", "skill prerequisite cycle")}},
        {"a cycle entered from outside is reported where it closes",
         [](PackBuilder& b) {
             // The walk goes a, x, y, z and back to x, so x is named; "a" leads into the cycle but
             // is not part of it.
             b.add(skill("a", {"x"})).add(skill("x", {"y"})).add(skill("y", {"z"})).add(skill("z", {"x"}));
         },
         {finding("x", "skill prerequisite cycle")}},
        {"references to other packs and unknown IDs are passed over",
         [](PackBuilder& b) {
             // The dependency's skill is also called "a". Dropping the prefix before following the
             // reference would make the local "a" look like its own prerequisite and report a
             // false cycle.
             b.dependency("a50.base").add(skill("a", {"a50.base:a", "ghost"})).add(skill("b", {"a"}));
         },
         {finding("a", "unknown prerequisite skill ghost")}},
        {"a shared prerequisite is no cycle",
         [](PackBuilder& b) {
             // "c" is reached twice, by way of "b" and directly from "a". A search that took every
             // visited skill for a cycle, rather than one still on the current path, would fail
             // here.
             b.add(skill("a", {"b", "c"})).add(skill("b", {"c"})).add(skill("c"));
         },
         {}},
        {"for a repeated ID the first skill's prerequisites count",
         [](PackBuilder& b) { b.add(skill("a")).add(skill("a", {"a"})); },
         {finding("a", "duplicate skill ID")}},
    });
}

TEST(ContentValidator, SearchesAFiftyThousandSkillChainWithoutRecursion) {
    // Deep enough that a search with one nested call per skill would risk running out of stack.
    constexpr int depth = 50'000;
    std::vector<SkillDefinition> skills;
    skills.reserve(depth);
    // Zero-padded IDs keep ascending text order equal to chain order, so the search starts
    // at the top and walks the whole chain in one path.
    const auto id = [](int i) {
        // Pads to six digits, so 42 becomes "s000042". The number must not have more than six
        // digits, because the subtraction is unsigned and would wrap to a huge count; the largest
        // index here, 49,999, has five.
        std::string text = std::to_string(i);
        return "s" + std::string(6 - text.size(), '0') + text;
    };
    // The remainder links the last skill back to the first, which turns the chain into one ring.
    // The search enters at id(0) and closes there, so that is the single ID returned.
    for (int i = 0; i < depth; ++i)
        skills.push_back(skill(id(i), {id((i + 1) % depth)}));
    EXPECT_EQ(ContentValidator::prerequisiteCycleSkills(skills), std::vector<std::string>{id(0)});

    // Cutting the last link opens the ring. The same long walk must now end without a cycle.
    skills.back().prerequisites.clear();
    EXPECT_EQ(ContentValidator::prerequisiteCycleSkills(skills), std::vector<std::string>{});
}

TEST(ContentValidator, ChecksWorldsAndSideQuests) {
    expectFindings({
        {"world references, lessons and outcomes",
         [](PackBuilder& b) {
             b.add(skill("s1")).add(skill("s2")).add(skill("s3"));
             // The second "l1" is the only lesson that teaches "s3". The first lesson with an ID
             // is the one that counts, so "s3" is reported as not taught.
             b.add(lesson("l1", {"s1"}, {step("x")})).add(lesson("l1", {"s3"}, {step("x")}));
             b.add(lesson("l2", {"s2"}, {step("x")}));
             // "s2" is taught, but by l2, which is not among this world's core lessons, so it
             // fails. "a50.base:s1" is not matched with the local "s1" that l1 teaches.
             WorldDefinition w = world("w", {"l1", "ghost"}, {"s1", "s2", "s3", "a50.base:s1"});
             w.prerequisiteSkills = {"s1", "nope"};
             b.add(w);
         },
         {finding("l1", "duplicate lesson ID"), finding("w", "unknown prerequisite skill nope"),
          finding("w", "unknown core lesson ghost"),
          finding("w", "required outcome s2 is not taught by a core lesson"),
          finding("w", "required outcome s3 is not taught by a core lesson"),
          finding("w", "required outcome a50.base:s1 is not taught by a core lesson")}},
        {"outcomes are taught as the core lessons spell them",
         [](PackBuilder& b) {
             b.dependency("a50.base").add(skill("s1"));
             // The lesson spells the outcome with its pack prefix, and the world must use the same
             // text for it to count as taught.
             b.add(lesson("l1", {"a50.base:s9", "s1"}, {step("x")}));
             b.add(world("w", {"l1"}, {"a50.base:s9", "s1"}));
         },
         {}},
        {"side quest references in order",
         [](PackBuilder& b) {
             b.dependency("a50.base").add(skill("s")).add(world("w")).add(lesson("l", {}, {step("x")}));
             // Each list pairs a reference that resolves with one that does not, to show that a
             // valid entry does not end the scan. Findings come by parent world, prerequisites,
             // outcomes and lessons.
             SideQuestDefinition q = sideQuest("q", "elsewhere");
             q.prerequisiteSkills = {"s", "p?"};
             q.outcomes = {"a50.base:s", "o?"};
             q.lessonIDs = {"l", "l?"};
             b.add(q);
             b.add(sideQuest("q2", "a50.base:w")).add(sideQuest("q3", "w"));
         },
         {finding("q", "unknown parent world elsewhere"), finding("q", "unknown prerequisite skill p?"),
          finding("q", "unknown quest outcome o?"), finding("q", "unknown quest lesson l?")}},
    });
}

TEST(ContentValidator, RunsItsStepsInTheFixedOrder) {
    // Plants faults in every stage at once, so that the expected list records the order of the
    // stages: content gates, manifest, assets, skills, worlds, side quests. Here the repertoire
    // gate comes before the programme gate.
    PackBuilder builder;
    builder.pack.pieces.emplace();
    builder.pack.programme.emplace();
    builder.pack.manifest.schemaVersion = 0;
    builder.pack.manifest.compatibleProgressVersions = {"1.0.0"};
    builder.dependency("a50.base", "one");
    builder.pack.manifest.attribution = "";
    builder.add(asset("a", "/abs.wav"));
    // One ID gives two faults. The duplicate must come before the cycle, so the check for unique
    // IDs has to run ahead of the prerequisite search.
    builder.add(skill("s", {"s"})).add(skill("s"));
    builder.add(world("w", {"ghost"}));
    builder.add(sideQuest("q", "nowhere"));
    EXPECT_EQ(
        validate(builder),
        (Findings{
            packFinding("repertoire needs repertoire-v1 and app 1.0.0"),
            finding("pieces", "complete original repertoire needs all four distinct pieces", "repertoire"),
            packFinding("requires programme-fluency-v1 and app 0.9.0 or later"),
            packFinding("unsupported schema version 0"),
            packFinding("compatible progress version must name a distinct major.minor.patch"),
            packFinding("invalid minimum dependency version for a50.base"),
            packFinding("attribution is required"),
            finding("a", "asset path must stay inside the pack"),
            finding("s", "duplicate skill ID"),
            finding("s", "skill prerequisite cycle"),
            finding("w", "unknown core lesson ghost"),
            finding("q", "unknown parent world nowhere"),
        }));
}

TEST(ContentValidator, WarnsAboutStepsThatWouldCreditNoSkill) {
    PackBuilder builder;
    StepDefinition bound = step("bound", StepType::noteSequence);
    // An empty list that is present still counts as explicit: the step says that it credits
    // nothing, so no warning is due. Leaving the field unset would bring one for this type of
    // step.
    bound.outcomeSkills = std::vector<std::string>{};
    std::vector<StepDefinition> steps;
    // Builds one step per type and uses the type's raw text as its ID, so a warning shows which
    // type caused it. A new step type joins the test by itself, and the expected list must gain
    // its name if it should warn.
    for (const auto type : allCases<StepType>())
        steps.push_back(step(std::string(toRaw(type)), type));
    steps.push_back(bound);
    // The same steps go into both lessons, but "one" has a single outcome that its steps can be
    // credited to, so just "two" warns. Neither outcome is defined as a skill, which does not
    // matter here because warnings() reports no unknown references.
    builder.add(lesson("two", {"a", "b"}, steps)).add(lesson("one", {"a"}, steps));
    const std::string problem =
        "ambiguous multi-outcome lesson needs explicit step outcomeSkills before credit";
    Findings expected;
    for (const std::string id :
         {"hardwareAction", "noteSequence", "chordSequence", "rhythmExercise", "velocityExercise",
          "guidedPerformance", "unguidedChallenge", "reflectionConfirmation"})
        expected.push_back(finding(id, problem, "pack.json"));
    EXPECT_EQ(ContentValidator::warnings(builder.pack, "pack.json"), expected);
}

} // namespace
} // namespace tonemoor
