/*
 * Fixes the sentences shown for backup errors and the way two errors compare. Errors are built
 * through factory functions, some taking a path that becomes the detail and ends the sentence,
 * others taking nothing and having no detail.
 */
#include "core/records/FullLearningBackupError.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using E = FullLearningBackupError;

TEST(FullLearningBackupError, DescriptionsAreTheLearnersSentences) {
    const std::pair<E, std::string> cases[] = {
        {E::unsafePath("../outside.json"), "The backup contains an unsafe file path: ../outside.json."},
        {E::alteredFile("Packs/a50.p/1.0.0/pack.json"),
         "A backup file failed its checksum: Packs/a50.p/1.0.0/pack.json."},
        {E::conflictingFile("ImportedMIDI/x.json"),
         "An existing file has different contents: ImportedMIDI/x.json."},
        {E::recoveryRequired("/data/RestoreRecovery/1"),
         "A restore needs recovery before content can open. Retained files: /data/RestoreRecovery/1."},
        {E::invalidFormat(), "This is not a supported complete A50 backup."},
        {E::tooLarge(), "The complete backup exceeds the 300 MB limit."},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.description(), text);
        // The exception text must match the description, so code that catches the error by its
        // standard base sees the same sentence.
        EXPECT_STREQ(error.what(), text.c_str());
    }
    EXPECT_EQ(E::unsafePath("").description(), "The backup contains an unsafe file path: .");
}

TEST(FullLearningBackupError, EqualityComparesCaseAndDetail) {
    EXPECT_EQ(E::alteredFile("a"), E::alteredFile("a"));
    EXPECT_NE(E::alteredFile("a"), E::alteredFile("b"));
    // The same detail under another case is a different error, so comparing the detail alone would
    // not be enough.
    EXPECT_NE(E::alteredFile("a"), E::conflictingFile("a"));
    EXPECT_EQ(E::invalidFormat(), E::invalidFormat());
    EXPECT_NE(E::invalidFormat(), E::tooLarge());
    EXPECT_EQ(E::recoveryRequired("f").detail(), "f");
    EXPECT_EQ(E::tooLarge().detail(), std::nullopt);
    EXPECT_EQ(E::unsafePath("p").errorCase(), E::Case::unsafePath);
}

} // namespace
} // namespace tonemoor
