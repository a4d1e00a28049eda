/*
 * Gathers the learner's progress, preferences and content files into one JSON document, and turns
 * such a document back into checked values. Writing goes through memory (build, then encodedData)
 * or straight from the folders to a sink (writeBuilt); both ways apply the same checks and share
 * writeDocument, which runs once to count the size and once to write. Reading tries
 * FullBackupReader first and falls back on the general parser, and both results pass through
 * backupOf, which validates before it returns. File data travels as Base64 beside a SHA-256
 * digest, so a changed file is noticed when the backup is validated.
 */
#include "core/backup/FullLearningBackup.h"

#include "core/backup/FullBackupReader.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/Text.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <unistd.h>
#include <unordered_set>

namespace tonemoor {

namespace fs = std::filesystem;

namespace {

// checkPath accepts only these as a path's first component, and contentFiles walks exactly these.
// The two counting methods near the end spell the names out again, so the places must agree.
constexpr std::array<const char*, 2> contentFolders{"Packs", "ImportedMIDI"};

// The view borrows the bytes, so the buffer must outlive it and stay unchanged meanwhile.
std::string_view textOf(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text) {
    // The loop head has no step of its own: each pass moves `i` past one whole character or
    // returns.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t scalar = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Leads 0xC0 and 0xC1 could only start overlong forms of ASCII. Leaving them out of
            // the range is why two-byte sequences need no smallest-value test below.
            length = 2;
            scalar = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            scalar = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            scalar = lead & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before its missing bytes
        // would be read.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            scalar = (scalar << 6) | (next & 0x3Fu);
        }
        // The bytes E0 80 80 give scalar 0, below 0x800, so that overlong form is refused. ED A0
        // 80 gives 0xD800, a surrogate, and is refused too.
        const std::uint32_t smallest = length == 3 ? 0x800 : 0x10000;
        if ((length > 2 && scalar < smallest) || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Rules 1 to 6: what can be judged without looking at the entries one by one.
void checkOutline(const FullLearningBackup& backup, std::size_t fileCount, std::uint64_t totalBytes) {
    // This test comes before the general mismatch so that a document of this format with a higher
    // version gets its own error. A foreign format gets the plain error whatever its version.
    if (backup.format == FullLearningBackup::currentFormat &&
        backup.version > FullLearningBackup::currentVersion)
        throw FullLearningBackupError::invalidFormatFromNewerVersion();
    if (backup.format != FullLearningBackup::currentFormat ||
        backup.version != FullLearningBackup::currentVersion)
        throw FullLearningBackupError::invalidFormat();
    if (!std::isfinite(backup.createdAt.unixSeconds()))
        throw FullLearningBackupError::invalidFormat();
    // A value exactly at a limit still passes. The total counts decoded file bytes, not their
    // longer Base64 text.
    if (fileCount > FullLearningBackup::maximumFiles || totalBytes > FullLearningBackup::maximumTotalBytes ||
        backup.preferences.size() > FullLearningBackup::maximumPreferences)
        throw FullLearningBackupError::invalidFormat();
    (void)backup.progress.encodedData();
}

// A path below one of the two content folders, made only of plain components.
void checkPath(const std::string& path, std::unordered_set<std::string>& seen) {
    // Empty components are kept, not skipped: "Packs//a" splits into "Packs", "" and "a", and a
    // trailing slash leaves an empty last piece. The loop below refuses both.
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        pieces.push_back(std::string_view(path).substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // Two pieces are the least, because a content folder's bare name is no file. An empty path
    // fails here as well, which keeps the later call to `front()` from running on an empty string.
    bool safe = pieces.size() >= 2 && (pieces[0] == contentFolders[0] || pieces[0] == contentFolders[1]);
    for (const auto piece : pieces)
        safe = safe && !piece.empty() && piece != "." && piece != "..";
    safe = safe && path.find('\\') == std::string::npos && path.front() != '/';
    // Names that are not UTF-8 would make a document no JSON reader accepts.
    safe = safe && isValidUTF8(path) && !Text::containsControlOrFormatCharacter(path);
    // A path enters `seen` only once it has passed the rules. A second entry with the same bytes
    // is refused with the same error, so no two files can claim one place; paths differing only in
    // case count as different here.
    if (!safe || !seen.insert(path).second)
        throw FullLearningBackupError::unsafePath(path);
}

// Lengths are measured with Text::graphemeCount rather than in bytes, so text outside ASCII is not
// held to a shorter limit. The number of entries is checked in checkOutline.
void checkPreferences(const PreferenceTexts& preferences) {
    for (const auto& [key, value] : preferences)
        if (Text::graphemeCount(key) > FullLearningBackup::maximumPreferenceKeyCharacters ||
            Text::graphemeCount(value) > FullLearningBackup::maximumPreferenceValueCharacters)
            throw FullLearningBackupError::invalidFormat();
}

// A file met while building: its backup path, where it is, and its size when it was seen.
struct FoundFile {
    // Starts with the content folder's name and uses forward slashes, as in "Packs/a/b.json".
    std::string path;
    fs::path location;
    // The document's size is counted from this before the file is read, and exactly this many
    // bytes are asked for later.
    std::uint64_t size = 0;
};

// Since this never returns, callers may use the status right after testing it. The error number is
// 0 because the examination hands back no system error here.
[[noreturn]] void failToExamine(const fs::path& path) {
    throw FileError(FileError::Case::failed, path,
                    "The item \"" + path.string() + "\" could not be examined.", 0);
}

// The visible regular files of both content folders in backup-path order. A folder that
// cannot be listed fails the build: a backup silently missing files would not be complete.
std::vector<FoundFile> contentFiles(const fs::path& root) {
    std::vector<FoundFile> found;
    for (const char* name : contentFolders) {
        const fs::path folder = root / name;
        // An absent content folder simply adds no files; one that exists but cannot be examined is
        // an error.
        if (!Files::exists(folder))
            continue;
        const auto status = Files::examine(folder);
        if (!status)
            failToExamine(folder);
        // A linked content folder would carry whatever it points at.
        if (status->kind == FileKind::symbolicLink)
            throw FullLearningBackupError::unsafePath(name);
        if (status->kind != FileKind::folder)
            continue;
        // An explicit stack replaces recursion, so deep folders do not use up the call stack. The
        // empty string means the content folder itself.
        std::vector<std::string> pending{""}; // relative folders still to list
        while (!pending.empty()) {
            const std::string relative = std::move(pending.back());
            pending.pop_back();
            const std::vector<std::string> names =
                Files::names(relative.empty() ? folder : folder / relative);
            // Reversed onto the stack, so folders are entered in name order.
            std::vector<std::string> subfolders;
            for (const std::string& item : names) {
                // Names starting with a dot are left out. For a folder this drops everything
                // beneath it, since it never reaches the stack.
                if (item.front() == '.')
                    continue;
                const std::string itemPath = relative.empty() ? item : relative + "/" + item;
                const fs::path location = folder / itemPath;
                const auto itemStatus = Files::examine(location);
                // An item that disappears between listing and examining ends the whole walk
                // instead of being passed over.
                if (!itemStatus)
                    failToExamine(location);
                // One link anywhere below the content folders refuses the backup; following it
                // could bring in data from elsewhere or loop.
                if (itemStatus->kind == FileKind::symbolicLink)
                    throw FullLearningBackupError::unsafePath(item);
                if (itemStatus->kind == FileKind::folder)
                    subfolders.push_back(itemPath);
                else if (itemStatus->kind == FileKind::file) {
                    // Judged from the examined size, so an oversized file is refused before any of
                    // its bytes are read.
                    if (itemStatus->size > FullLearningBackup::maximumFileBytes)
                        throw FullLearningBackupError::tooLarge();
                    found.push_back({std::string(name) + "/" + itemPath, location, itemStatus->size});
                }
            }
            pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
        }
    }
    // The walk collects a folder's files before those of its subfolders, so "Packs/z" is found
    // ahead of "Packs/a/b". Sorting by bytes mends that and also puts "ImportedMIDI/" before
    // "Packs/".
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
    return found;
}

// Counts every byte of the document and hands it on unless only counting.
class DocumentOutput {
public:
    // The sink is borrowed and must outlive this object; a null pointer selects counting.
    explicit DocumentOutput(const FullLearningBackup::Sink* sink) : sink_(sink) {}

    bool counting() const { return sink_ == nullptr; }
    std::uint64_t written() const { return written_; }

    void put(std::string_view piece) {
        written_ += piece.size();
        if (sink_ != nullptr && !piece.empty())
            (*sink_)(piece);
    }
    // The text is quoted even when only counting, because escapes can make it longer than its
    // source.
    void putString(std::string_view text) {
        std::string quoted;
        appendJsonString(quoted, text);
        put(quoted);
    }
    // Adds to the count without handing anything to the sink. It belongs to the counting pass:
    // used while writing, it would make `written()` larger than what was delivered.
    void skip(std::uint64_t byteCount) { written_ += byteCount; }

private:
    const FullLearningBackup::Sink* sink_;
    std::uint64_t written_ = 0;
};

// Each started group of three bytes takes four characters: 0 bytes give 0, 1 gives 4, 3 give 4 and
// 4 give 8.
std::uint64_t base64Length(std::uint64_t byteCount) {
    return (byteCount + 2) / 3 * 4;
}

// Base64 is written in pieces of this many bytes (a multiple of three, so pieces join).
constexpr std::size_t base64Piece = 3 << 18;

// Only the last piece can end in padding. A caller that splits one file over several calls must
// therefore pass a multiple of three bytes in every call but the last.
void putBase64(DocumentOutput& out, std::string_view bytes) {
    for (std::size_t offset = 0; offset < bytes.size(); offset += base64Piece)
        out.put(base64Encode(bytes.substr(offset, base64Piece)));
}

// One file entry's data: writes its Base64 text and returns its digest.
using DataWriter = std::function<std::string(std::size_t index, DocumentOutput& out)>;

// The document with sorted keys and no white space, top-level keys written in their order.
void writeDocument(DocumentOutput& out, const FullLearningBackup& outline,
                   const std::vector<std::string>& paths, const DataWriter& writeData) {
    // Both texts are made anew in each pass of writeChecked, so the outline must stay the same
    // between the passes for the counted size to hold.
    const std::string progress = serializeJson(toJson(outline.progress), JsonStyle::sortedCompact);
    const std::string preferences = serializeJson(toJson(outline.preferences), JsonStyle::sortedCompact);
    out.put("{\"createdAt\":");
    out.put(jsonNumberText(outline.createdAt.secondsSinceReference));
    out.put(",\"files\":[");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        out.put(i == 0 ? "{\"data\":\"" : ",{\"data\":\"");
        // The digest is returned only after the data has gone out. The sorted key order puts
        // "data" before "sha256", which lets a file be hashed while it streams instead of being
        // read twice.
        const std::string digest = writeData(i, out);
        out.put("\",\"path\":");
        out.putString(paths[i]);
        out.put(",\"sha256\":");
        out.putString(digest);
        out.put("}");
    }
    out.put("],\"format\":");
    out.putString(outline.format);
    out.put(",\"preferences\":");
    out.put(preferences);
    out.put(",\"progress\":");
    out.put(progress);
    out.put(",\"version\":");
    out.put(std::to_string(outline.version));
    out.put("}");
}

// Sizes the document first so an oversized one is refused before anything is written.
std::uint64_t writeChecked(const FullLearningBackup& outline, const std::vector<std::string>& paths,
                           const std::vector<std::uint64_t>& sizes, const FullLearningBackup::Sink& sink,
                           const DataWriter& writeData) {
    // Without a sink the same code that writes the document measures it, so the two cannot drift
    // apart in layout.
    DocumentOutput counter(nullptr);
    writeDocument(counter, outline, paths, [&](std::size_t index, DocumentOutput& out) {
        out.skip(base64Length(sizes[index]));
        // Only the length matters in this pass: a SHA-256 digest in hexadecimal always has 64
        // characters.
        return std::string(64, '0');
    });
    if (counter.written() > FullLearningBackup::maximumEncodedBytes)
        throw FullLearningBackupError::tooLarge();
    // The count above holds for this pass only if `writeData` puts out exactly the Base64 length
    // of the size given for each index.
    DocumentOutput out(&sink);
    writeDocument(out, outline, paths, writeData);
    return out.written();
}

// Reads a file a piece at a time into the document, hashing as it goes. The file must still
// hold exactly the bytes it held when the folders were walked.
std::string streamFile(const FoundFile& file, DocumentOutput& out) {
    Files::OpenFile opened = Files::openFile(file.location);
    ContentHash::Hasher hasher;
    std::string pending;
    opened.readExactly(file.size, [&](const std::uint8_t* data, std::size_t size) {
        const std::string_view piece(reinterpret_cast<const char*>(data), size);
        hasher.update(piece);
        pending.append(piece);
        if (pending.size() >= base64Piece) {
            // Only whole groups of three leave the buffer, so no padding lands in mid-text. With
            // 786434 bytes pending, 786432 are written and 2 wait for the next piece.
            const std::size_t whole = pending.size() / 3 * 3;
            putBase64(out, std::string_view(pending).substr(0, whole));
            pending.erase(0, whole);
        }
    });
    // What is left is shorter than one piece and may end in padding; for an empty file nothing is
    // written.
    putBase64(out, pending);
    return ContentHash::hex(hasher.finish());
}

} // namespace

// The digest is computed in its own statement, before `data` is moved into the result; hashing
// after the move would not see the file's bytes.
FullBackupFile FullBackupFile::make(std::string path, Bytes data) {
    std::string digest = ContentHash::sha256Hex(textOf(data));
    return {std::move(path), std::move(digest), std::move(data)};
}

// The digest is taken as the document states it. It is compared with the data only in validate().
FullBackupFile JsonCodec<FullBackupFile>::read(const JsonValue& v) {
    return {v.required<std::string>("path"), v.required<std::string>("sha256"), v.required<Bytes>("data")};
}

JsonNode JsonCodec<FullBackupFile>::write(const FullBackupFile& file) {
    return JsonNode::object().set("path", file.path).set("sha256", file.sha256).set("data", file.data);
}

// Checks nothing. build() validates the result afterwards, and writeBuilt() uses it with no files,
// as an outline for the document's other values.
FullLearningBackup FullLearningBackup::make(LearningBackup progress, std::vector<FullBackupFile> files,
                                            PreferenceTexts preferences, Instant createdAt) {
    FullLearningBackup backup;
    backup.createdAt = createdAt;
    backup.progress = std::move(progress);
    backup.files = std::move(files);
    backup.preferences = std::move(preferences);
    return backup;
}

// Holds every file's bytes in memory at once; writeBuilt() makes the same backup without doing so.
FullLearningBackup FullLearningBackup::build(const fs::path& root, LearningBackup progress,
                                             PreferenceTexts preferences, Instant createdAt) {
    std::vector<FullBackupFile> files;
    for (const FoundFile& found : contentFiles(root)) {
        Files::OpenFile opened = Files::openFile(found.location);
        files.push_back(FullBackupFile::make(found.path, opened.readExactly(found.size)));
    }
    FullLearningBackup backup =
        make(std::move(progress), std::move(files), std::move(preferences), createdAt);
    // The limit on the total and the path rules are judged only now, after all files are loaded.
    // Each file is also hashed a second time here.
    backup.validate();
    return backup;
}

// Keeps only paths and sizes in memory and reads each file when its turn in the document comes.
std::uint64_t FullLearningBackup::writeBuilt(const fs::path& root, const LearningBackup& progress,
                                             const PreferenceTexts& preferences, Instant createdAt,
                                             const Sink& write) {
    const std::vector<FoundFile> found = contentFiles(root);
    FullLearningBackup outline = make(progress, {}, preferences, createdAt);
    // `paths`, `sizes` and `found` share one index, which is also the index handed to the data
    // writer, so none may be filtered or reordered alone.
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const FoundFile& file : found) {
        paths.push_back(file.path);
        sizes.push_back(file.size);
        total += file.size;
    }
    // The same rules as validate(); the digests are made from the bytes as they are written.
    checkOutline(outline, found.size(), total);
    std::unordered_set<std::string> seen;
    for (const std::string& path : paths)
        checkPath(path, seen);
    checkPreferences(outline.preferences);
    // Every rule and the size check come before the first call to `write`. A file that fails to
    // open or read later throws when part of the document is already out, so the caller must
    // discard what it received.
    return writeChecked(outline, paths, sizes, write, [&](std::size_t index, DocumentOutput& out) {
        return streamFile(found[index], out);
    });
}

// The first broken rule decides the error: outline first, then each file's path and digest in list
// order, then preferences.
void FullLearningBackup::validate() const {
    checkOutline(*this, files.size(), totalBytes());
    std::unordered_set<std::string> seen;
    seen.reserve(files.size());
    for (const FullBackupFile& file : files) {
        checkPath(file.path, seen);
        // The digests are compared as text, character for character.
        if (ContentHash::sha256Hex(textOf(file.data)) != file.sha256)
            throw FullLearningBackupError::alteredFile(file.path);
    }
    checkPreferences(preferences);
}

// Validating first means an altered file or a bad path is reported before any text is produced.
std::string FullLearningBackup::encodedData() const {
    validate();
    std::vector<std::string> paths;
    std::vector<std::uint64_t> sizes;
    for (const FullBackupFile& file : files) {
        paths.push_back(file.path);
        sizes.push_back(file.data.size());
    }
    std::string bytes;
    bool sized = false;
    writeChecked(
        *this, paths, sizes,
        [&](std::string_view piece) {
            if (!sized) {
                // The first piece arrives after the size check; one allocation holds it all.
                std::uint64_t total = 0;
                for (std::uint64_t size : sizes)
                    total += base64Length(size);
                // The extra mebibyte is room for everything that is not Base64. It is only a
                // reservation: a document with more around its files still grows the string as
                // usual.
                bytes.reserve(static_cast<std::size_t>(total) + (1 << 20));
                sized = true;
            }
            bytes.append(piece);
        },
        [&](std::size_t index, DocumentOutput& out) {
            putBase64(out, textOf(files[index].data));
            // The stored digest can be written without hashing again, because validate() has just
            // matched it to the data.
            return files[index].sha256;
        });
    return bytes;
}

namespace {

// Picks out the "data" member of any entry in "files"; the middle component, which names the
// entry, is not looked at.
bool isFileData(const std::vector<std::string>& path) {
    return path.size() == 3 && path[0] == "files" && path[2] == "data";
}

// The backup in a parsed document; file data already decoded into binary values is moved out.
FullLearningBackup backupOf(nlohmann::json& document) {
    const JsonValue top(document, "");
    top.expectObject();
    FullLearningBackup backup;
    backup.format = top.required<std::string>("format");
    backup.version = top.required<std::int64_t>("version");
    backup.createdAt = top.required<Instant>("createdAt");
    backup.progress = top.required<LearningBackup>("progress");
    const JsonValue list = top.requiredMember("files");
    const std::size_t count = list.size();
    backup.files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const JsonValue entry = list.element(i);
        FullBackupFile file{entry.required<std::string>("path"), entry.required<std::string>("sha256"), {}};
        // Data is binary when a reader has already decoded it, and otherwise goes through the
        // ordinary conversion. The cast reaches the byte vector inside the binary value, so the
        // move takes over its storage without a copy. It leaves the document's value emptied, so
        // an entry can be taken only once.
        if (entry.requiredMember("data").raw().is_binary())
            file.data = std::move(static_cast<Bytes&>(document["files"][i]["data"].get_binary()));
        else
            file.data = entry.required<Bytes>("data");
        backup.files.push_back(std::move(file));
    }
    backup.preferences = top.required<PreferenceTexts>("preferences");
    // Frees what remains of the parsed document before validation hashes the files. It has to
    // follow the last value read through `top`.
    document = nlohmann::json();
    backup.validate();
    return backup;
}

} // namespace

