#pragma once

// Renders the playback plans to float PCM: sine clicks, sine-plus-octave notes and the
// recorded backing media, mixed at the learner's levels. Always at the written tempo.

#include "core/base/Error.h"
#include "core/engine/playback/MetronomePlan.h"
#include "core/media/AudioFile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tonemoor {

class MacAudioMix {
public:
    // No value unless every level is finite and within 0 to 1.
    static std::optional<MacAudioMix> make(double metronome, double accompaniment, double previewGuide);
    static const MacAudioMix& standard(); // every level 1

    double metronome() const { return metronome_; }
    double accompaniment() const { return accompaniment_; } // backing notes and media
    double previewGuide() const { return previewGuide_; }

    bool operator==(const MacAudioMix&) const = default;

private:
    MacAudioMix(double metronome, double accompaniment, double previewGuide)
        : metronome_(metronome), accompaniment_(accompaniment), previewGuide_(previewGuide) {}

    double metronome_;
    double accompaniment_;
    double previewGuide_;
};

// Thrown when a render's stop token was set.
class RenderCancelledError : public Error {
public:
    RenderCancelledError() : Error("The playback render was cancelled.") {}
};

using AudioMediaMap = std::map<std::string, std::filesystem::path>; // asset ID to its audio file

namespace MacAudioRenderer {

// A chunk holds at most this many samples over all channels (256 MiB of floats); longer
// playbacks are rendered to a file chunk by chunk.
inline constexpr std::int64_t maximumChunkSamples = std::int64_t{1} << 26;
inline constexpr double fileChunkSeconds = 2;

// The playback from `chunkStartSeconds` for `chunkLengthSeconds` (the whole
// `totalDurationSeconds` when none is given), in the format's channels. No value for a
// length or format that cannot be rendered, or for a cue whose media is missing, too short
// or unreadable in the way needed. Throws RenderCancelledError, and AudioFileError when a
// media file cannot be opened or read.
std::optional<AudioBuffer> renderChunk(const std::vector<MetronomeClick>& clicks,
                                       const std::vector<SynthBackingNote>& notes,
                                       const std::vector<ScheduledAudioCue>& cues, const AudioMediaMap& media,
                                       const AudioFormat& format, std::optional<double> chunkLengthSeconds,
                                       double totalDurationSeconds, const MacAudioMix& mix,
                                       double chunkStartSeconds, std::stop_token stop = {});

// Where rendered playbacks are written: $TMPDIR, else /tmp.
std::filesystem::path temporaryFolder();

// Renders the whole playback into a new "a50-playback-<UUID>.caf" in the temporary folder
// ($TMPDIR, else /tmp) and returns its path; the file is then the caller's. A failed or
// cancelled render leaves no file. Throws RenderCancelledError and AudioFileError
// (`fileWriteUnknown` when a chunk cannot be rendered).
std::filesystem::path renderFile(const std::vector<MetronomeClick>& clicks,
                                 const std::vector<SynthBackingNote>& notes,
                                 const std::vector<ScheduledAudioCue>& cues, const AudioMediaMap& media,
                                 const AudioFormat& format, double totalDurationSeconds,
                                 const MacAudioMix& mix, std::stop_token stop = {});

} // namespace MacAudioRenderer

} // namespace tonemoor
