/*
 * Holds the parts of a learner content retirement that read, write and translate its data, while
 * `plan`, `rehearse`, `commit`, `retire` and `resume` are only declared in the header. The data
 * root is walked into a sorted list of hashed files, and those files can later be streamed out as
 * JSON without loading them all. The codecs turn journals and receipts into JSON and back, and the
 * journal's file contents take a separate binary route when parsed. Further functions build the
 * diagnostic and preference files for the archive, look for a pending journal or a receipt, clear
 * leftovers of interrupted writes, and run `retire` or `resume` on a thread.
 */
#include "core/backup/LearnerContentRetirement.h"

#include "core/backup/RetirementFiles.h"
#include "core/base/ContentHash.h"
#include "core/base/DataRoot.h"
#include "core/base/Text.h"

#include <plist/plist.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace tonemoor {

namespace fs = std::filesystem;
using namespace LearnerContentRetirement;

RetirementReceipt JsonCodec<RetirementReceipt>::read(const JsonValue& v) {
    // The values are matched to the struct's members by position, not by name. Several neighbours
    // share a type, such as the three UUID lists, so a swapped pair would still compile and
    // quietly exchange their meaning. Keep this order equal to the declaration in the header.
    return {v.required<std::string>("archivePath"),
            v.required<std::string>("backupSHA256"),
            v.required<std::vector<std::string>>("removedFiles"),
            v.required<std::vector<Uuid>>("removedEvidenceIDs"),
            v.required<std::vector<Uuid>>("removedDiagnosticIDs"),
            v.required<std::vector<Uuid>>("retainedEvidenceIDs"),
            v.required<std::map<std::string, std::string>>("preservedFileHashes"),
            v.required<std::vector<std::string>>("preservedItems"),
            v.required<Instant>("completedAt")};
}

JsonNode JsonCodec<RetirementReceipt>::write(const RetirementReceipt& receipt) {
    // The keys must stay those that `read` requires, since a receipt lacking one of them cannot be
    // decoded again.
    JsonNode node = JsonNode::object();
    node.set("archivePath", receipt.archivePath)
        .set("backupSHA256", receipt.backupSHA256)
        .set("removedFiles", receipt.removedFiles)
        .set("removedEvidenceIDs", receipt.removedEvidenceIDs)
        .set("removedDiagnosticIDs", receipt.removedDiagnosticIDs)
        .set("retainedEvidenceIDs", receipt.retainedEvidenceIDs)
        .set("preservedFileHashes", receipt.preservedFileHashes)
        .set("preservedItems", receipt.preservedItems)
        .set("completedAt", receipt.completedAt);
    return node;
}

