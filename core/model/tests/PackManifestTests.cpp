/*
 * Checks how a pack's JSON becomes a manifest and back again, and pins the exact wording of
 * decoding, diagnostic and load errors. The decoding tests start from one shared document text and
 * splice in extra keys, so a result can be compared with the plain manifest to show whether an
 * optional field was absent, null or empty. The failure tests compare complete messages, so a
 * change of wording breaks them just as a change of behaviour does.
 */
#include "core/model/ContentDiagnostic.h"
#include "core/model/PackManifest.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// The extra text lands between the assets array and the closing brace, so it must be empty or
// begin with a comma. Everything before it is already a complete set of required fields.
std::string manifestJson(const std::string& extra = "") {
    return R"({"id":"a50.curriculum.pulse","version":"1.1.0","schemaVersion":1,"minimumAppVersion":"1.0.0",)"
           R"("requiredCapabilities":["note-sequence-v1"],"attribution":"Tonemoor",)"
           R"("assets":[{"id":"click","path":"audio/click.wav","byteCount":12.0,"sha256":"AB"}])" +
           extra + "}";
}

TEST(PackManifest, DecodesEveryFieldAndKeepsAbsentApartFromEmpty) {
    const auto plain = decodeJson<PackManifest>(manifestJson());
    EXPECT_EQ(plain.id, "a50.curriculum.pulse");
    EXPECT_EQ(plain.schemaVersion, 1);
    ASSERT_EQ(plain.assets.size(), 1u);
    // The document writes byteCount as 12.0, which still reads as the integer 12. What counts is
    // whether the value is whole, not how it is spelled; 12.5 is refused in the next test.
    EXPECT_EQ(plain.assets[0], (PackAsset{"click", "audio/click.wav", 12, "AB"}));
    EXPECT_EQ(plain.kind, std::nullopt);
    EXPECT_EQ(plain.compatibleProgressVersions, std::nullopt);
    EXPECT_EQ(plain.dependencies, std::nullopt);
    EXPECT_TRUE(plain.dependencyList().empty());
    // With no compatibleProgressVersions, the set falls back to the pack's own version, here
    // 1.1.0.
    EXPECT_EQ(plain.progressVersions(), (std::set<std::string>{"1.1.0"}));

    // Keys the manifest does not know are skipped at both depths: "note" inside a dependency and
    // "unknown" at the top level.
    const auto full = decodeJson<PackManifest>(manifestJson(
        R"(,"kind":"quest","compatibleProgressVersions":["1.0.0","1.1.0"],)"
        R"("dependencies":[{"packID":"a50.curriculum.base","minimumVersion":"1.0.0","note":"ignored"}],)"
        R"("unknown":{"anything":[1,null]})"));
    EXPECT_EQ(full.kind, ContentPackKind::quest);
    EXPECT_EQ(full.progressVersions(), (std::set<std::string>{"1.0.0", "1.1.0"}));
    EXPECT_EQ(full.dependencyList(), (std::vector<PackDependency>{{"a50.curriculum.base", "1.0.0"}}));

    // An empty list stays a present optional holding nothing. That difference counts in equality,
    // so this manifest differs from the plain one.
    const auto empty =
        decodeJson<PackManifest>(manifestJson(R"(,"compatibleProgressVersions":[],"dependencies":[])"));
    EXPECT_EQ(empty.compatibleProgressVersions, std::vector<std::string>{});
    EXPECT_NE(empty, plain);

    // An explicit null reads the same as a missing key, but only for optional fields; a null id is
    // an error in the next test.
    const auto nulls = decodeJson<PackManifest>(manifestJson(R"(,"kind":null,"dependencies":null)"));
    EXPECT_EQ(nulls, plain);
}

