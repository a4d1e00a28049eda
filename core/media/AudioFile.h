#pragma once

// Reading and writing audio files as 32-bit float PCM. WAV, AIFF, CAF, FLAC and MP3 go
// through libsndfile; whatever it cannot open (m4a/AAC) is tried with FFmpeg. Files are
// opened without following a symbolic link in the last component.

#include "core/base/EnumTable.h"
#include "core/base/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tonemoor {

class AudioFileError : public PlatformError {
public:
    // `fileWriteUnknown`: a render failed without an underlying error to name.
    enum class Case { cannotOpen, cannotRead, cannotWrite, fileWriteUnknown };

    AudioFileError(Case errorCase, std::filesystem::path path, const std::string& underlying);

    Case errorCase() const { return errorCase_; }
    const std::filesystem::path& path() const { return path_; }

private:
    Case errorCase_;
    std::filesystem::path path_;
};

template <>
inline constexpr EnumTable<AudioFileError::Case, 4> enumTable<AudioFileError::Case>{
    {{"cannotOpen", "cannotRead", "cannotWrite", "fileWriteUnknown"}}};

struct AudioFormat {
    double sampleRate = 48'000;
    std::int64_t channelCount = 2;

    bool operator==(const AudioFormat&) const = default;
};

// Non-interleaved float samples: channel c's frames are contiguous.
class AudioBuffer {
public:
    AudioBuffer() = default;
    AudioBuffer(std::int64_t channelCount, std::int64_t frameLength); // zero-filled

    std::int64_t channelCount() const { return channelCount_; }
    std::int64_t frameLength() const { return frameLength_; }
    float* channel(std::int64_t c) { return samples_.data() + c * frameLength_; }
    const float* channel(std::int64_t c) const { return samples_.data() + c * frameLength_; }

    bool operator==(const AudioBuffer&) const = default;

private:
    std::int64_t channelCount_ = 0;
    std::int64_t frameLength_ = 0;
    std::vector<float> samples_;
};

class AudioFileReader {
public:
    // Throws AudioFileError (cannotOpen) when the file is missing, a link, not a regular
    // file or in no format either library decodes.
    static std::unique_ptr<AudioFileReader> open(const std::filesystem::path& path);

    virtual ~AudioFileReader() = default;

    virtual double sampleRate() const = 0;
    virtual std::int64_t channelCount() const = 0;
    virtual std::int64_t lengthFrames() const = 0;
    double durationSeconds() const { return static_cast<double>(lengthFrames()) / sampleRate(); }

    // Up to `frames` frames from `startFrame` on; fewer at the end of the file. Throws
    // AudioFileError (cannotRead).
    virtual AudioBuffer read(std::int64_t startFrame, std::int64_t frames) = 0;
};

// A new CAF file of 32-bit float samples.
class AudioFileWriter {
public:
    // The file is created exclusively, never through a symbolic link: an existing file is
    // refused, left as it was. Throws AudioFileError (cannotWrite).
    static AudioFileWriter create(const std::filesystem::path& path, const AudioFormat& format);

    AudioFileWriter(AudioFileWriter&&) noexcept;
    AudioFileWriter& operator=(AudioFileWriter&&) noexcept;
    ~AudioFileWriter();

    // The buffer's channel count must be the file's. Throws AudioFileError (cannotWrite).
    void write(const AudioBuffer& buffer);
    // Finishes the header; throws AudioFileError (cannotWrite). Destruction closes too,
    // ignoring errors.
    void close();

private:
    struct State;
    explicit AudioFileWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace tonemoor
