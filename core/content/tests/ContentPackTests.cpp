/*
 * Checks that a content pack survives encoding to JSON and back, that a failed decode names the
 * exact place of the fault, and that the loader refuses packs an app cannot run. The tests start
 * from samplePack() and edit either the typed pack or its parsed JSON before the call under test.
 * Messages are compared word for word, so a change of wording in the decoder or loader has to be
 * matched here.
 */
#include "core/base/tests/DecodeFailure.h"
#include "core/content/ContentPackLoader.h"
#include "core/model/ContentDiagnostic.h"
#include "core/model/ContentPack.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using testing::decodeFailure;

// A small pack holding one of every record, with the optional parts present.
ContentPack samplePack() {
    ContentPack pack;
    // The values are positional, so a field inserted into the manifest type shifts the ones behind
    // it.
    pack.manifest = {
        "a50.curriculum.pulse", "1.1.0", 1, "1.0.0", {"note-sequence-v1"}, "Tonemoor", {}, {}, {}, {}};

    SkillDefinition skill;
    skill.id = "steady-pulse";
    skill.evidenceRequirements = {"live-note"};
    skill.minimumIndependentPasses = 2;
    pack.skills = {skill};
    pack.worlds = {{"w1", "Pulse", {}, {"l1"}, {"steady-pulse"}}};
    pack.sideQuests = {{"q1", "w1", "More pulse", {"steady-pulse"}, {"l1"}, {}}};

    StepDefinition step;
    step.id = "s1";
    step.type = StepType::noteSequence;
    step.instructions = "Play four beats";
    step.trackID = "t1";
    step.assessmentProfileID = "p1";
    step.retryLimit = 2;
    step.presentation = LessonPresentation{};
    pack.lessons = {{"l1", "First pulse", 5, {}, {"Keep time"}, {"steady-pulse"}, {step}}};

    TrackDefinition track;
    track.id = "t1";
    track.tempoMap = {{0, 90}};
    track.meterMap = {{0, 4, 4}};
    TrackNote note;
    note.id = "n1";
    note.pitch = 60;
    note.durationBeats = 1;
    note.part = "player";
    track.notes = {note};
    track.sections = {{"whole", 0, 4}};
    pack.tracks = {track};

    AssessmentProfileDefinition profile;
    profile.id = "p1";
    profile.mode = AssessmentMode::perform;
    profile.onsetToleranceBeats = 0.25;
    profile.passAccuracy = 0.8;
    profile.minimumTempoBPM = 60;
    profile.maximumTempoBPM = 120;
    pack.assessmentProfiles = {profile};
    pack.programme = ProgrammeDefinition{{}, {}, {"w1"}};
    // Present but empty, which the model keeps distinct from absent; the round trip would fail if
    // an empty list were dropped.
    pack.pieces = std::vector<RepertoirePieceDefinition>{};
    return pack;
}

// The sample's JSON with one top-level key changed: removed when value is empty.
std::string withTopLevel(const std::string& key, const std::string& value) {
    auto json = nlohmann::json::parse(encodeJson(samplePack()));
    // The value is JSON text, so "null" stores a null under the key instead of removing it, and
    // the decoder reports the two differently.
    if (value.empty())
        json.erase(key);
    else
        json[key] = nlohmann::json::parse(value);
    return json.dump();
}

TEST(ContentPack, WholeDocumentRoundTrips) {
    const ContentPack pack = samplePack();
    EXPECT_EQ(decodeJson<ContentPack>(encodeJson(pack)), pack);
    // A key the model does not know is skipped, even with a null nested inside it.
    EXPECT_EQ(decodeJson<ContentPack>(withTopLevel("futureKey", R"({"anything":[null]})")), pack);
}

TEST(ContentPack, EveryListIsRequiredButProgrammeAndPiecesAreOptional) {
    for (const char* key :
         {"manifest", "skills", "worlds", "sideQuests", "lessons", "tracks", "assessmentProfiles"}) {
        EXPECT_EQ(decodeFailure<ContentPack>(withTopLevel(key, "")),
                  std::string("The data could not be read: the document is missing \"") + key + "\".");
        EXPECT_EQ(decodeFailure<ContentPack>(withTopLevel(key, "null")),
                  std::string("The data could not be read: ") + key + " is null, but a value is required.");
    }
    EXPECT_EQ(decodeJson<ContentPack>(withTopLevel("skills", "[]")).skills.size(), 0u);

    const auto noPieces = decodeJson<ContentPack>(withTopLevel("pieces", ""));
    const auto nullPieces = decodeJson<ContentPack>(withTopLevel("pieces", "null"));
    const auto emptyPieces = decodeJson<ContentPack>(withTopLevel("pieces", "[]"));
    EXPECT_EQ(noPieces.pieces, std::nullopt);
    // Absent and null both decode to no value, while "[]" decodes to a present, empty list. The
    // encoder leaves the key out when there is no value, so the difference survives another trip.
    EXPECT_EQ(nullPieces, noPieces);
    ASSERT_TRUE(emptyPieces.pieces.has_value());
    EXPECT_TRUE(emptyPieces.pieces->empty());
    EXPECT_NE(emptyPieces, noPieces);
    EXPECT_EQ(encodeJson(noPieces).find("\"pieces\""), std::string::npos);

    EXPECT_EQ(decodeJson<ContentPack>(withTopLevel("programme", "")).programme, std::nullopt);
}

