#pragma once

// A learner's data root with engineering content in it, and the stores a retirement works on,
// shared by the retirement tests here and the end-to-end tests over the real stores.

#include "core/backup/LearnerContentRetirement.h"
#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/base/ContentHash.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/base/tests/UuidNumbers.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"
#include "core/model/tests/LearnerEvidence.h"
#include "core/model/tests/PackBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor::testing {

inline const std::string retirementAppVersion = "1.0.0";
inline const std::set<std::string> retirementCapabilities{};
inline const std::string beginningPack = "a50.curriculum.beginning";
inline const std::string acceptancePack = "a50.acceptance";

// The engineering checks' three-note phrase, byte for byte: its digest marks it as
// engineering content.
inline Bytes threeNotePhrase() {
    static const char* const hex =
        "4d546864000000060000000101e04d54726b0000004300ff031154687265652d6e6f7465207068"
        "7261736500ff510307a12000ff58040402180800903c608330803c00309040608330804000"
        "30904360833080430000ff2f00";
    Bytes bytes;
    const std::string text(hex);
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A pack that loads, written to <packs>/<id>/<folderVersion>; its manifest may name another
// version than its folder.
inline void writeRetirementPack(const std::filesystem::path& packs, const std::string& id,
                                const std::string& folderVersion,
                                std::optional<std::string> manifestVersion = {},
                                const std::string& minimumAppVersion = "1.0.0") {
    PackBuilder builder;
    builder.pack.manifest.id = id;
    builder.pack.manifest.version = manifestVersion.value_or(folderVersion);
    builder.pack.manifest.minimumAppVersion = minimumAppVersion;
    const std::string media = "cover of " + id;
    builder.add(PackAsset{"cover", "media/cover.png", static_cast<std::int64_t>(media.size()),
                          ContentHash::sha256Hex(media)});
    const std::filesystem::path folder = packs / id / folderVersion;
    writeFile(folder / "media/cover.png", media);
    writeFile(folder / "pack.json", encodeJson(builder.pack));
}

inline std::string checkpointJSON(const std::string& key, int outcomes = 1, int materialized = 1) {
    std::string list;
    for (int i = 0; i < outcomes; ++i)
        list += std::string(i == 0 ? "" : ",") + "{\"stepID\":\"s" + std::to_string(i) + "\"}";
    return "{\"key\":\"" + key + "\",\"packVersion\":\"1.0.0\",\"outcomes\":[" + list +
           "],\"materializedOutcomeCount\":" + std::to_string(materialized) + ",\"pendingEvidence\":[]}";
}

// Evidence 1 is the learner's, 2 an engineering run, 3 an engineering record made from
// curriculum material.
inline LearningBackup retirementProgress() {
    LearningBackup progress = emptyProgress();
    progress.packs = {{beginningPack, "1.0.0"}, {acceptancePack, "1.0.0"}};
    LearningEvidence engineering = learnerEvidence(2);
    engineering.packID = acceptancePack;
    LearningEvidence crossOwned = learnerEvidence(3);
    crossOwned.packID = acceptancePack;
    crossOwned.sourcePackID = beginningPack;
    crossOwned.tempoBPM = 96.5;
    crossOwned.noteAccuracy = 0.1;
    progress.evidence = {learnerEvidence(1), engineering, crossOwned};
    return progress;
}

// What the engineering MIDI file is stored under.
inline std::string engineeringMIDIDigest() {
    const Bytes bytes = threeNotePhrase();
    return ContentHash::sha256Hex(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The curriculum and an engineering pack (with a damaged older version), the learner's piece
// and an engineering MIDI file, three checkpoints, and loose files at the top.
inline void buildRetirementRoot(const std::filesystem::path& root) {
    const std::filesystem::path packs = root / "Packs";
    writeRetirementPack(packs, beginningPack, "1.0.0");
    writeRetirementPack(packs, acceptancePack, "1.0.0");
    writeRetirementPack(packs, acceptancePack, "0.9.0", "1.0.0");
    writeFile(packs / "active.json", "{\"a50.acceptance\":\"1.0.0\",\"a50.curriculum.beginning\":\"1.0.0\"}");

    const ImportedMIDILibrary library(root / "ImportedMIDI", [] { return Instant{100}; });
    library.importFile(twoHandPiece(0), "mine.mid", Instant{100});
    library.importFile(threeNotePhrase(), "three-note-phrase.mid", Instant{100});
    writeFile(root / "ImportedMIDI/AudioSources/take.json", "{}");

    writeFile(root / "SessionCheckpoints/engineering.json", checkpointJSON("a50.acceptance:check@1.0.0"));
    writeFile(root / "SessionCheckpoints/learner.json", "{\"key\":\"a50.curriculum.beginning:first@1.0.0\"}");
    writeFile(root / "SessionCheckpoints/broken.json", "not json");
    writeFile(root / ".hidden", "hidden");
    writeFile(root / "notes.txt", "the learner's own");
}

// The two stores as plain lists: enough for the retirement, which only deletes and fetches.
struct RetirementStores {
    std::vector<LearningEvidence> evidence;
    std::vector<Uuid> attempts;
    std::vector<LearnerContentRetirement::Boundary> reached;

    LearnerContentRetirement::Operations operations() {
        using LearnerContentRetirement::Boundary;
        return {[this](const std::vector<Uuid>& ids) {
                    std::erase_if(evidence, [&](const LearningEvidence& e) {
                        return std::find(ids.begin(), ids.end(), e.id) != ids.end();
                    });
                },
                [this](const std::vector<Uuid>& ids) {
                    std::erase_if(attempts, [&](const Uuid& id) {
                        return std::find(ids.begin(), ids.end(), id) != ids.end();
                    });
                },
                [this] { return evidence; }, [this](Boundary boundary) { reached.push_back(boundary); }};
    }
};

inline LearnerContentRetirement::Inputs retirementInputs() {
    return {{uuidNumber(900)},
            bytesOf("{\"diagnostics\":\"\",\"learning\":\"\"}"),
            bytesOf("bplist00"),
            retirementAppVersion,
            retirementCapabilities};
}

// The retirement's staging folder goes to the system's temporary folder: each test gets its
// own, so that what is left behind can be seen.
class TemporaryDirectoryScope {
public:
    explicit TemporaryDirectoryScope(const std::filesystem::path& folder) {
        if (const char* previous = std::getenv("TMPDIR"))
            previous_ = previous;
        std::filesystem::create_directories(folder);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryDirectoryScope() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryDirectoryScope(const TemporaryDirectoryScope&) = delete;
    TemporaryDirectoryScope& operator=(const TemporaryDirectoryScope&) = delete;

private:
    std::optional<std::string> previous_;
};

// The data root by path and digest, but for the archives and the receipt, whose folder names
// and times differ from run to run.
inline std::map<std::string, std::string> rootContent(const std::filesystem::path& root) {
    std::map<std::string, std::string> items = snapshot(root);
    std::erase_if(items, [](const auto& item) {
        return item.first.starts_with("RetiredContent") || item.first == "learner-retirement-v1-receipt.json";
    });
    return items;
}

// A receipt with the time of completion cleared, for comparisons.
inline RetirementReceipt timeless(RetirementReceipt receipt) {
    receipt.completedAt = Instant{};
    return receipt;
}

} // namespace tonemoor::testing
