/*
 * Decides what a retirement removes and what it leaves alone, and starts or continues one. Control
 * enters at retire, which resumes from an existing journal, returns an existing receipt, or else
 * takes an inventory, plans, rehearses a restore and hands the results to commit. Planning only
 * reads: it sorts inventoried files and evidence records into retired and preserved, and content
 * it cannot identify as engineering content stays. The rehearsal restores the backup into a
 * temporary folder, which commit then compares and removes.
 */
#include "core/backup/LearnerContentRetirement.h"

#include "core/backup/RetirementFiles.h"
#include "core/content/ContentPackLibrary.h"
#include "core/content/ContentPackLoader.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/model/ContentClassification.h"
#include "core/records/InstalledLessonCheckpoint.h"

namespace tonemoor::LearnerContentRetirement {

namespace fs = std::filesystem;
using RetirementFiles::textOf;

namespace {

// Empty parts are dropped, so "Packs//a/1" gives "Packs", "a" and "1", and an empty path gives no
// parts; callers must check the count before indexing. When no separator is left, min turns npos
// into the path's length, and the next start lies beyond it and ends the loop.
std::vector<std::string> partsOf(const std::string& path, char separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(separator, start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool isEngineeringPack(const std::string& packID) {
    return ContentClassification::engineeringPackIDs().contains(packID);
}

// "packID/version" of every installed engineering version that loads and matches its folder.
std::set<std::string> retiredPackVersions(const fs::path& root, const std::string& appVersion,
                                          const std::set<std::string>& capabilities,
                                          std::vector<std::string>& notes) {
    const ContentPackLibrary library((root / "Packs").lexically_normal(), appVersion, capabilities);
    std::set<std::string> retired;
    // The set is sorted, so the notes come in a fixed order.
    for (const std::string& packID : ContentClassification::engineeringPackIDs())
        for (const std::string& version : library.installedVersions(packID)) {
            const std::string name = packID + "/" + version;
            bool matches = false;
            try {
                // Loading and the compatibility check report failure by throwing, which leaves
                // matches false, so the version is kept and noted.
                const ContentPack pack = ContentPackLoader::loadDirectory(root / "Packs" / packID / version);
                ContentPackLoader::checkCompatibility(pack, appVersion, capabilities);
                // The manifest must agree with the folder names: a folder "a/1.0" whose manifest
                // says version 1.1 is kept and noted, not retired.
                matches = pack.manifest.id == packID && pack.manifest.version == version;
            } catch (const std::exception&) {
                // A version that does not load is not known to be engineering content.
            }
            if (matches)
                retired.insert(name);
            else
                notes.push_back("Unclassified/corrupt pack version: " + name);
        }
    return retired;
}

std::set<std::string> retirableMIDIDigests(const fs::path& root) {
    const ImportedMIDILibrary library(root / "ImportedMIDI");
    std::set<std::string> digests;
    for (const std::string& digest : ContentClassification::engineeringMIDIDigests()) {
        try {
            (void)library.load(digest);
            // Reached only when the load above succeeded; the loaded content itself is not needed.
            digests.insert(digest);
        } catch (const std::exception&) {
            // A stored file that no longer loads stays where it is.
        }
    }
    return digests;
}

enum class Verdict { stays, retired };

// A lesson checkpoint is retired only when it belongs to an engineering pack and holds no
// result that has not reached the learning store.
Verdict classifyCheckpoint(const fs::path& root, const InventoryFile& file, std::vector<std::string>& notes) {
    // Stays null when the file is too large or does not parse, so both cases end in the
    // "Unclassified checkpoint" branch below.
    nlohmann::json document;
    // A file larger than any checkpoint the lessons read is no readable checkpoint either.
    if (file.size <= InstalledLessonCheckpoint::byteLimit) {
        Bytes bytes;
        // Outside the try block on purpose of the result: a failed read ends the whole plan, while
        // bytes that were read but do not parse merely leave the checkpoint unclassified.
        RetirementFiles::readInventoried(root, file, [&](std::string_view piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        });
        try {
            document = parseJson(textOf(bytes));
        } catch (const DecodingError&) {
        }
    }
    std::vector<std::string> keyParts;
    if (document.is_object() && document.contains("key") && document["key"].is_string())
        keyParts = partsOf(document["key"].get<std::string>(), ':');
    if (keyParts.empty()) {
        notes.push_back("Unclassified checkpoint: " + file.path);
        return Verdict::stays;
    }
    // Checkpoints of other packs are left without a note, since nothing about them is in doubt.
    if (!isEngineeringPack(keyParts.front()))
        return Verdict::stays;

    const JsonValue top(document, "");
    // Remains empty when the count is missing or is not an integer, and the checkpoint is then
    // treated as corrupt and kept.
    std::optional<std::int64_t> materialized;
    try {
        if (top.has("materializedOutcomeCount"))
            materialized = top.member("materializedOutcomeCount").asInt64();
    } catch (const DecodingError&) {
    }
    const bool wellFormed = top.has("pendingEvidence") && top.member("pendingEvidence").isArray() &&
                            top.has("outcomes") && top.member("outcomes").isArray() && materialized;
    if (!wellFormed) {
        notes.push_back("Unclassified/corrupt checkpoint: " + file.path);
        return Verdict::stays;
    }
    // Throwing stops the entire plan, not just this file, because removing the checkpoint would
    // lose a result that is still waiting in it.
    if (top.member("pendingEvidence").size() > 0)
        throw FullLearningBackupError::recoveryRequired("Pending result in " + file.path);
    // With three outcomes, a count of 2 means one has not been materialized and stops the plan; a
    // count of 3 lets the checkpoint retire.
    if (*materialized < static_cast<std::int64_t>(top.member("outcomes").size()))
        throw FullLearningBackupError::recoveryRequired("Unmaterialized result in " + file.path);
    return Verdict::retired;
}

} // namespace

Plan plan(const fs::path& root, const std::vector<InventoryFile>& inventory, const FullLearningBackup& backup,
          const std::string& appVersion, const std::set<std::string>& capabilities) {
    Plan result;
    // Notes about versions that fail the check go directly into preservedItems, which reaches the
    // receipt through the journal.
    const std::set<std::string> retiredVersions =
        retiredPackVersions(root, appVersion, capabilities, result.preservedItems);

    const auto index = decodeJson<std::map<std::string, std::string>>(
        textOf(Files::readCapped(root / "Packs" / "active.json", ContentPackLibrary::indexByteLimit)));
    // A pack is deactivated only if its active version is being retired. If "a/1" is retired but
    // the index names "a/2", the entry stays.
    for (const auto& [packID, version] : index)
        if (retiredVersions.contains(packID + "/" + version))
            result.activePackIDs.push_back(packID);

    const std::set<std::string> midiDigests = retirableMIDIDigests(root);
    for (const InventoryFile& file : inventory) {
        const std::vector<std::string> parts = partsOf(file.path, '/');
        Verdict verdict = Verdict::stays;
        // Three parts are needed to name a pack and a version, so "Packs/active.json" does not
        // enter here and keeps the verdict "stays".
        if (parts.size() >= 3 && parts[0] == "Packs") {
            if (retiredVersions.contains(parts[1] + "/" + parts[2]))
                verdict = Verdict::retired;
        } else if (parts.size() == 2 && parts[0] == "ImportedMIDI") {
            const std::size_t dot = parts[1].rfind('.');
            const std::string extension = dot == std::string::npos ? "" : parts[1].substr(dot + 1);
            // For "abc.mid" the stem "abc" is looked up among the digests, and "abc.json" follows
            // the same rule, so both files of one import share a verdict. A name without a dot has
            // an empty extension and stays.
            if ((extension == "mid" || extension == "json") && midiDigests.contains(parts[1].substr(0, dot)))
                verdict = Verdict::retired;
        } else if (!parts.empty() && parts[0] == "SessionCheckpoints") {
            verdict = classifyCheckpoint(root, file, result.preservedItems);
        }

        if (verdict == Verdict::retired) {
            Bytes data;
            data.reserve(static_cast<std::size_t>(file.size));
            RetirementFiles::readInventoried(root, file, [&](std::string_view piece) {
                data.insert(data.end(), piece.begin(), piece.end());
            });
            // The digest is the one from the inventory. When removing, resume compares the file
            // with it again and refuses a file that has changed since.
            result.files.push_back({file.path, file.sha256, std::move(data)});
        } else if (file.path != "Packs/active.json") {
            // The index is rewritten by the retirement, so it is neither kept nor removed.
            result.preservedHashes.emplace(file.path, file.sha256);
        }
    }

    for (const LearningEvidence& evidence : backup.progress.evidence) {
        if (ContentClassification::isEngineeringEvidence(evidence)) {
            result.evidenceIDs.push_back(evidence.id);
            continue;
        }
        // A record without a source pack is judged by its own pack alone. Evidence that touches an
        // engineering pack but is not classified as engineering evidence is kept, and the note
        // makes that visible.
        if (isEngineeringPack(evidence.packID) ||
            isEngineeringPack(evidence.sourcePackID.value_or(evidence.packID)))
            result.preservedItems.push_back("Cross-owned evidence preserved: " + evidence.id.text());
        result.retainedEvidence.push_back(evidence);
    }
    return result;
}

// On success the caller takes over the staging folder and must remove it, as commit does; on
// failure it is removed here. The evidence is filled in by the restore's callback, so a restore
// that never reaches that step leaves it empty.
Rehearsal rehearse(FullLearningBackup rehearsedBackup, const std::string& appVersion,
                   const std::set<std::string>& capabilities) {
    Rehearsal rehearsal{std::move(rehearsedBackup),
                        fs::temp_directory_path() / (std::string(stagingPrefix) + Uuid::generate().text()),
                        {}};
    try {
        // The rehearsal saves nothing anywhere: it only records what it would have saved.
        rehearsal.rehearsedBackup.restore(
            rehearsal.stagingFolder, appVersion, capabilities, [](const PreferenceTexts&) {},
            [&] { rehearsal.evidence = rehearsal.rehearsedBackup.progress.evidence; }, {}, true);
    } catch (...) {
        RetirementFiles::removeQuietly(rehearsal.stagingFolder);
        throw;
    }
    return rehearsal;
}

RetirementReceipt retire(const fs::path& root, const FullLearningBackup& backup, const Inputs& inputs,
                         const Operations& operations) {
    // The canonical form matters beyond this call: resume canonicalizes its root too and compares
    // the archive path in the journal with a path built from it.
    const fs::path base = Files::canonical(root);
    // A journal whose write was interrupted never committed anything: only its temporary
    // file is left, which the inventory would otherwise take for the learner's.
    Files::removeWriteLeftovers(base / journalName);
    // Checked before the receipt because resume writes the receipt first and removes the journal
    // afterwards. If both exist, the last run did not finish.
    if (Files::exists(base / journalName))
        return resume(base, operations);
    // A completed retirement is not repeated; further calls return its stored receipt.
    if (auto receipt = readReceipt(base))
        return *receipt;

    const ContentPackLibrary library((base / "Packs").lexically_normal(), inputs.appVersion,
                                     inputs.capabilities);
    // Resume makes the same demand, but only after its removals, so a missing curriculum has to be
    // caught here while nothing has changed.
    if (!library.activePackReport().playablePackIDs.contains(std::string(beginningCurriculumID)))
        throw FullLearningBackupError::recoveryRequired("Install the beginning curriculum before retirement");

    // Likewise an interrupted write of the index: the resume clears its temporary files
    // away, so none may be inventoried as a file the retirement must leave in place.
    Files::removeWriteLeftovers(base / "Packs" / "active.json");
    // Resume accepts only an archive path of exactly this shape, the data root, the archive folder
    // name and a UUID, so the two must change together.
    const fs::path archive = base / archiveFolderName / Uuid::generate().text();
    // Taken before commit creates the new archive folder, so that archive is not listed among the
    // files to preserve.
    const std::vector<InventoryFile> files = inventory(base);
    const Plan planned = plan(base, files, backup, inputs.appVersion, inputs.capabilities);

    const std::string bytes = backup.encodedData();
    // The restore is rehearsed from a decoded copy of the very bytes that will be archived, not
    // from the object in memory, so it tests what a later restore would read.
    Rehearsal rehearsal = rehearse(FullLearningBackup::decode(bytes), inputs.appVersion, inputs.capabilities);
    return commit(base, backup, bytes, std::move(rehearsal), archive, files, planned, inputs, operations);
}

} // namespace tonemoor::LearnerContentRetirement