FullLearningBackup FullLearningBackup::decode(std::string_view bytes) {
    if (bytes.size() > maximumEncodedBytes)
        throw FullLearningBackupError::tooLarge();
    // An empty result is no verdict on the document: it may be valid but shaped differently, or
    // broken. The general parser below decides which.
    if (std::optional<nlohmann::json> document = FullBackupReader::read(bytes))
        return backupOf(*document);
    // File contents become bytes while they are parsed, so the Base64 text is never kept.
    nlohmann::json document = parseJsonWithBinary(bytes, {}, isFileData);
    return backupOf(document);
}

FullLearningBackup FullLearningBackup::decodeFile(const fs::path& path) {
    Files::OpenFile file = Files::openFile(path);
    if (file.size() > maximumEncodedBytes)
        throw FullLearningBackupError::tooLarge();
    // The limit is passed on as well, since the file may grow after its size was checked above.
    if (std::optional<nlohmann::json> document = FullBackupReader::read(file, maximumEncodedBytes))
        return backupOf(*document);
    // The general parser needs the document whole: read it again from the start.
    if (::lseek(file.descriptor(), 0, SEEK_SET) != 0)
        throw FileError(FileError::Case::failed, path, "The file \"" + path.string() + "\" could not be read.",
                        errno);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file.size()));
    // Reading may go one byte past the limit on purpose. A file that has grown too large then
    // reaches decode() oversized and is refused as such, instead of being cut at the limit and
    // looking like malformed JSON.
    file.readUpTo(maximumEncodedBytes + 1, [&](const std::uint8_t* data, std::size_t size) {
        bytes.append(reinterpret_cast<const char*>(data), size);
    });
    return decode(bytes);
}

