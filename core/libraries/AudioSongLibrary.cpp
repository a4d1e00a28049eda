/*
 * Keeps recordings on disk under their content hash, with the transcriptions of each in a
 * subfolder beside its audio. An import is checked, hashed and built in a hidden staging folder,
 * then moved into place. Reads go through loadSource(), which checks the id and the record and, on
 * request, the audio bytes. Listings, revision lookups and the full check build on it, so one bad
 * record makes them throw. The object holds just the root path and a clock; the rest of its state
 * is the folder tree.
 */
#include "core/libraries/AudioSongLibrary.h"

#include "core/base/ContentHash.h"
#include "core/base/Files.h"
#include "core/base/Text.h"
#include "core/base/Uuid.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace tonemoor {

namespace fs = std::filesystem;

namespace {

// Counted in graphemes, not bytes, so a name cut to this length can still take many bytes;
// importSource() therefore also checks the size of the encoded record.
constexpr std::int64_t nameLimit = 240;
// In seconds. For a 60-second recording, a passage ending at 60.005 is accepted and one ending at
// 60.02 is refused.
constexpr double excerptEndTolerance = 0.01;

[[noreturn]] void fail(AudioLibraryError::Case c) {
    throw AudioLibraryError(c);
}

bool isKnownExtension(std::string_view extension) {
    return extension == "mp3" || extension == "wav" || extension == "m4a";
}

std::string lowerCased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Ids become folder names, so this check has to come before a path is built from one: 64
// hexadecimal digits leave no room for a separator or a dot.
bool isDigestOfEitherCase(std::string_view id) {
    return id.size() == 64 && std::ranges::all_of(id, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The names in a folder that are not hidden; none when the folder does not exist.
std::vector<std::string> visibleNames(const fs::path& folder) {
    if (!Files::exists(folder))
        return {};
    std::vector<std::string> names = Files::names(folder);
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    return names;
}

Bytes readWhole(const fs::path& path) {
    return Files::readCapped(path, UINT64_MAX);
}

std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The digest of a stored recording, streamed; no value when it holds more bytes than a
// recording may, which no imported recording does.
std::optional<std::string> recordingDigest(const fs::path& path) {
    constexpr std::uint64_t limit = AudioSongLibrary::recordingByteLimit;
    Files::OpenFile file = Files::openFile(path);
    if (file.size() > limit)
        return std::nullopt;
    ContentHash::Hasher hasher;
    // Asks for one byte more than the limit, so a file that grew after its size was taken shows up
    // as too long instead of being hashed in part.
    const std::uint64_t read = file.readUpTo(limit + 1, [&](const std::uint8_t* data, std::size_t size) {
        hasher.update(std::string_view(reinterpret_cast<const char*>(data), size));
    });
    if (read > limit)
        return std::nullopt;
    return ContentHash::hex(hasher.finish());
}

} // namespace

AudioSongLibrary::AudioSongLibrary(const fs::path& base, std::function<Instant()> now)
    : root_(base / "AudioSources"), now_(std::move(now)) {
    // importSource() calls the clock without testing it, so an empty function must be replaced
    // here.
    if (!now_)
        now_ = &Instant::now;
}

fs::path AudioSongLibrary::sourceFileURL(const AudioSource& source) const {
    return root_ / source.id / ("source." + source.fileExtension);
}

AudioSource AudioSongLibrary::importSource(std::span<const std::uint8_t> data, const std::string& name,
                                           const std::string& fileExtension, double duration) const {
    // A duration that is not a number fails this test too.
    if (data.size() > recordingByteLimit || !(duration <= durationLimitSeconds))
        fail(AudioLibraryError::Case::tooLarge);
    // Positive infinity and NaN were already refused as too large; this catches zero, negative
    // values and negative infinity.
    if (data.empty() || !std::isfinite(duration) || duration <= 0)
        fail(AudioLibraryError::Case::invalidData);
    // Lowered before the check and before storage, so "MP3" is accepted and the audio lands in
    // "source.mp3", the path sourceFileURL() later rebuilds from the record.
    const std::string extension = lowerCased(fileExtension);
    if (!isKnownExtension(extension))
        fail(AudioLibraryError::Case::invalidData);
    // One record the reader refuses would stop every listing of the library.
    if (!Text::isValidUTF8(name))
        fail(AudioLibraryError::Case::invalidData);
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string id = ContentHash::sha256Hex(bytes);
    const fs::path destination = root_ / id;
    // The stored record wins here: the name, extension and duration passed in are dropped. The
    // verifying load throws changedSource if the stored audio no longer matches its hash.
    if (Files::exists(destination))
        return loadSource(id, true);

    const AudioSource source{id, std::string(Text::graphemePrefix(name, nameLimit)), extension, duration,
                             now_()};
    const std::string record = encodeJson(source);
    if (record.size() >= sourceRecordByteLimit)
        fail(AudioLibraryError::Case::invalidData);
    Files::makeFolders(root_);
    // Staging sits inside the root so that the final move is a rename within one folder. The
    // leading dot hides it from visibleNames(), and the fresh UUID keeps two imports from sharing
    // a folder.
    const fs::path staging = root_ / (".import-" + Uuid::generate().text());
    Files::makeFolders(staging);
    const auto removeStaging = [&] {
        // A failed cleanup must not replace the error being rethrown, nor turn a finished import
        // into a failure.
        try {
            Files::removeTree(staging);
        } catch (const FileError&) {
            // A hidden leftover is ignored by every reader.
        }
    };
    try {
        Files::writeAtomically(staging / ("source." + extension), bytes);
        Files::writeAtomically(staging / "source.json", record);
        Files::moveWithoutReplacing(staging, destination);
    } catch (...) {
        removeStaging();
        throw;
    }
    removeStaging();
    return source;
}

AudioSource AudioSongLibrary::loadSource(const std::string& id, bool verify) const {
    if (!isDigestOfEitherCase(id))
        fail(AudioLibraryError::Case::invalidData);
    const AudioSource source = decodeJson<AudioSource>(
        asText(Files::readCapped(root_ / id / "source.json", sourceRecordByteLimit - 1)));
    // The id comparison is exact, case included. Where the file system ignores case, an uppercase
    // id may find the folder but still fails against a record holding lowercase digits.
    if (source.id != id || !isKnownExtension(source.fileExtension) || !std::isfinite(source.duration) ||
        source.duration <= 0 || source.duration > durationLimitSeconds)
        fail(AudioLibraryError::Case::invalidData);
    if (!verify)
        return source;
    const std::optional<std::string> digest = recordingDigest(sourceFileURL(source));
    if (!digest || *digest != id)
        fail(AudioLibraryError::Case::changedSource);
    return source;
}

std::vector<AudioSource> AudioSongLibrary::listSources() const {
    std::vector<AudioSource> sources;
    // Loaded without verification, so listing reads the small records and does not hash the audio.
    for (const std::string& name : visibleNames(root_))
        sources.push_back(loadSource(name, false));
    std::ranges::stable_sort(sources, std::ranges::greater{}, &AudioSource::importedAt);
    return sources;
}

std::vector<AudioTranscriptionRevision> AudioSongLibrary::revisions(const std::string& sourceID) const {
    (void)loadSource(sourceID, false);
    // The load above has already vetted the id used in this path. A recording without this folder
    // simply has no revisions.
    const fs::path folder = root_ / sourceID / "Revisions";
    std::vector<AudioTranscriptionRevision> result;
    for (const std::string& name : visibleNames(folder)) {
        AudioTranscriptionRevision revision =
            decodeJson<AudioTranscriptionRevision>(asText(readWhole(folder / name)));
        revision.validate();
        // A revision file copied into another recording's folder fails the whole call instead of
        // being skipped.
        if (revision.sourceID != sourceID)
            fail(AudioLibraryError::Case::invalidData);
        result.push_back(std::move(revision));
    }
    std::ranges::stable_sort(result, std::ranges::greater{}, &AudioTranscriptionRevision::createdAt);
    return result;
}

void AudioSongLibrary::saveRevision(const AudioTranscriptionRevision& revision) const {
    revision.validate();
    const AudioSource source = loadSource(revision.sourceID, false);
    // validate() knows nothing of the recording's length, so the end of the passage is checked
    // here, on saving; revisions() does not repeat this test.
    if (revision.excerptStart + revision.excerptDuration > source.duration + excerptEndTolerance)
        fail(AudioLibraryError::Case::invalidData);
    const fs::path folder = root_ / revision.sourceID / "Revisions";
    Files::makeFolders(folder);
    Files::writeAtomically(folder / (revision.id.text() + ".json"), encodeJson(revision));
}

std::optional<AudioTranscriptionRevision> AudioSongLibrary::revisionForMIDI(const std::string& midiID) const {
    // Both lists come newest first, so the first match is the answer. A revision without a MIDI id
    // never equals the text sought.
    for (const AudioSource& source : listSources())
        for (AudioTranscriptionRevision& revision : revisions(source.id))
            if (revision.midiID == midiID)
                return std::move(revision);
    return std::nullopt;
}

void AudioSongLibrary::verifyAll() const {
    // The listing reads every record before the first hash is taken, so a malformed record is
    // reported ahead of changed audio.
    for (const AudioSource& source : listSources()) {
        (void)loadSource(source.id, true);
        (void)revisions(source.id);
    }
}

} // namespace tonemoor
