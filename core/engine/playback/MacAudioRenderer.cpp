/*
 * Mixes clicks, synthesised notes and recorded cues into float buffers, one time window at a time.
 * The internal render turns a window into a buffer, adding clicks first, then notes, then cues,
 * and gives no buffer at all if one part fails. renderChunk calls it once; renderFile calls it for
 * consecutive windows and writes each to disk before the next. Clicks and notes are computed from
 * their own start frame, not the window's, so a sound cut by a window edge carries on in the next
 * one.
 */
#include "core/engine/playback/MacAudioRenderer.h"

#include "core/base/Uuid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <unistd.h>

namespace tonemoor {

namespace {

constexpr double clickSeconds = 0.055;
constexpr float clipLevel = 0.8f;
constexpr double twoPi = 2 * std::numbers::pi;

// Frame positions come from caller-supplied seconds: anything not finite or far beyond any
// real file gives no frame instead of an undefined conversion. Callers round first
// (std::round gives the nearest with halves away from zero).
constexpr double frameLimit = 4.6e18; // below 2^62, so sums of two stay in range

std::optional<std::int64_t> wholeFrames(double rounded) {
    if (!std::isfinite(rounded) || std::abs(rounded) >= frameLimit)
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<std::int64_t> nearestFrame(double value) {
    return wholeFrames(std::round(value));
}

// Clips the running sum after every addition, so the order of sounds matters: 0.7 plus 0.3 is held
// at 0.8, and adding -0.3 then gives 0.5, not 0.7.
void addClipped(float& sample, double value) {
    sample = std::clamp(static_cast<float>(sample + value), -clipLevel, clipLevel);
}

// Opens the media of an asset; renderFile keeps each file open for the whole render.
class MediaSource {
public:
    // Only a reference to the map is kept, so the map must outlive this object.
    MediaSource(const AudioMediaMap& media, bool keepOpen) : media_(media), keepOpen_(keepOpen) {}

    // No reader when the map holds no file for the asset; opening errors are thrown.
    AudioFileReader* reader(const std::string& assetID) {
        const auto found = media_.find(assetID);
        if (found == media_.end())
            return nullptr;
        if (keepOpen_) {
            // The slot is made before the file is opened. If opening throws, it stays empty and a
            // later request for the asset tries again.
            auto& slot = open_[assetID];
            if (!slot)
                slot = AudioFileReader::open(found->second);
            return slot.get();
        }
        // Replaces the previous reader, so a pointer handed out earlier without keepOpen is dead
        // after this call.
        last_ = AudioFileReader::open(found->second);
        return last_.get();
    }

private:
    const AudioMediaMap& media_;
    bool keepOpen_;
    std::map<std::string, std::unique_ptr<AudioFileReader>> open_;
    std::unique_ptr<AudioFileReader> last_;
};

// `start` is the click's first frame counted from the buffer's start, and is negative when the
// click began in an earlier window.
void addClick(AudioBuffer& buffer, const MetronomeClick& click, double sampleRate, std::int64_t start,
              std::int64_t clickFrames, const MacAudioMix& mix) {
    const double frequency = click.accented ? 1150 : 820;
    const double amplitude = mix.metronome() * (click.accented ? 0.2 : 0.13);
    // k counts frames from the click's own start. At 48000 Hz a click at 1.99 s has start -480 in
    // a window from 2 s, so drawing resumes at k = 480, just after the 480 frames the window
    // before it drew.
    const std::int64_t first = std::max<std::int64_t>(0, -start);
    const std::int64_t end = std::min(buffer.frameLength() - start, clickFrames);
    for (std::int64_t k = first; k < end; ++k) {
        const double t = static_cast<double>(k) / sampleRate;
        // The decay reaches exp(-4.125), about 1.6% of the starting level, by the end of the 0.055
        // seconds, so the cut-off is quiet.
        const float value =
            static_cast<float>(std::sin(twoPi * frequency * t) * (amplitude * std::exp(-75 * t)));
        for (std::int64_t c = 0; c < buffer.channelCount(); ++c)
            buffer.channel(c)[start + k] += value;
    }
}

void addNote(AudioBuffer& buffer, const SynthBackingNote& note, double sampleRate, std::int64_t start,
             std::int64_t noteFrames, const MacAudioMix& mix) {
    // Equal temperament around pitch 69 at 440 Hz: pitch 81 gives 880 Hz, pitch 60 about 261.6 Hz.
    const double frequency = 440 * std::pow(2.0, (static_cast<double>(note.pitch) - 69) / 12);
    const double amplitude = note.isPreview ? mix.previewGuide() * 0.065 : mix.accompaniment() * 0.013;
    const std::int64_t first = std::max<std::int64_t>(0, -start);
    const std::int64_t end = std::min(buffer.frameLength() - start, noteFrames);
    for (std::int64_t k = first; k < end; ++k) {
        const double t = static_cast<double>(k) / sampleRate;
        // Measured to the end of the whole note, not of the window, so a window edge never starts
        // the fade-out.
        const double secondsLeft = static_cast<double>(noteFrames - k) / sampleRate;
        const double waveform = std::sin(twoPi * frequency * t) + 0.25 * std::sin(2 * twoPi * frequency * t);
        const double attack = t / 0.015;
        const double release = secondsLeft / 0.06;
        // A 15 ms linear rise and a 60 ms linear fall; the lower one wins. A note too short for
        // both never reaches full level: one of 0.03 s peaks at 0.4, 6 ms in.
        const double envelope = attack < 1 ? std::min(release, attack) : std::min(release, 1.0);
        const double value = waveform * amplitude * envelope;
        for (std::int64_t c = 0; c < buffer.channelCount(); ++c)
            addClipped(buffer.channel(c)[start + k], value);
    }
}

// False when the cue cannot be drawn from its media as asked.
bool addCue(AudioBuffer& buffer, const ScheduledAudioCue& cue, double chunkStart, double chunkEnd,
            double sampleRate, MediaSource& media, const MacAudioMix& mix) {
    const double cueEnd = cue.startSeconds + cue.durationSeconds;
    const double overlapStart = std::max(cue.startSeconds, chunkStart);
    const double overlapEnd = std::min(cueEnd, chunkEnd);
    // A cue outside the window counts as success and its media is not even opened, so a missing
    // file shows up only in a window the cue overlaps.
    if (!(overlapStart < overlapEnd))
        return true;
    AudioFileReader* reader = media.reader(cue.assetID);
    if (!reader)
        return false;
    const double sourceRate = reader->sampleRate();
    const double span = overlapEnd - overlapStart;
    // For a cue starting at 1 s with source offset 3 s, a window from 2 s begins reading at 3 + 2
    // - 1 = 4 s into the media.
    const auto sourceStart =
        nearestFrame((cue.sourceOffsetSeconds + overlapStart - cue.startSeconds) * sourceRate);
    const auto readFrames = wholeFrames(std::ceil(span * sourceRate));
    const auto destinationStart = nearestFrame((overlapStart - chunkStart) * sampleRate);
    const auto destinationFrames = nearestFrame(span * sampleRate);
    if (!sourceStart || !readFrames || !destinationStart || !destinationFrames)
        return false;
    // Two spare frames give the interpolation a right-hand neighbour at the end of the span.
    const std::int64_t framesToRead = *readFrames + 2;
    // The read buffer is bounded like a chunk, whatever sample rate the file claims.
    if (framesToRead > MacAudioRenderer::maximumChunkSamples / reader->channelCount())
        return false;
    // The 2 on the file's side cancels the spare frames, so a cue may run right up to the last
    // frame of its media.
    if (!(sourceRate > 0) || !(sampleRate > 0) || *sourceStart < 0 || *destinationStart < 0 ||
        reader->lengthFrames() + 2 < *sourceStart + framesToRead ||
        *destinationStart + *destinationFrames > buffer.frameLength())
        return false;

    const AudioBuffer source = reader->read(*sourceStart, framesToRead);
    const std::int64_t framesRead = source.frameLength();
    if (framesRead < 2)
        return false;
    const double level = mix.accompaniment() * cue.gain;
    const std::int64_t lastSourceChannel = source.channelCount() - 1;
    for (std::int64_t j = 0; j < *destinationFrames; ++j) {
        // Worked out afresh from j, so no rounding error builds up. From 44100 to 48000 Hz, j =
        // 100 falls at 91.875: frame 91 weighs 0.125 and frame 92 weighs 0.875.
        const double position = sourceRate * static_cast<double>(j) / sampleRate;
        const auto i = static_cast<std::int64_t>(position);
        // By now part of the cue may already be mixed in; render discards the whole buffer on
        // false.
        if (i >= framesRead)
            return false;
        // On the last frame read there is no neighbour, so that frame is blended with itself.
        const std::int64_t i2 = std::min(framesRead - 1, i + 1);
        const double w = position - static_cast<double>(i);
        for (std::int64_t c = 0; c < buffer.channelCount(); ++c) {
            // Output channels beyond the source's repeat its last one, so mono media plays on both
            // sides of a stereo buffer.
            const float* in = source.channel(std::min(c, lastSourceChannel));
            addClipped(buffer.channel(c)[*destinationStart + j], (in[i] * (1 - w) + in[i2] * w) * level);
        }
    }
    return true;
}

std::optional<AudioBuffer> render(const std::vector<MetronomeClick>& clicks,
                                  const std::vector<SynthBackingNote>& notes,
                                  const std::vector<ScheduledAudioCue>& cues, MediaSource& media,
                                  const AudioFormat& format, std::optional<double> chunkLengthSeconds,
                                  double totalDurationSeconds, const MacAudioMix& mix, double chunkStart,
                                  const std::stop_token& stop) {
    // Checked once per window, so a stop requested during a window takes effect at the next one.
    if (stop.stop_requested())
        throw RenderCancelledError();
    const double sampleRate = format.sampleRate;
    const double length = chunkLengthSeconds.value_or(totalDurationSeconds);
    const double exactFrames = length * sampleRate;
    // The comparisons are negated so that NaN fails them too. They must come before the cast and
    // the division by `frames` below.
    if (!(exactFrames > 0) || !std::isfinite(exactFrames) || !(exactFrames < 4294967295.0) ||
        !(sampleRate > 0) || format.channelCount < 1 || !std::isfinite(chunkStart))
        return std::nullopt;
    // Rounding up keeps a partial last frame and makes `frames` at least 1.
    const auto frames = static_cast<std::int64_t>(std::ceil(exactFrames));
    // Dividing the limit avoids an overflowing product. Stereo may have 33554432 frames, about 699
    // seconds at 48000 Hz.
    if (format.channelCount > MacAudioRenderer::maximumChunkSamples / frames)
        return std::nullopt;
    std::optional<AudioBuffer> buffer;
    try {
        buffer.emplace(format.channelCount, frames);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const double chunkEnd = chunkStart + length;

    const auto clickFrames = wholeFrames(std::trunc(clickSeconds * sampleRate));
    if (!clickFrames)
        return std::nullopt;
    for (const auto& click : clicks) {
        // A click exactly at chunkEnd is left to the next window, while one that began before
        // chunkStart is still drawn for its tail.
        if (!(click.offsetSeconds < chunkEnd && chunkStart < click.offsetSeconds + clickSeconds))
            continue;
        const auto start = nearestFrame((click.offsetSeconds - chunkStart) * sampleRate);
        if (!start)
            return std::nullopt;
        addClick(*buffer, click, sampleRate, *start, *clickFrames, mix);
    }

    for (const auto& note : notes) {
        if (!(note.startSeconds < chunkEnd && chunkStart < note.startSeconds + note.durationSeconds))
            continue;
        const auto start = nearestFrame((note.startSeconds - chunkStart) * sampleRate);
        // The full length is passed even when the window holds only part of the note, because the
        // release is timed from it.
        const auto noteFrames = nearestFrame(note.durationSeconds * sampleRate);
        if (!start || !noteFrames)
            return std::nullopt;
        addNote(*buffer, note, sampleRate, *start, *noteFrames, mix);
    }

    for (const auto& cue : cues)
        if (!addCue(*buffer, cue, chunkStart, chunkEnd, sampleRate, media, mix))
            return std::nullopt;
    return buffer;
}

} // namespace

std::optional<MacAudioMix> MacAudioMix::make(double metronome, double accompaniment, double previewGuide) {
    // Negative zero passes this test, as -0.0 < 0 is false.
    for (const double level : {metronome, accompaniment, previewGuide})
        if (!std::isfinite(level) || level < 0 || level > 1)
            return std::nullopt;
    // Adding +0 turns a negative zero into zero.
    return MacAudioMix(metronome + 0.0, accompaniment + 0.0, previewGuide + 0.0);
}

const MacAudioMix& MacAudioMix::standard() {
    static const MacAudioMix value(1, 1, 1);
    return value;
}

namespace MacAudioRenderer {

std::optional<AudioBuffer> renderChunk(const std::vector<MetronomeClick>& clicks,
                                       const std::vector<SynthBackingNote>& notes,
                                       const std::vector<ScheduledAudioCue>& cues, const AudioMediaMap& media,
                                       const AudioFormat& format, std::optional<double> chunkLengthSeconds,
                                       double totalDurationSeconds, const MacAudioMix& mix,
                                       double chunkStartSeconds, std::stop_token stop) {
    MediaSource source(media, false);
    return render(clicks, notes, cues, source, format, chunkLengthSeconds, totalDurationSeconds, mix,
                  chunkStartSeconds, stop);
}

std::filesystem::path temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder && *folder)
        return folder;
    return "/tmp";
}

std::filesystem::path renderFile(const std::vector<MetronomeClick>& clicks,
                                 const std::vector<SynthBackingNote>& notes,
                                 const std::vector<ScheduledAudioCue>& cues, const AudioMediaMap& media,
                                 const AudioFormat& format, double totalDurationSeconds,
                                 const MacAudioMix& mix, std::stop_token stop) {
    const auto path = temporaryFolder() / ("a50-playback-" + Uuid::generate().text() + ".caf");
    // Every way out but a successful return removes the file. The writer refuses an existing
    // file, so only a file this call created is ever removed.
    std::optional<AudioFileWriter> writer = AudioFileWriter::create(path, format);
    // Creation stays outside the try, so a refused path never reaches the unlink.
    try {
        // A duration that is no number or never ends cannot be rendered; one of 0 or less
        // gives a file without audio.
        if (std::isnan(totalDurationSeconds) ||
            totalDurationSeconds == std::numeric_limits<double>::infinity())
            throw AudioFileError(AudioFileError::Case::fileWriteUnknown, path, "");
        if (totalDurationSeconds > 0) {
            // One source serves every window, so a cue spanning several of them opens its file
            // once.
            MediaSource source(media, true);
            for (double position = 0; position < totalDurationSeconds;) {
                // A playback of 5 seconds is rendered as windows of 2, 2 and 1.
                const double length = std::min(totalDurationSeconds - position, fileChunkSeconds);
                const auto chunk = render(clicks, notes, cues, source, format, length, totalDurationSeconds,
                                          mix, position, stop);
                // The second test ends the loop with an error once position is so large that
                // adding the length no longer changes it; otherwise it would run forever.
                if (!chunk || !(position + length > position))
                    throw AudioFileError(AudioFileError::Case::fileWriteUnknown, path, "");
                writer->write(*chunk);
                // The same sum as render's chunkEnd, so adjoining windows meet with no gap or
                // overlap.
                position += length;
            }
        }
        // Closing inside the try means that a failure here also removes the file.
        writer->close();
    } catch (...) {
        // The writer is destroyed before its file is unlinked, and the rethrow keeps the original
        // error, so callers can tell a cancellation from a file error.
        writer.reset();
        ::unlink(path.c_str());
        throw;
    }
    return path;
}

} // namespace MacAudioRenderer

} // namespace tonemoor
