#pragma once

#include "core/base/Error.h"
#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/model/LearningEvidence.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tonemoor {

// The refusals of the progress backup, which the two local stores raise as well.
class LearningBackupError : public Error {
public:
    enum class Case { invalidFormat, tooLarge, duplicateEvidence, invalidReference };

    static LearningBackupError invalidFormat() { return LearningBackupError(Case::invalidFormat); }
    static LearningBackupError tooLarge() { return LearningBackupError(Case::tooLarge); }
    static LearningBackupError duplicateEvidence() { return LearningBackupError(Case::duplicateEvidence); }
    static LearningBackupError invalidReference() { return LearningBackupError(Case::invalidReference); }

    explicit LearningBackupError(Case c);

    Case errorCase() const { return case_; }
    bool operator==(const LearningBackupError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// One pack version that the backup's evidence may name.
struct LearningBackupPack {
    std::string id;
    std::string version;

    // "id@version", the form in which pack versions are matched.
    std::string packKey() const { return id + "@" + version; }

    bool operator==(const LearningBackupPack&) const = default;
};

template <> struct JsonCodec<LearningBackupPack> {
    static LearningBackupPack read(const JsonValue& v);
    static JsonNode write(const LearningBackupPack& pack);
};

// The portable form of the learner's scored history: the evidence and the pack versions it
// refers to. A value built in code always carries the current format and version; a decoded
// one carries what the file held and is validated before it is handed out.
struct LearningBackup {
    static constexpr std::string_view currentFormat = "a50-learning-backup";
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::size_t maximumEvidence = 100'000;
    static constexpr std::size_t maximumPacks = 10'000;
    // Applies to the encoded bytes on writing and to the bytes read; the limit itself passes.
    // It bounds the memory a decode takes, yet holds the most records a backup may carry
    // even when every record has every field and long identifiers (about 2.5 kB each).
    static constexpr std::size_t maximumBytes = 300'000'000;

    std::string format{currentFormat};
    std::int64_t version = currentVersion;
    Instant createdAt;
    std::vector<LearningBackupPack> packs;
    std::vector<LearningEvidence> evidence;

    // Throws LearningBackupError for the first rule the backup breaks.
    void validate() const;
    // Validates, then writes the pretty, key-sorted bytes. Throws LearningBackupError, or the
    // JSON writer's error for a number it cannot write.
    std::string encodedData() const;
    // Checks the size before parsing, then decodes and validates. Throws LearningBackupError,
    // or the JSON reader's DecodingError for bytes that are not a backup document.
    static LearningBackup decode(std::string_view bytes);

    // Whether one record may stand in a backup listing the given pack keys.
    static bool isValidEvidence(const LearningEvidence& evidence,
                                const std::unordered_set<std::string>& packKeys);
    // Not blank, at most 200 perceived characters, no control or format character anywhere.
    static bool isValidIdentifier(std::string_view text);

    bool operator==(const LearningBackup&) const = default;
};

template <> struct JsonCodec<LearningBackup> {
    static LearningBackup read(const JsonValue& v);
    static JsonNode write(const LearningBackup& backup);
};

} // namespace tonemoor
