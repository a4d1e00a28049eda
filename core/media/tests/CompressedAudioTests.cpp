/*
 * Checks that AAC in an m4a file is decoded with the right format, length and sample positions.
 * The helper encodes a mono signal with FFmpeg: it sets up muxer and encoder, feeds the samples
 * frame by frame, drains packets into the file and finishes with the trailer. The test encodes a
 * sine tone this way, opens it with AudioFileReader and compares a middle range with the tone,
 * then jumps back and forth to see that repeated reads agree.
 */
#include "core/media/AudioFile.h"

#include "core/media/tests/AudioTestFiles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tonemoor {
namespace {

using testing::TemporaryFolder;

// Encodes mono float samples as AAC in an m4a container, the one format libsndfile lacks.
void writeM4a(const std::filesystem::path& path, int sampleRate, const std::vector<float>& samples) {
    // The order of the calls matters: the encoder is opened before its parameters are copied to
    // the stream, and the output file is opened before the header is written.
    AVFormatContext* format = nullptr;
    // "ipod" is FFmpeg's name for its m4a muxer.
    ASSERT_GE(avformat_alloc_output_context2(&format, nullptr, "ipod", path.c_str()), 0);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    ASSERT_NE(codec, nullptr);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = sampleRate;
    av_channel_layout_default(&encoder->ch_layout, 1);
    encoder->bit_rate = 192'000;
    // One tick is one sample, so a frame's timestamp is simply the index of its first sample.
    encoder->time_base = {1, sampleRate};
    // Some containers keep the codec's setup data in their header instead of in the packets. The
    // encoder must know this before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ASSERT_GE(avcodec_open2(encoder, codec, nullptr), 0);
    ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, encoder), 0);
    stream->time_base = encoder->time_base;
    ASSERT_GE(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(format, nullptr), 0);

    AVPacket* packet = av_packet_alloc();
    // Receives packets until the encoder wants more input or has ended; both give a nonzero result
    // and stop the loop. Writing the header may change the stream's time base, so timestamps are
    // rescaled from the encoder's.
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    AVFrame* frame = av_frame_alloc();
    // The frame size is set when the encoder is opened. With 1024 samples a frame, 44,100 samples
    // make 43 full frames and a last one of 68.
    for (std::size_t at = 0; at < samples.size(); at += static_cast<std::size_t>(encoder->frame_size)) {
        const auto count = std::min(samples.size() - at, static_cast<std::size_t>(encoder->frame_size));
        frame->nb_samples = static_cast<int>(count);
        frame->format = encoder->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        // The buffer is sized from the sample count, format and channel layout, so these must be
        // set first.
        ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), count,
                    reinterpret_cast<float*>(frame->data[0]));
        frame->pts = static_cast<std::int64_t>(at);
        ASSERT_GE(avcodec_send_frame(encoder, frame), 0);
        // Drops this frame's buffer and resets its fields, so that the next pass can allocate a
        // fresh one.
        av_frame_unref(frame);
        drain();
    }
    // A null frame tells the encoder that the input has ended. It then releases the packets it
    // still holds, which must be written before the trailer.
    avcodec_send_frame(encoder, nullptr);
    drain();
    av_write_trailer(format);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

TEST(AudioFileReader, DecodesAacInM4aAtItsTruePosition) {
    TemporaryFolder folder;
    constexpr int rate = 44'100;
    constexpr int length = rate; // one second
    std::vector<float> tone;
    // At 441 Hz and 44,100 samples a second, one period is exactly 100 samples; the peak is 0.5.
    for (int i = 0; i < length; ++i)
        tone.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441 * i / rate)));
    const auto path = folder.path() / "tone.m4a";
    writeM4a(path, rate, tone);

    const auto reader = AudioFileReader::open(path);
    EXPECT_EQ(reader->sampleRate(), rate);
    EXPECT_EQ(reader->channelCount(), 1);
    // The encoder's priming and padding are not counted.
    EXPECT_NEAR(static_cast<double>(reader->lengthFrames()), length, 1024) << reader->lengthFrames();

    // Lossy, but in phase: the decoded middle follows the tone closely.
    const auto later = reader->read(20'000, 2000);
    ASSERT_EQ(later.frameLength(), 2000);
    double squaredError = 0;
    for (int i = 0; i < 2000; ++i)
        squaredError += std::pow(later.channel(0)[i] - tone[static_cast<std::size_t>(20'000 + i)], 2);
    // The bound on the root mean square error is tight enough to catch a wrong position: a shift
    // of a single sample would alone give about 0.022.
    EXPECT_LT(std::sqrt(squaredError / 2000), 0.02);

    // Reading an earlier range decodes from the start again and gives the same samples.
    const auto earlier = reader->read(10'000, 10);
    const auto again = reader->read(20'000, 2000);
    EXPECT_EQ(earlier.frameLength(), 10);
    // Buffers compare by shape and exact sample values, so decoding the range a second time may
    // not differ even slightly.
    EXPECT_EQ(again, later);
}

} // namespace
} // namespace tonemoor