// Sums the decoded sizes; the Base64 text in the document is about a third longer.
std::uint64_t FullLearningBackup::totalBytes() const {
    std::uint64_t total = 0;
    for (const FullBackupFile& file : files)
        total += file.data.size();
    return total;
}

std::size_t FullLearningBackup::packFileCount() const {
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [](const FullBackupFile& file) {
        // The slash belongs to the test, so a name that merely begins with "Packs" does not count.
        return file.path.starts_with("Packs/");
    }));
}

std::size_t FullLearningBackup::importedMIDIFileCount() const {
    return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [](const FullBackupFile& file) {
        return file.path.starts_with("ImportedMIDI/");
    }));
}

namespace BackupPreferenceValues {

std::optional<double> validatedNumber(std::string_view text, std::string_view key) {
    // strtod skips leading white space, so it has to be refused beforehand. Empty text needs its
    // own test too: it would parse as 0 with the end pointer where expected, and 0 is a valid
    // gain.
    if (text.empty() || text.front() == '\0' || text.find_first_of(" \t\n\v\f\r") == 0)
        return std::nullopt;
    // A fixed "C" locale keeps the decimal separator a point whatever locale the program runs in.
    // It is created on first use and kept for later calls.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(text);
    char* end = nullptr;
    const double value = ::strtod_l(copy.c_str(), &end, cLocale);
    // An embedded NUL stops the parse early and so fails this too.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value))
        return std::nullopt;
    // Both bounds are included here and for the gains below: 2 and 6 pass, 6.1 does not.
    if (key == "noteLookaheadSeconds")
        return value >= 2 && value <= 6 ? std::optional(value) : std::nullopt;
    if (key == "metronomeGain" || key == "accompanimentGain" || key == "previewGuideGain")
        return value >= 0 && value <= 1 ? std::optional(value) : std::nullopt;
    // A key without a range above gives nothing even when its text is a proper number, so a new
    // numeric preference needs its range added here.
    return std::nullopt;
}

} // namespace BackupPreferenceValues

} // namespace tonemoor