TEST(ContentPack, AFaultDeepInsideNamesItsPath) {
    auto json = nlohmann::json::parse(encodeJson(samplePack()));
    // The path stops at the object that lacks the key. For a bad value, as with manifest.kind
    // below, it runs to the key itself.
    json["lessons"][0]["steps"][0].erase("retryLimit");
    EXPECT_EQ(decodeFailure<ContentPack>(json.dump()),
              R"(The data could not be read: lessons[0].steps[0] is missing "retryLimit".)");

    // Built afresh, because the first fault is still in the old tree and could be the one
    // reported.
    json = nlohmann::json::parse(encodeJson(samplePack()));
    json["manifest"]["kind"] = "Curriculum";
    EXPECT_EQ(decodeFailure<ContentPack>(json.dump()),
              R"(The data could not be read: manifest.kind has an unknown value "Curriculum".)");
}

TEST(ContentPack, KindDefaultsToCurriculum) {
    ContentPack pack = samplePack();
    EXPECT_EQ(pack.kind(), ContentPackKind::curriculum);
    pack.manifest.kind = ContentPackKind::engineering;
    EXPECT_EQ(pack.kind(), ContentPackKind::engineering);
}

TEST(ContentPackLoader, CompatibilityChecksTheVersionBeforeCapabilities) {
    struct Row {
        std::string app;
        std::string minimum;
        std::vector<std::string> required;
        std::string failure; // "" when the pack is compatible
    };
    // Version parts compare as numbers: 1.10.0 satisfies a minimum of 1.9.0, although it sorts
    // lower as text. A two-part version on either side is refused, even 1.1 against 0.0.1. When
    // version and capability both fail, the version alone is reported. Missing capabilities are
    // listed sorted and without repeats.
    const Row rows[] = {
        {"1.1.0", "1.1.0", {}, ""},
        {"1.10.0", "1.9.0", {"note-sequence-v1", "repertoire-v1"}, ""},
        {"1.1.0", "+1.0.0", {}, ""},
        {"1.0.9", "1.1.0", {}, "This pack requires app version 1.1.0; this app is 1.0.9."},
        {"1.1", "0.0.1", {}, "This pack requires app version 0.0.1; this app is 1.1."},
        {"1.1.0", "1.1", {}, "This pack requires app version 1.1; this app is 1.1.0."},
        {"1.0.9", "1.1.0", {"zeta-v1"}, "This pack requires app version 1.1.0; this app is 1.0.9."},
        {"1.1.0",
         "1.0.0",
         {"zeta-v1", "note-sequence-v1", "alpha-v1", "zeta-v1"},
         "Unsupported engine capabilities: alpha-v1, zeta-v1."},
    };
    const std::set<std::string> supported{"note-sequence-v1", "repertoire-v1"};
    for (const auto& row : rows) {
        ContentPack pack = samplePack();
        pack.manifest.minimumAppVersion = row.minimum;
        pack.manifest.requiredCapabilities = row.required;
        std::string failure;
        try {
            ContentPackLoader::checkCompatibility(pack, row.app, supported);
        } catch (const ContentPackLoadError& error) {
            // Stays empty when nothing is thrown, so one comparison catches both a wrong message
            // and a wrong acceptance.
            failure = error.description();
        }
        EXPECT_EQ(failure, row.failure) << row.app << " against " << row.minimum;
    }

    ContentPack pack = samplePack();
    pack.manifest.requiredCapabilities = {"b-v1", "a-v1"};
    try {
        ContentPackLoader::checkCompatibility(pack, "1.1.0", supported);
        // Without this, a check that throws nothing would pass the test unnoticed.
        ADD_FAILURE();
    } catch (const ContentPackLoadError& error) {
        EXPECT_EQ(error, ContentPackLoadError::unsupportedCapabilities({"a-v1", "b-v1"}));
    }
}

} // namespace
} // namespace tonemoor
