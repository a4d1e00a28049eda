/*
 * Gives tests a self-deleting folder and a pair of helpers that write and read whole audio files.
 * Samples pass through both helpers interleaved, frame by frame. Failures to open a file are
 * reported through GoogleTest, so the helpers belong inside a running test.
 */
#pragma once

// Temporary folders and audio fixtures made with libsndfile directly, so the code under
// test never checks itself.

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tonemoor::testing {

// Owns one new directory from construction to destruction; files and readers used in a test should
// be done with it by then.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp replaces the six X characters in place, so it needs a mutable string, and path_
        // can be set only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "tonemoor-audio-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    // Lists direct children only, in no particular order, so callers that compare lists should
    // sort them.
    std::vector<std::filesystem::path> entries() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            found.push_back(entry.path());
        return found;
    }

private:
    std::filesystem::path path_;
};

// Writes interleaved float samples; `format` is a libsndfile major format.
inline void writeAudio(const std::filesystem::path& path, int sampleRate, int channels,
                       const std::vector<float>& interleaved, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion returns from this helper only; the calling test carries on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // libsndfile counts frames, not samples: 2000 floats in 2 channels are 1000 frames.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
    sf_close(file);
}

struct ReadAudio {
    // libsndfile expects the format field to be zero when it opens a file for reading, then fills
    // the structure in.
    SF_INFO info{};
    std::vector<float> interleaved;
};

inline ReadAudio readAudio(const std::filesystem::path& path) {
    ReadAudio result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &result.info);
    // ASSERT macros need a void function, so the failure is recorded here and an empty result
    // returned.
    if (!file) {
        ADD_FAILURE() << sf_strerror(nullptr);
        return result;
    }
    result.interleaved.resize(static_cast<std::size_t>(result.info.frames * result.info.channels));
    sf_readf_float(file, result.interleaved.data(), result.info.frames);
    sf_close(file);
    return result;
}

} // namespace tonemoor::testing
