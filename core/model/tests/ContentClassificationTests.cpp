/*
 * Checks how packs and evidence records are sorted into an engineering side and a learner side.
 * Most tests pass hand-built manifests and records straight to ContentClassification, while the
 * last one hashes .mid files on disk and compares the digests with the built-in set. That last
 * test needs TONEMOOR_SOURCE_DIR to point at the source tree.
 */
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/model/ContentClassification.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tonemoor {
namespace {

TEST(ContentClassification, EngineeringPackIDsAreExactlyTheEight) {
    EXPECT_EQ(
        ContentClassification::engineeringPackIDs(),
        (std::set<std::string>{"a50.acceptance", "a50.acceptance.matrix", "a50.engineering.authoringproof",
                               "a50.execution.acceptance", "a50.execution.worldone", "a50.execution.worldtwo",
                               "a50.execution.latequest", "a50.template.firstphrase"}));
}

// Being on the engineering side through either the kind or the ID is enough to refuse a pack: an
// engineering kind overrules an unlisted ID, and a listed ID overrules a quest or curriculum kind.
// Without a kind, the ID alone decides.
TEST(ContentClassification, LearnerPacksFollowKindThenID) {
    struct Case {
        std::optional<ContentPackKind> kind;
        std::string id;
        bool learner;
    };
    const Case cases[] = {
        {ContentPackKind::engineering, "a50.curriculum.pulse", false},
        {std::nullopt, "a50.acceptance", false},
        {std::nullopt, "a50.curriculum.pulse", true},
        {ContentPackKind::quest, "a50.quest.echo", true},
        {ContentPackKind::curriculum, "a50.template.firstphrase", false},
        {ContentPackKind::quest, "a50.acceptance", false},
        // Neither a prefix nor a different letter case makes an engineering pack.
        {std::nullopt, "a50.acceptance.extra", true},
        {std::nullopt, "A50.Acceptance", true},
    };
    for (const auto& c : cases) {
        PackManifest manifest;
        manifest.id = c.id;
        manifest.kind = c.kind;
        EXPECT_EQ(ContentClassification::isLearnerPack(manifest), c.learner) << c.id;
    }
}

// The two predicates are not opposites. A record whose two IDs fall on different sides is neither
// learner nor engineering evidence, and an absent source ID leaves packID to decide alone.
TEST(ContentClassification, EvidenceNeedsBothPackIDsOnOneSide) {
    struct Case {
        std::string packID;
        std::optional<std::string> sourcePackID;
        bool learner;
        bool engineering;
    };
    const Case cases[] = {
        {"a50.execution.worldone", std::nullopt, false, true},
        {"a50.execution.worldone", "a50.acceptance", false, true},
        {"a50.curriculum.pulse", "a50.template.firstphrase", false, false},
        {"a50.execution.worldtwo", "a50.curriculum.pulse", false, false},
        {"a50.curriculum.pulse", "a50.curriculum.other", true, false},
        {"a50.curriculum.pulse", std::nullopt, true, false},
        {"A50.EXECUTION.WORLDONE", std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        LearningEvidence evidence;
        evidence.packID = c.packID;
        evidence.sourcePackID = c.sourcePackID;
        EXPECT_EQ(ContentClassification::isLearnerEvidence(evidence), c.learner) << c.packID;
        EXPECT_EQ(ContentClassification::isEngineeringEvidence(evidence), c.engineering) << c.packID;
    }
}

TEST(ContentClassification, MIDIDigestsAreThoseOfTheShippedEngineeringFiles) {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    // Building a path from a null pointer is undefined behaviour, so the test has to stop here.
    ASSERT_NE(source, nullptr);
    const std::filesystem::path folder = std::filesystem::path(source) / "app" / "resources" / "Engineering";
    std::set<std::string> digests;
    for (const auto& entry : Files::walk(folder)) {
        if (entry.kind != FileKind::file || entry.relativePath.extension() != ".mid")
            continue;
        const Bytes bytes = Files::readCapped(folder / entry.relativePath, 1 << 20);
        digests.insert(ContentHash::sha256Hex(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    // The set merges identical files, so this counts distinct contents and not files.
    EXPECT_EQ(digests.size(), 2u);
    EXPECT_EQ(ContentClassification::engineeringMIDIDigests(), digests);
}

} // namespace
} // namespace tonemoor