TEST(PackManifest, ShapeErrorsFailTheDocument) {
    // Each pair holds a document and the end of its message; the common opening is added at the
    // comparison. The messages name the place by path, such as assets[0].byteCount, or "the
    // document" at the top level.
    const std::pair<std::string, std::string> cases[] = {
        {manifestJson(R"(,"kind":"Curriculum")"), R"(kind has an unknown value "Curriculum".)"},
        {R"({"id":"a.b","version":"1.0.0","schemaVersion":1,"minimumAppVersion":"1.0.0","requiredCapabilities":[],"attribution":"x"})",
         R"(the document is missing "assets".)"},
        {R"({"id":"a.b","version":"1.0.0","schemaVersion":1,"minimumAppVersion":"1.0.0","requiredCapabilities":[],"attribution":"x",)"
         R"("assets":[{"id":"a","path":"p","byteCount":12.5,"sha256":"x"}]})",
         "assets[0].byteCount is not a whole number within the 64-bit range."},
        {R"({"id":"a.b","version":"1.0.0","schemaVersion":"1","minimumAppVersion":"1.0.0","requiredCapabilities":[],"attribution":"x","assets":[]})",
         "schemaVersion should be an integer, not a string."},
        {R"({"id":null,"version":"1.0.0","schemaVersion":1,"minimumAppVersion":"1.0.0","requiredCapabilities":[],"attribution":"x","assets":[]})",
         "id is null, but a value is required."},
        {manifestJson(R"(,"dependencies":[{"packID":"a.b"}])"),
         R"(dependencies[0] is missing "minimumVersion".)"},
    };
    for (const auto& [text, message] : cases) {
        try {
            decodeJson<PackManifest>(text);
            // Reached only if the decoder accepted the text. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.description(), "The data could not be read: " + message);
        }
    }
}

TEST(PackManifest, EncodesRequiredFieldsAndOnlyPresentOptionals) {
    // The fields are filled by position, so reordering the struct changes what these values mean.
    // The nullopt leaves no key behind, while the empty dependency vector is written as [].
    PackManifest manifest{"a.b",
                          "1.0.0",
                          1,
                          "1.0.0",
                          {},
                          "A",
                          {},
                          std::nullopt,
                          ContentPackKind::curriculum,
                          std::vector<PackDependency>{}};
    EXPECT_EQ(
        encodeJson(manifest),
        R"({"id":"a.b","version":"1.0.0","schemaVersion":1,"minimumAppVersion":"1.0.0","requiredCapabilities":[],)"
        R"("attribution":"A","assets":[],"kind":"curriculum","dependencies":[]})");
    EXPECT_EQ(decodeJson<PackManifest>(encodeJson(manifest)), manifest);
}

TEST(ContentDiagnostic, DescriptionsAreExact) {
    const ContentDiagnostic a{"pack.json", "pack", "ID cannot be empty"};
    const ContentDiagnostic b{"/tmp/p/pack.json", "skill.one", "Title cannot be empty"};
    EXPECT_EQ(a.description(), "pack.json: pack: ID cannot be empty");

    // Several diagnostics are joined by a newline with none at the end, so an empty list gives an
    // empty text. The loop also holds what() to the same text as description().
    const std::pair<ContentPackLoadError, std::string> cases[] = {
        {ContentPackLoadError::invalid({a, b}),
         "pack.json: pack: ID cannot be empty\n/tmp/p/pack.json: skill.one: Title cannot be empty"},
        {ContentPackLoadError::invalid({}), ""},
        {ContentPackLoadError::incompatibleApp("1.1.0", "1.0.9"),
         "This pack requires app version 1.1.0; this app is 1.0.9."},
        {ContentPackLoadError::unsupportedCapabilities({"a-v1", "b-v1"}),
         "Unsupported engine capabilities: a-v1, b-v1."},
        {ContentPackLoadError::assetsRequireDirectory(),
         "A pack with assets must be loaded from a directory so its files can be checked."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        EXPECT_EQ(std::string(error.what()), text);
    }
    EXPECT_EQ(ContentPackLoadError::invalid({a}).diagnostics(), std::vector<ContentDiagnostic>{a});
    EXPECT_EQ(ContentPackLoadError::incompatibleApp("1", "2"),
              ContentPackLoadError::incompatibleApp("1", "2"));
    // Equality looks at the carried versions and not just at the kind of error.
    EXPECT_FALSE(ContentPackLoadError::incompatibleApp("1", "2") ==
                 ContentPackLoadError::incompatibleApp("1", "3"));
}

} // namespace
} // namespace tonemoor
