#pragma once

// The records of the audio song library: an imported recording, the notes transcribed from a
// passage of it, and the checks every stored transcription must pass.

#include "core/base/Base64.h"
#include "core/base/EnumTable.h"
#include "core/base/Error.h"
#include "core/base/Instant.h"
#include "core/base/Json.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

class AudioLibraryError : public Error {
public:
    enum class Case { invalidData, tooLarge, noNotes, changedSource, overlappingNotes };

    explicit AudioLibraryError(Case c);

    Case errorCase() const { return case_; }
    bool operator==(const AudioLibraryError& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// One detected note; times in seconds from the start of the transcribed passage.
struct TranscribedNote {
    Uuid id;
    std::int64_t pitch = 0;
    double start = 0;
    double end = 0;
    double strength = 0; // 0 to 1; the velocity of the exported note

    bool operator==(const TranscribedNote&) const = default;

    // "C4" for pitch 60, "C♯4" for 61.
    std::string noteName() const;
};

enum class AudioPart { instrument, vocals, bass };
template <> inline constexpr EnumTable<AudioPart, 3> enumTable<AudioPart>{{{"instrument", "vocals", "bass"}}};

std::string_view title(AudioPart part);
std::string_view guidance(AudioPart part);

// One imported recording, stored as "source.json" in the folder named by its digest.
struct AudioSource {
    std::string id;            // SHA-256 of the recording's bytes, 64 lowercase hexadecimal digits
    std::string name;          // at most 240 characters
    std::string fileExtension; // "mp3", "wav" or "m4a"
    double duration = 0;       // seconds, above 0 and at most 600
    Instant importedAt;

    bool operator==(const AudioSource&) const = default;
};

// One transcription of one passage of a recording.
struct AudioTranscriptionRevision {
    // The models whose results the application stores: pitch detection and source separation.
    static constexpr std::string_view detectorIdentifier = "tonemoor.detector/3f2a9c1e/monophonic";
    static constexpr std::string_view separatorIdentifier = "tonemoor.sep-cpu-f32/5b7d0e42";
    static constexpr std::size_t noteLimit = 20'000;

    Uuid id;
    std::string sourceID;
    Instant createdAt;
    AudioPart part = AudioPart::instrument;
    double excerptStart = 0;
    double excerptDuration = 0; // at most 90 seconds
    std::string detector;
    std::optional<std::string> separator; // absent for a single instrument
    double sensitivity = 0;
    std::int64_t minimumPitch = 0;
    std::int64_t maximumPitch = 0;
    std::vector<TranscribedNote> rawNotes; // as first transcribed
    std::vector<TranscribedNote> notes;    // as corrected; these are exported
    std::optional<double> reviewedBPM;
    std::optional<std::string> midiID; // the imported MIDI file made from this revision

    bool operator==(const AudioTranscriptionRevision&) const = default;

    // A new revision of freshly transcribed notes, not yet reviewed or exported.
    static AudioTranscriptionRevision make(std::string sourceID, AudioPart part,
                                           std::vector<TranscribedNote> notes, double excerptStart,
                                           double excerptDuration, double sensitivity,
                                           std::int64_t minimumPitch, std::int64_t maximumPitch,
                                           Instant createdAt = Instant::now());

    // Throws AudioLibraryError invalidData, or overlappingNotes when two notes of one key
    // sound together.
    void validate() const;

    // The notes as a format 0 Standard MIDI File at 480 ticks per quarter note. Throws the
    // validation's errors, or noNotes.
    Bytes midiFileData() const;
};

template <> struct JsonCodec<TranscribedNote> {
    static TranscribedNote read(const JsonValue& v);
    static JsonNode write(const TranscribedNote& value);
};
template <> struct JsonCodec<AudioSource> {
    static AudioSource read(const JsonValue& v);
    static JsonNode write(const AudioSource& value);
};
template <> struct JsonCodec<AudioTranscriptionRevision> {
    static AudioTranscriptionRevision read(const JsonValue& v);
    static JsonNode write(const AudioTranscriptionRevision& value);
};

} // namespace tonemoor
