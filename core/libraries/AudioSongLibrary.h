#pragma once

// The learner's recordings and the transcriptions made from them, each recording in a folder
// named by the SHA-256 of its bytes. A recording appears by the rename of a complete staging
// folder, so a reader sees either no folder or one with both files.

#include "core/base/Base64.h"
#include "core/base/Instant.h"
#include "core/libraries/AudioTranscriptionRevision.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tonemoor {

class AudioSongLibrary {
public:
    static constexpr std::uint64_t recordingByteLimit = 200'000'000;
    // A recording's "source.json" is read only below this size, so none is written at it.
    static constexpr std::uint64_t sourceRecordByteLimit = 65'536;
    static constexpr double durationLimitSeconds = 600;

    // The library lives in "AudioSources" inside `base`. `now` dates new recordings; the
    // system's wall clock when empty. Touches no files.
    explicit AudioSongLibrary(const std::filesystem::path& base, std::function<Instant()> now = {});

    const std::filesystem::path& root() const { return root_; }

    // Stores a recording whose duration the caller measured. Equal bytes imported again
    // return the stored record after checking the stored copy. A name that is not UTF-8, or
    // whose record would not fit its read limit, is refused (invalidData) unwritten.
    AudioSource importSource(std::span<const std::uint8_t> data, const std::string& name,
                             const std::string& fileExtension, double duration) const;
    // With `verify`, the recording's bytes are hashed again.
    AudioSource loadSource(const std::string& id, bool verify) const;
    // Newest import first. Any entry that is not a valid recording fails the listing.
    std::vector<AudioSource> listSources() const;
    std::filesystem::path sourceFileURL(const AudioSource& source) const;

    // Newest first.
    std::vector<AudioTranscriptionRevision> revisions(const std::string& sourceID) const;
    // Writes or replaces the revision's file.
    void saveRevision(const AudioTranscriptionRevision& revision) const;
    // The newest revision, in the newest recording, made into the given imported MIDI file.
    std::optional<AudioTranscriptionRevision> revisionForMIDI(const std::string& midiID) const;
    // Every recording re-hashed and every revision read and checked; the first fault is thrown.
    void verifyAll() const;

private:
    std::filesystem::path root_;
    std::function<Instant()> now_;
};

} // namespace tonemoor
