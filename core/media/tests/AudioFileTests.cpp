/*
 * Checks the reader and the writer against files that libsndfile itself makes or inspects. The
 * reader tests write known samples with testing::writeAudio, open the file and compare format,
 * length and samples, or expect the open to be refused. The writer test goes the other way:
 * AudioFileWriter makes the file and testing::readAudio reads it back. Each test works in its own
 * temporary folder, which is removed when the test ends.
 */
#include "core/media/AudioFile.h"

#include "core/media/tests/AudioTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tonemoor {
namespace {

using testing::TemporaryFolder;

// Sample i is i * scale, so a sample's value tells which frame it came from and an offset error
// shows up as a mismatch.
std::vector<float> ramp(int count, float scale = 0.001f) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<float>(i) * scale);
    return values;
}

TEST(AudioFileReader, ReadsEveryLibsndfileFormatFrameExactly) {
    TemporaryFolder folder;
    // Stereo: left is the ramp, right its negation.
    std::vector<float> interleaved;
    // Every value is a whole number of 16-bit steps: frame 250 is 250/32768. The negated first
    // sample is -0.0, which compares equal to the plain zero an integer format returns.
    for (const float v : ramp(1000, 1.0f / 32'768)) { // exact in 16-bit FLAC too
        interleaved.push_back(v);
        interleaved.push_back(-v);
    }
    const struct {
        const char* name;
        int format;
    } formats[] = {{"a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                   {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
                   {"a.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
                   {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}};
    for (const auto& f : formats) {
        const auto path = folder.path() / f.name;
        testing::writeAudio(path, 44'100, 2, interleaved, f.format);
        const auto reader = AudioFileReader::open(path);
        EXPECT_EQ(reader->sampleRate(), 44'100) << f.name;
        EXPECT_EQ(reader->channelCount(), 2);
        EXPECT_EQ(reader->lengthFrames(), 1000);
        // Starting mid-file shows that the read seeks. Frame 250 of a stereo file sits at
        // interleaved indices 500 (left) and 501 (right).
        const auto middle = reader->read(250, 3);
        ASSERT_EQ(middle.frameLength(), 3) << f.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(middle.channel(0)[i], interleaved[2 * (250 + i)]);
            EXPECT_EQ(middle.channel(1)[i], interleaved[2 * (250 + i) + 1]);
        }
        // The file ends at frame 1000, so only frames 998 and 999 are left of the ten asked for.
        EXPECT_EQ(reader->read(998, 10).frameLength(), 2);           // fewer at the end
        EXPECT_EQ(reader->read(0, 2).channel(1)[1], -1.0f / 32'768); // reading backwards works
    }

    // MP3 is lossy: it opens with its rate, channels and about its length.
    const auto mp3 = folder.path() / "a.mp3";
    // Twenty copies of the 1000 stereo frames make the 20,000 frames expected below.
    std::vector<float> longer;
    for (int i = 0; i < 20; ++i)
        longer.insert(longer.end(), interleaved.begin(), interleaved.end());
    testing::writeAudio(mp3, 44'100, 2, longer, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    const auto reader = AudioFileReader::open(mp3);
    EXPECT_EQ(reader->sampleRate(), 44'100);
    EXPECT_EQ(reader->channelCount(), 2);
    // Any length from 18,848 to 21,152 frames passes.
    EXPECT_NEAR(static_cast<double>(reader->lengthFrames()), 20'000, 1152);
}

TEST(AudioFileReader, RefusesLinksFoldersAndNonAudio) {
    TemporaryFolder folder;
    const auto real = folder.path() / "real.wav";
    // The link's target is a valid WAV file, so link.wav can be refused only for being a link.
    testing::writeAudio(real, 8000, 1, ramp(10));
    std::filesystem::create_symlink(real, folder.path() / "link.wav");
    std::filesystem::create_directory(folder.path() / "folder.wav");
    // The temporary stream is destroyed at the end of this statement, so the text is on disk
    // before the file is opened.
    std::ofstream(folder.path() / "text.m4a") << "not audio at all";
    // A FIFO with no writer would block a plain open forever.
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.wav").c_str(), 0600), 0);
    for (const char* name : {"link.wav", "folder.wav", "text.m4a", "missing.wav", "fifo.wav"}) {
        try {
            AudioFileReader::open(folder.path() / name);
            // Reached only when open returns. It records the failure without leaving the loop, so
            // the remaining names are still tried.
            ADD_FAILURE() << name << " opened";
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.errorCase(), AudioFileError::Case::cannotOpen) << name;
            // The error carries the path as the caller gave it; for link.wav that is the link, not
            // its target.
            EXPECT_EQ(error.path(), folder.path() / name);
            EXPECT_NE(error.description().find("could not be opened"), std::string::npos);
        }
    }
}

TEST(AudioFileWriter, WritesFloatCafAndNeverReplacesAFile) {
    TemporaryFolder folder;
    const auto path = folder.path() / "out.caf";
    auto writer = AudioFileWriter::create(path, {22'050, 2});
    AudioBuffer buffer(2, 4);
    for (int i = 0; i < 4; ++i) {
        buffer.channel(0)[i] = 0.1f * static_cast<float>(i);
        buffer.channel(1)[i] = -0.3f;
    }
    // Two writes of the same four frames must append, giving the eight frames checked below.
    writer.write(buffer);
    writer.write(buffer);
    // A mono buffer does not fit the stereo file. The refusal must add no frames and leave the
    // writer usable, since close and the count of eight follow.
    EXPECT_THROW(writer.write(AudioBuffer(1, 4)), AudioFileError);
    // The header is finished here, so the file must be closed before libsndfile reads it.
    writer.close();

    const auto written = testing::readAudio(path);
    EXPECT_EQ(written.info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
    EXPECT_EQ(written.info.samplerate, 22'050);
    ASSERT_EQ(written.info.frames, 8);
    // Frame 5 is frame 1 of the second buffer, so its left sample is 0.1f * 1, and it is stored at
    // interleaved index 10.
    EXPECT_EQ(written.interleaved[2 * 5], 0.1f);
    EXPECT_EQ(written.interleaved[2 * 5 + 1], -0.3f);

    // An existing file, or a link to one, is refused and left as it was.
    std::filesystem::create_symlink(path, folder.path() / "link.caf");
    // The link points at the finished file, so following it would put that file's contents at
    // risk; the frame count after the loop shows they survived.
    for (const auto& taken : {path, folder.path() / "link.caf"}) {
        try {
            AudioFileWriter::create(taken, {22'050, 2});
            ADD_FAILURE() << taken;
        } catch (const AudioFileError& error) {
            EXPECT_EQ(error.errorCase(), AudioFileError::Case::cannotWrite);
        }
    }
    EXPECT_EQ(testing::readAudio(path).info.frames, 8);
}

} // namespace
} // namespace tonemoor