namespace {

// File contents may have been turned into bytes while the journal was parsed.
std::vector<FullBackupFile> filesOf(const JsonValue& list) {
    // Handles both forms that a file's content can have after parsing, so the codec works behind
    // `decodeJournal` as well as behind a plain JSON parse.
    list.expectArray();
    std::vector<FullBackupFile> files;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonValue entry = list.element(i);
        entry.expectObject();
        FullBackupFile file{entry.required<std::string>("path"), entry.required<std::string>("sha256"), {}};
        const nlohmann::json& data = entry.requiredMember("data").raw();
        // A binary value is already decoded and is copied as it is. Otherwise the member goes
        // through the `Bytes` codec like any other field.
        if (data.is_binary())
            file.data.assign(data.get_binary().begin(), data.get_binary().end());
        else
            file.data = entry.required<Bytes>("data");
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace

Journal JsonCodec<Journal>::read(const JsonValue& v) {
    // Filled by position as well: `evidenceIDs` and `diagnosticIDs` have the same type, as do
    // `preservedHashes` and `sidecarHashes`, so the compiler would not notice an exchange.
    return {v.required<std::string>("archivePath"),
            v.required<std::string>("backupSHA256"),
            filesOf(v.requiredMember("files")),
            v.required<std::vector<Uuid>>("evidenceIDs"),
            v.required<std::vector<Uuid>>("diagnosticIDs"),
            v.required<std::vector<LearningEvidence>>("retainedEvidence"),
            v.required<std::map<std::string, std::string>>("preservedHashes"),
            v.required<std::vector<std::string>>("preservedItems"),
            v.required<std::vector<std::string>>("activePackIDs"),
            v.required<std::map<std::string, std::string>>("sidecarHashes"),
            v.required<std::string>("appVersion"),
            v.required<std::vector<std::string>>("capabilities")};
}

JsonNode JsonCodec<Journal>::write(const Journal& journal) {
    JsonNode node = JsonNode::object();
    node.set("archivePath", journal.archivePath)
        .set("backupSHA256", journal.backupSHA256)
        .set("files", journal.files)
        .set("evidenceIDs", journal.evidenceIDs)
        .set("diagnosticIDs", journal.diagnosticIDs)
        .set("retainedEvidence", journal.retainedEvidence)
        .set("preservedHashes", journal.preservedHashes)
        .set("preservedItems", journal.preservedItems)
        .set("activePackIDs", journal.activePackIDs)
        .set("sidecarHashes", journal.sidecarHashes)
        .set("appVersion", journal.appVersion)
        .set("capabilities", journal.capabilities);
    return node;
}

namespace LearnerContentRetirement {

namespace {

// Base64 goes out in pieces of this many bytes: a multiple of three, so the pieces join.
constexpr std::size_t base64Piece = 3 << 18;

// Compares the whole relative path, so the names count only directly under the root:
// "learning.store" is excluded, but "packs/learning.store" is inventoried. The archive folder
// itself, without a trailing slash, does not match here and is dealt with in `inventory`.
bool isExcluded(const std::string& path) {
    static const std::set<std::string> topLevel{"learning.store",         "learning.store-shm",
                                                "learning.store-wal",     "attempts.store",
                                                "attempts.store-shm",     "attempts.store-wal",
                                                std::string(receiptName), std::string(DataRoot::lockName)};
    return path.starts_with(std::string(archiveFolderName) + "/") || topLevel.contains(path);
}

std::string quotedJson(std::string_view text) {
    std::string quoted;
    appendJsonString(quoted, text);
    return quoted;
}

} // namespace

void removeAbandonedArchiveWrites(const fs::path& root) {
    // Two levels of `try`: the inner one gives up a single file name, the outer one ends the whole
    // sweep when a folder cannot be opened, listed or examined.
    try {
        const Files::OpenFolder rootFolder(root);
        const auto archives = rootFolder.examineBeneath(std::string(archiveFolderName));
        if (!archives || archives->kind != FileKind::folder)
            return;
        const Files::OpenFolder archiveFolders = rootFolder.folderBeneath(std::string(archiveFolderName));
        for (const std::string& name : archiveFolders.names()) {
            // Entries that are not real folders are skipped, so a stray file or a link beside the
            // archives is left alone.
            const auto archive = archiveFolders.examineBeneath(name);
            if (!archive || archive->kind != FileKind::folder)
                continue;
            for (const std::string_view file : archiveFileNames) {
                try {
                    archiveFolders.removeWriteLeftoversBeneath(name + "/" + std::string(file));
                } catch (const std::exception&) {
                    // Tried again at the next start; the others still go.
                }
            }
        }
    } catch (const std::exception&) {
        // A leftover takes room but harms nothing: it never keeps the library from opening.
    }
}

bool hasPendingJournal(const fs::path& root) {
    return Files::exists(root / journalName);
}

std::optional<RetirementReceipt> readReceipt(const fs::path& root) {
    const fs::path file = root / receiptName;
    if (!Files::exists(file))
        return std::nullopt;
    // A receipt that exists but cannot be read or decoded throws. An empty result therefore means
    // that no receipt is there, not that it is damaged.
    return decodeReceipt(RetirementFiles::textOf(RetirementFiles::readWhole(file)));
}

std::vector<InventoryFile> inventory(const fs::path& root) {
    // Resolving the root first means that a link leading to the data root is accepted, while links
    // found beneath it are refused below.
    const fs::path base = Files::canonical(root);
    std::vector<InventoryFile> found;
    std::vector<std::string> pending{""}; // folders still to list, relative to the root
    while (!pending.empty()) {
        // The name is moved out before `pop_back` destroys the element. Folders are taken last in,
        // first out, so files are found in no useful order until the final sort.
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        std::vector<std::string> names;
        try {
            names = Files::names(relative.empty() ? base : base / relative);
        } catch (const FileError&) {
            continue; // what cannot be listed is neither archived, removed nor checked
        }
        for (const std::string& name : names) {
            // The path as enumerated, never as resolved: a link must not borrow the name of
            // what it points at.
            const std::string path = relative.empty() ? name : relative + "/" + name;
            // Exclusion comes before the other checks, so an excluded entry is never examined or
            // opened and cannot stop the inventory.
            if (isExcluded(path))
                continue;
            // The journal names every file it keeps or removes, and a name that is not UTF-8
            // would make it a document no later start could read.
            if (!Text::isValidUTF8(path))
                throw FullLearningBackupError::unsafePath(path);
            // An entry that vanishes between the listing and this check fails the whole inventory
            // instead of being left out of it.
            const auto status = Files::examine(base / path);
            if (!status)
                throw FileError(FileError::Case::failed, base / path,
                                "The item \"" + (base / path).string() + "\" could not be examined.", 0);
            // Tested before the folder case, so the walk never descends through a link and cannot
            // leave the root or run in circles.
            if (status->kind == FileKind::symbolicLink)
                throw FullLearningBackupError::unsafePath(path);
            if (status->kind == FileKind::folder) {
                // Everything below an earlier archive is excluded; there is no need to list it.
                if (path != archiveFolderName)
                    pending.push_back(path);
            } else if (status->kind == FileKind::file) {
                // The digest is built up piece by piece, so a large file is not held in memory
                // whole. Entries that are neither link, folder nor regular file fall through and
                // are not recorded.
                ContentHash::Hasher hasher;
                Files::OpenFile file = Files::openFile(base / path);
                file.readExactly(file.size(), [&](const std::uint8_t* data, std::size_t size) {
                    hasher.update({reinterpret_cast<const char*>(data), size});
                });
                found.push_back({path, ContentHash::hex(hasher.finish()), file.size()});
            }
        }
    }
    // Paths are compared byte by byte over the whole string, not folder by folder: "a.txt" comes
    // before "a/b" because "." sorts below "/".
    std::sort(found.begin(), found.end(),
              [](const InventoryFile& a, const InventoryFile& b) { return a.path < b.path; });
    return found;
}

std::string encodedJournal(const Journal& journal) {
    return encodeJson(journal, JsonStyle::prettySorted);
}

std::string encodedReceipt(const RetirementReceipt& receipt) {
    return encodeJson(receipt, JsonStyle::prettySorted);
}

std::string encodedFiles(const std::vector<FullBackupFile>& files) {
    return encodeJson(files, JsonStyle::prettySorted);
}

std::string encodedIndex(const std::map<std::string, std::string>& index) {
    return encodeJson(index, JsonStyle::prettySorted);
}

void writeEncodedInventory(const fs::path& root, const std::vector<InventoryFile>& files,
                           const Files::PieceWriter& write) {
    // The bytes of encodedFiles: an array of objects, keys sorted, two spaces per level.
    if (files.empty()) {
        // An empty list has no line breaks inside its brackets, so it cannot share the framing
        // used below.
        write("[]");
        return;
    }
    const fs::path base = Files::canonical(root);
    // Output starts before any file is read. If a later file fails its check, the exception leaves
    // `write` with an incomplete document, which the caller must discard.
    write("[");
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The separating comma is written ahead of each element but the first, so none trails the
        // last one.
        write(i == 0 ? "\n  {\n    \"data\" : \"" : ",\n  {\n    \"data\" : \"");
        std::string pending;
        RetirementFiles::readInventoried(base, files[i], [&](std::string_view piece) {
            pending.append(piece);
            if (pending.size() >= base64Piece) {
                // Rounds down to whole groups of three bytes, because Base64 pads anything else
                // and padding may stand only at the end. With 800000 bytes pending, 799998 are
                // encoded and 2 wait for the next piece.
                const std::size_t whole = pending.size() / 3 * 3;
                write(base64Encode(std::string_view(pending).substr(0, whole)));
                pending.erase(0, whole);
            }
        });
        // Encodes what is left over, the one place where padding may arise. An empty file arrives
        // here with nothing pending and gets an empty string as its data.
        write(base64Encode(pending));
        // "data", "path", "sha256" is the sorted key order. Path and digest go through the JSON
        // escaper, since a file name may contain quotes or backslashes.
        write("\",\n    \"path\" : " + quotedJson(files[i].path) +
              ",\n    \"sha256\" : " + quotedJson(files[i].sha256) + "\n  }");
    }
    write("\n]");
}

Journal decodeJournal(std::string_view bytes) {
    // File contents become bytes while they are parsed, so their Base64 text is never kept.
    const nlohmann::json document = parseJsonWithBinary(bytes, {}, [](const std::vector<std::string>& path) {
        // Matches the "data" member of an element directly inside the top-level "files" array,
        // whatever its position. A "data" key at another depth, for instance within the retained
        // evidence, stays ordinary text.
        return path.size() == 3 && path[0] == "files" && path[2] == "data";
    });
    const JsonValue top(document, "");
    top.expectObject();
    Journal journal = JsonCodec<Journal>::read(top);
    return journal;
}

RetirementReceipt decodeReceipt(std::string_view bytes) {
    return decodeJson<RetirementReceipt>(bytes);
}

Bytes encodedDiagnosticStore(std::string_view attemptsExport, std::string_view learningExport) {
    JsonNode node = JsonNode::object();
    // Both exports are embedded as Base64, so their bytes survive unchanged whatever they contain
    // and need not be valid JSON or UTF-8.
    node.set("diagnostics", base64Encode(attemptsExport)).set("learning", base64Encode(learningExport));
    const std::string text = serializeJson(node, JsonStyle::sortedCompact);
    return Bytes(text.begin(), text.end());
}

namespace {

using PlistHandle = std::unique_ptr<void, void (*)(plist_t)>;

// Builds a property list node, calling itself for nested arrays and dictionaries. The caller owns
// the returned node until it is put into a container, which then frees it along with itself.
plist_t plistValue(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> plist_t {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) {
                return plist_new_bool(v ? 1 : 0);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                // Eight-byte integers are signed in the binary format, so the bits carry over.
                return plist_new_uint(static_cast<std::uint64_t>(v));
            } else if constexpr (std::is_same_v<V, double>) {
                return plist_new_real(v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                return plist_new_string(v.c_str());
            } else if constexpr (std::is_same_v<V, Bytes>) {
                return plist_new_data(reinterpret_cast<const char*>(v.data()), v.size());
            } else if constexpr (std::is_same_v<V, PreferenceArray>) {
                plist_t array = plist_new_array();
                for (const PreferenceValue& item : v)
                    plist_array_append_item(array, plistValue(item));
                return array;
            } else {
                // This last branch takes every alternative not named above and expects key and
                // value pairs. A new kind of preference value needs its own branch before it.
                plist_t dictionary = plist_new_dict();
                for (const auto& [key, item] : v)
                    plist_dict_set_item(dictionary, key.c_str(), plistValue(item));
                return dictionary;
            }
        },
        value.value);
}

} // namespace

Bytes preferencesPropertyList(const PreferenceStore& preferences) {
    // The handle frees the dictionary and everything attached to it on each way out, including the
    // exception below.
    PlistHandle dictionary(plist_new_dict(), plist_free);
    for (const std::string& key : preferences.keys())
        if (const auto value = preferences.value(key))
            plist_dict_set_item(dictionary.get(), key.c_str(), plistValue(*value));
    char* data = nullptr;
    std::uint32_t length = 0;
    // Success is judged by the buffer: `data` starts as null, and if it is still null afterwards
    // the conversion has failed.
    plist_to_bin(dictionary.get(), &data, &length);
    if (data == nullptr)
        throw Error("The preferences could not be written as a property list.");
    // The bytes are copied because the buffer belongs to the library and has to be returned
    // through its own release function.
    Bytes bytes(reinterpret_cast<const std::uint8_t*>(data),
                reinterpret_cast<const std::uint8_t*>(data) + length);
    plist_to_bin_free(data);
    return bytes;
}

std::future<RetirementReceipt> retireOnWorker(fs::path root, FullLearningBackup backup, Inputs inputs,
                                              Operations operations) {
    // The arguments are moved into the task, so it does not depend on the caller's objects, though
    // whatever the operations refer to must outlive the run. The future of `std::async` waits in
    // its destructor: a caller that drops it blocks until the retirement ends.
    return std::async(std::launch::async, [root = std::move(root), backup = std::move(backup),
                                           inputs = std::move(inputs), operations = std::move(operations)] {
        return retire(root, backup, inputs, operations);
    });
}

std::future<RetirementReceipt> resumeOnWorker(fs::path root, Operations operations) {
    // The same holds here: keep the future for as long as the calling thread must stay free, and
    // call `get` on it to receive the receipt or the exception.
    return std::async(std::launch::async, [root = std::move(root), operations = std::move(operations)] {
        return resume(root, operations);
    });
}

} // namespace LearnerContentRetirement
} // namespace tonemoor
