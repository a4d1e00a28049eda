/*
 * Reads audio files into float buffers with one run of samples per channel, and writes such
 * buffers as CAF files. Opening tries libsndfile first and turns to FFmpeg when that fails; both
 * readers answer the same calls, clamp a request to the file's length and return an empty buffer
 * when nothing is left. The FFmpeg path runs over one borrowed descriptor: a decoder yields frame
 * after frame, and the reader around it cuts these into the range asked for. Readers and writer
 * keep a file position and scratch memory between calls, so calls on one object must not overlap.
 * Failures leave as AudioFileError with the path and the underlying text.
 */
#include "core/media/AudioFile.h"

#include "core/base/FileDescriptor.h"
#include "core/base/Files.h"

#include <sndfile.h>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tonemoor {

namespace {

// Both write cases give the same sentence, so a caller who must tell them apart needs the case
// itself. The return after the switch serves a value outside the enumerators.
std::string sentence(AudioFileError::Case errorCase, const std::filesystem::path& path) {
    const std::string name = path.string();
    switch (errorCase) {
    case AudioFileError::Case::cannotOpen:
        return "The audio file " + name + " could not be opened.";
    case AudioFileError::Case::cannotRead:
        return "The audio file " + name + " could not be read.";
    case AudioFileError::Case::cannotWrite:
        return "The audio file " + name + " could not be written.";
    case AudioFileError::Case::fileWriteUnknown:
        return "The audio file " + name + " could not be written.";
    }
    return "The audio file " + name + " failed.";
}

// FFmpeg reads what libsndfile cannot (m4a/AAC). It brings a hundred more libraries with it,
// whose loading at the program's start took longer than everything else before its window
// appeared, so it is loaded only when a file needs it.
#define TONEMOOR_FFMPEG_FUNCTIONS(X) \
    X(util, av_strerror) \
    X(format, avformat_close_input) \
    X(codec, avcodec_free_context) \
    X(resample, swr_free) \
    X(util, av_freep) \
    X(format, avio_context_free) \
    X(codec, av_packet_free) \
    X(util, av_frame_free) \
    X(util, av_malloc) \
    X(format, avio_alloc_context) \
    X(util, av_free) \
    X(format, avformat_alloc_context) \
    X(format, avformat_open_input) \
    X(format, avformat_find_stream_info) \
    X(format, av_find_best_stream) \
    X(codec, avcodec_alloc_context3) \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_open2) \
    X(resample, swr_alloc_set_opts2) \
    X(resample, swr_init) \
    X(codec, av_packet_alloc) \
    X(util, av_frame_alloc) \
    X(codec, avcodec_receive_frame) \
    X(format, av_read_frame) \
    X(codec, avcodec_send_packet) \
    X(codec, av_packet_unref) \
    X(resample, swr_convert) \
    X(util, av_frame_unref)

// Two steps are needed because # takes its argument unexpanded. With a version macro defined as
// 59, the outer macro expands it first and the result is "59"; the inner one alone would give the
// macro's name.
#define TONEMOOR_STRINGIFY_TEXT(x) #x
#define TONEMOOR_STRINGIFY(x) TONEMOOR_STRINGIFY_TEXT(x)

// Holds one pointer for each entry of the list above, under the function's own name and with the
// type its header declares. decltype does not evaluate its operand, so naming the functions here
// creates no link dependency on the libraries.
struct FFmpegLibraries {
#define TONEMOOR_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    TONEMOOR_FFMPEG_FUNCTIONS(TONEMOOR_FFMPEG_POINTER)
#undef TONEMOOR_FFMPEG_POINTER
    std::string failure; // why they could not be loaded; empty when they were
};

// The libraries this build was compiled against, by their major versions.
FFmpegLibraries loadFFmpeg() {
    FFmpegLibraries loaded;
    // Keeps the first failure, since a later one may just follow from it. The handles are not
    // closed anywhere, so the pointers taken from them stay valid.
    const auto open = [&](const char* soname) -> void* {
        void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle && loaded.failure.empty())
            loaded.failure = ::dlerror();
        return handle;
    };
    void* util = open("libavutil.so." TONEMOOR_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    void* resample = open("libswresample.so." TONEMOOR_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
    void* codec = open("libavcodec.so." TONEMOOR_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    void* format = open("libavformat.so." TONEMOOR_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    // Looking up with a null handle must be avoided: glibc treats it as RTLD_DEFAULT and would
    // search the symbols already in the process instead of failing.
    if (!loaded.failure.empty())
        return loaded;
// The first column of the list is pasted in as a variable name, so util, resample, codec and
// format must match the local handles above.
#define TONEMOOR_FFMPEG_LOOKUP(library, name)                                                          \
    loaded.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));                        \
    if (!loaded.name && loaded.failure.empty())                                                          \
        loaded.failure = "the FFmpeg function " #name " is missing";
    TONEMOOR_FFMPEG_FUNCTIONS(TONEMOOR_FFMPEG_LOOKUP)
#undef TONEMOOR_FFMPEG_LOOKUP
    return loaded;
}

// Loaded once, at the first file that needs them, and kept for the life of the process.
const FFmpegLibraries& ffmpeg() {
    // Initialisation of a local static is thread-safe and runs once, so a failed load is
    // remembered too and is not tried again.
    static const FFmpegLibraries libraries = loadFFmpeg();
    return libraries;
}

// Needs the libraries loaded, because av_strerror is itself one of the looked-up pointers. The
// decoder therefore checks the load failure before anything that may end here.
std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

// The system's own text of a failed file operation.
std::string underlyingText(const FileError& error) {
    return error.systemCode() != 0 ? std::strerror(error.systemCode()) : "not a regular file";
}

// Turns a FileError into this module's error, so that callers of open() have a single type to
// catch for a file that cannot be opened.
FileDescriptor openForReading(const std::filesystem::path& path) {
    try {
        return Files::openFile(path).release();
    } catch (const FileError& error) {
        throw AudioFileError(AudioFileError::Case::cannotOpen, path, underlyingText(error));
    }
}

// --- libsndfile ---------------------------------------------------------------------------

struct SndfileCloser {
    // The result of sf_close is lost here. That does no harm to a reader, but a writer has to go
    // through close() to learn of a failure.
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// Serves files that libsndfile understands. The length comes from the library's info, so unlike
// the FFmpeg reader it needs no decoding pass.
class SndfileReader final : public AudioFileReader {
public:
    SndfileReader(std::filesystem::path path, SndfileHandle file, const SF_INFO& info)
        : path_(std::move(path)), file_(std::move(file)), info_(info) {}

    double sampleRate() const override { return info_.samplerate; }
    std::int64_t channelCount() const override { return info_.channels; }
    std::int64_t lengthFrames() const override { return info_.frames; }

    AudioBuffer read(std::int64_t startFrame, std::int64_t frames) override {
        // With 1000 frames in the file, a read of 300 from 900 is cut to 100, and a read from 1200
        // has max(0, -200) = 0 available. The inner max keeps a negative start from enlarging the
        // range.
        const std::int64_t available =
            std::max<std::int64_t>(0, info_.frames - std::max<std::int64_t>(startFrame, 0));
        frames = std::clamp<std::int64_t>(frames, 0, available);
        if (startFrame < 0 || frames == 0)
            return AudioBuffer(info_.channels, 0);
        if (sf_seek(file_.get(), startFrame, SEEK_SET) < 0)
            throw AudioFileError(AudioFileError::Case::cannotRead, path_, sf_strerror(file_.get()));
        interleaved_.resize(static_cast<std::size_t>(frames * info_.channels));
        const sf_count_t got = sf_readf_float(file_.get(), interleaved_.data(), frames);
        // A short read without a library error is accepted, and the buffer is then sized by what
        // arrived rather than by what was asked for.
        if (got < 0 || (got < frames && sf_error(file_.get()) != SF_ERR_NO_ERROR))
            throw AudioFileError(AudioFileError::Case::cannotRead, path_, sf_strerror(file_.get()));
        AudioBuffer buffer(info_.channels, got);
        for (std::int64_t c = 0; c < info_.channels; ++c) {
            float* out = buffer.channel(c);
            // libsndfile delivers the channels interleaved: in stereo, frame 3 of channel 1 sits
            // at 3 * 2 + 1 = 7.
            for (std::int64_t i = 0; i < got; ++i)
                out[i] = interleaved_[static_cast<std::size_t>(i * info_.channels + c)];
        }
        return buffer;
    }

private:
    std::filesystem::path path_;
    SndfileHandle file_;
    SF_INFO info_;
    std::vector<float> interleaved_;
};

// --- FFmpeg -------------------------------------------------------------------------------

struct FormatCloser {
    // FFmpeg's free functions take the address of a pointer and null it. In these closers that is
    // the parameter, a local copy, which is enough because unique_ptr gives up its own pointer
    // itself.
    void operator()(AVFormatContext* context) const { ffmpeg().avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { ffmpeg().avcodec_free_context(&context); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { ffmpeg().swr_free(&context); }
};
// Freeing the context does not free its buffer. The buffer is taken from the context because
// FFmpeg may have replaced the one it was given at the start.
struct IOCloser {
    void operator()(AVIOContext* context) const {
        ffmpeg().av_freep(&context->buffer);
        ffmpeg().avio_context_free(&context);
    }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { ffmpeg().av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { ffmpeg().av_frame_free(&frame); }
};

// FFmpeg's read callback; opaque points to the descriptor number. The end of the file must be
// reported as AVERROR_EOF, not as the zero that read() returns. Fewer bytes than asked for are a
// valid answer.
int readDescriptor(void* opaque, std::uint8_t* buffer, int size) {
    const int fd = *static_cast<int*>(opaque);
    const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(size));
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    return static_cast<int>(got);
}

std::int64_t seekDescriptor(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // AVSEEK_SIZE is a question about the total size and must not move the position.
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag mixed into whence that lseek does not know, so it is masked out.
    const off_t result = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return result < 0 ? AVERROR(errno) : result;
}

// Decodes the first audio stream from the start, converting each frame to planar float.
class FFmpegDecoder {
public:
    // Each resource goes into its member as soon as this object owns it, because fail() throws out
    // of the constructor and the members built so far are then what frees everything. The
    // descriptor is only borrowed: the int behind fd must outlive the decoder.
    FFmpegDecoder(const std::filesystem::path& path, int* fd) : path_(path) {
        // Has to come first, since after a failed load the function pointers used below may be
        // null.
        if (!ffmpeg().failure.empty())
            fail(AudioFileError::Case::cannotOpen, "the FFmpeg libraries could not be loaded: " + ffmpeg().failure);
        // The position can be anywhere: libsndfile worked on a duplicate that shares it, and an
        // earlier decoder leaves it where it stopped.
        if (::lseek(*fd, 0, SEEK_SET) < 0)
            fail(AudioFileError::Case::cannotOpen, std::strerror(errno));
        constexpr int ioBufferSize = 64 * 1024;
        // Must come from FFmpeg's allocator, because the library may free or replace the buffer
        // itself.
        auto* ioBuffer = static_cast<std::uint8_t*>(ffmpeg().av_malloc(ioBufferSize));
        if (!ioBuffer)
            fail(AudioFileError::Case::cannotOpen, "out of memory");
        io_.reset(ffmpeg().avio_alloc_context(ioBuffer, ioBufferSize, 0, fd, readDescriptor, nullptr, seekDescriptor));
        // Without a context nobody has taken the buffer over, so it is freed by hand here; after
        // success IOCloser does it.
        if (!io_) {
            ffmpeg().av_free(ioBuffer);
            fail(AudioFileError::Case::cannotOpen, "out of memory");
        }
        AVFormatContext* format = ffmpeg().avformat_alloc_context();
        if (!format)
            fail(AudioFileError::Case::cannotOpen, "out of memory");
        // The context has to carry our I/O before it is opened, as no file name is passed. The
        // flag tells FFmpeg that pb belongs to the caller, which leaves io_ as its sole owner.
        format->pb = io_.get();
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // On failure the library frees the context itself.
        if (const int r = ffmpeg().avformat_open_input(&format, nullptr, nullptr, nullptr); r < 0)
            fail(AudioFileError::Case::cannotOpen, avErrorText(r));
        // Ownership is taken only after a successful open; taking it earlier would free the
        // context twice on failure.
        format_.reset(format);
        if (const int r = ffmpeg().avformat_find_stream_info(format, nullptr); r < 0)
            fail(AudioFileError::Case::cannotOpen, avErrorText(r));
        const AVCodec* codec = nullptr;
        // The library chooses the audio stream it rates best and also returns a decoder for it. A
        // negative result covers both a missing stream and a missing decoder.
        stream_ = ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec)
            fail(AudioFileError::Case::cannotOpen, "no decodable audio stream");
        codec_.reset(ffmpeg().avcodec_alloc_context3(codec));
        if (!codec_)
            fail(AudioFileError::Case::cannotOpen, "out of memory");
        if (const int r = ffmpeg().avcodec_parameters_to_context(codec_.get(), format->streams[stream_]->codecpar);
            r < 0)
            fail(AudioFileError::Case::cannotOpen, avErrorText(r));
        if (const int r = ffmpeg().avcodec_open2(codec_.get(), codec, nullptr); r < 0)
            fail(AudioFileError::Case::cannotOpen, avErrorText(r));
        // The resampler setup and the channel vectors rest on these values, so nothing below has
        // to handle zero.
        if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0)
            fail(AudioFileError::Case::cannotOpen, "no sample rate or channels");
        // Input and output share layout and rate, so only the sample format changes, to one float
        // plane per channel. A frame of 1024 samples therefore needs room for 1024 and no more.
        SwrContext* resampler = nullptr;
        if (const int r =
                ffmpeg().swr_alloc_set_opts2(&resampler, &codec_->ch_layout, AV_SAMPLE_FMT_FLTP, codec_->sample_rate,
                                    &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
            r < 0)
            fail(AudioFileError::Case::cannotOpen, avErrorText(r));
        resampler_.reset(resampler);
        if (const int r = ffmpeg().swr_init(resampler); r < 0)
            fail(AudioFileError::Case::cannotOpen, avErrorText(r));
        packet_.reset(ffmpeg().av_packet_alloc());
        frame_.reset(ffmpeg().av_frame_alloc());
        if (!packet_ || !frame_)
            fail(AudioFileError::Case::cannotOpen, "out of memory");
    }

    int sampleRate() const { return codec_->sample_rate; }
    int channelCount() const { return codec_->ch_layout.nb_channels; }

    // The next decoded frame's samples per channel, or false at the end of the stream.
    bool next(std::vector<std::vector<float>>& channels) {
        // Asks the decoder for a frame first and feeds it a packet only when it answers EAGAIN,
        // since one packet may give no frame or several. At the end of the file a null packet
        // makes the decoder hand out what it still holds, after which it reports AVERROR_EOF.
        while (true) {
            int r = ffmpeg().avcodec_receive_frame(codec_.get(), frame_.get());
            if (r == 0)
                break;
            if (r == AVERROR_EOF)
                return false;
            // Once the null packet is sent there is no more input to offer, so a further EAGAIN
            // counts as an error instead of keeping the loop going.
            if (r != AVERROR(EAGAIN) || flushed_)
                fail(AudioFileError::Case::cannotRead, avErrorText(r));
            r = ffmpeg().av_read_frame(format_.get(), packet_.get());
            if (r == AVERROR_EOF) {
                flushed_ = true;
                r = ffmpeg().avcodec_send_packet(codec_.get(), nullptr);
            } else if (r >= 0) {
                // Packets of other streams, such as cover art, are dropped; r stays non-negative
                // and the loop goes on.
                if (packet_->stream_index == stream_)
                    r = ffmpeg().avcodec_send_packet(codec_.get(), packet_.get());
                // The packet is reused for the next read, so its data is released whether it was
                // sent or skipped.
                ffmpeg().av_packet_unref(packet_.get());
            }
            if (r < 0)
                fail(AudioFileError::Case::cannotRead, avErrorText(r));
        }
        const int count = frame_->nb_samples;
        // The resampler was set up once for one format, so a frame with a different channel count
        // or rate is refused rather than converted wrongly.
        if (frame_->ch_layout.nb_channels != channelCount() || frame_->sample_rate != sampleRate())
            fail(AudioFileError::Case::cannotRead, "the stream changes its format");
        channels.resize(static_cast<std::size_t>(channelCount()));
        // One output pointer per channel, as planar float requires. Each is taken after its vector
        // was resized, because resizing may move the samples.
        std::vector<std::uint8_t*> outputs;
        for (auto& channel : channels) {
            channel.resize(static_cast<std::size_t>(count));
            outputs.push_back(reinterpret_cast<std::uint8_t*>(channel.data()));
        }
        // extended_data reaches all the planes, where the frame's data array has a fixed size and
        // could not hold those of a stream with many channels.
        const int converted = ffmpeg().swr_convert(resampler_.get(), outputs.data(), count,
                                          const_cast<const std::uint8_t**>(frame_->extended_data), count);
        ffmpeg().av_frame_unref(frame_.get());
        if (converted < 0)
            fail(AudioFileError::Case::cannotRead, avErrorText(converted));
        // Trims the vectors to what was really produced. This may be zero, and the reader then
        // simply fetches the next frame.
        for (auto& channel : channels)
            channel.resize(static_cast<std::size_t>(converted));
        return true;
    }

private:
    [[noreturn]] void fail(AudioFileError::Case errorCase, const std::string& text) const {
        throw AudioFileError(errorCase, path_, text);
    }

    std::filesystem::path path_;
    std::unique_ptr<AVIOContext, IOCloser> io_;
    std::unique_ptr<AVFormatContext, FormatCloser> format_; // closed before io_
    std::unique_ptr<AVCodecContext, CodecCloser> codec_;
    std::unique_ptr<SwrContext, ResamplerCloser> resampler_;
    std::unique_ptr<AVPacket, PacketCloser> packet_;
    std::unique_ptr<AVFrame, FrameCloser> frame_;
    int stream_ = -1;
    // Set when the file is exhausted and the null packet is about to be sent.
    bool flushed_ = false;
};

// Compressed streams state their length only roughly (encoder delay, padding), so the
// length is counted by decoding once; reads then decode forward and start over only when
// asked for an earlier position.
class FFmpegReader final : public AudioFileReader {
public:
    // Decodes the whole file to add up the frame lengths: 1024, 1024 and 500 give 2548. Opening
    // therefore takes time in proportion to the file, and damage in its middle already shows here
    // as cannotRead. The second restart puts the decoder back at the start for the first read.
    FFmpegReader(std::filesystem::path path, FileDescriptor fd)
        : path_(std::move(path)), fd_(std::move(fd)), descriptor_(fd_.get()) {
        restart();
        while (decoder_->next(pending_))
            length_ += pendingLength();
        restart();
    }

    double sampleRate() const override { return decoder_->sampleRate(); }
    std::int64_t channelCount() const override { return decoder_->channelCount(); }
    std::int64_t lengthFrames() const override { return length_; }

    // Copies from the pending frame and decodes on when it is used up. With frames of 1024, a read
    // of 100 from 1000 takes 24 samples at offset 1000, moves pendingBase_ to 1024 and takes the
    // other 76 at offset 0.
    AudioBuffer read(std::int64_t startFrame, std::int64_t frames) override {
        const std::int64_t available =
            std::max<std::int64_t>(0, length_ - std::max<std::int64_t>(startFrame, 0));
        frames = std::clamp<std::int64_t>(frames, 0, available);
        AudioBuffer buffer(channelCount(), frames);
        if (startFrame < 0 || frames == 0)
            return buffer;
        // Samples before the pending frame are gone, so they need a new decoder. A start inside
        // that frame or after it goes on from here, and skipped frames are decoded and dropped.
        if (startFrame < pendingBase_)
            restart();
        std::int64_t written = 0;
        while (written < frames) {
            const std::int64_t wanted = startFrame + written;
            if (wanted >= pendingBase_ + pendingLength()) {
                // The base moves by the old frame's length, so this must happen before next()
                // overwrites pending_. After a restart that length is zero and the base stays at
                // 0.
                pendingBase_ += pendingLength();
                // The request was clamped to length_, so an end here means that this pass gave
                // fewer samples than the counting pass.
                if (!decoder_->next(pending_))
                    throw AudioFileError(AudioFileError::Case::cannotRead, path_, "the stream ended early");
                continue;
            }
            const std::int64_t offset = wanted - pendingBase_;
            const std::int64_t take = std::min(frames - written, pendingLength() - offset);
            for (std::int64_t c = 0; c < channelCount(); ++c)
                std::copy_n(pending_[static_cast<std::size_t>(c)].begin() + offset, take,
                            buffer.channel(c) + written);
            written += take;
        }
        return buffer;
    }

private:
    std::int64_t pendingLength() const {
        return pending_.empty() ? 0 : static_cast<std::int64_t>(pending_.front().size());
    }

    // The old decoder goes before the new one is built, so that two never work on the one
    // descriptor and its shared position. An empty pending_ makes the next read decode the first
    // frame.
    void restart() {
        decoder_.reset();
        decoder_ = std::make_unique<FFmpegDecoder>(path_, &descriptor_);
        pending_.clear();
        pendingBase_ = 0;
    }

    std::filesystem::path path_;
    FileDescriptor fd_;
    // Initialised from fd_, so it must stay declared after it. Since FFmpeg holds its address, the
    // reader must not move while a decoder lives.
    int descriptor_; // the decoder's I/O reads through a pointer to it
    // Declared after the descriptor, so it is destroyed first and can still use the file while
    // closing.
    std::unique_ptr<FFmpegDecoder> decoder_;
    std::int64_t length_ = 0;
    std::vector<std::vector<float>> pending_; // the last decoded frame, from frame pendingBase_ on
    std::int64_t pendingBase_ = 0;
};

} // namespace

// The base class is initialised before the members, so sentence() reads path before it is moved
// into path_.
AudioFileError::AudioFileError(Case errorCase, std::filesystem::path path, const std::string& underlying)
    : PlatformError(sentence(errorCase, path), underlying), errorCase_(errorCase), path_(std::move(path)) {}

// All samples start as silence. Both counts must be non-negative, because their product is cast to
// an unsigned size.
AudioBuffer::AudioBuffer(std::int64_t channelCount, std::int64_t frameLength)
    : channelCount_(channelCount), frameLength_(frameLength),
      samples_(static_cast<std::size_t>(channelCount * frameLength), 0.0f) {}

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::filesystem::path& path) {
    FileDescriptor fd = openForReading(path);
    // libsndfile closes the descriptor it was given when it cannot open the file, even when
    // told not to, so it gets a copy and the original stays for FFmpeg.
    const int copy = ::dup(fd.get());
    if (copy < 0)
        throw AudioFileError(AudioFileError::Case::cannotOpen, path, std::strerror(errno));
    SF_INFO info{};
    // SF_TRUE hands the duplicate to libsndfile, which closes it together with the file.
    SndfileHandle file(sf_open_fd(copy, SFM_READ, &info, SF_TRUE));
    if (file) {
        if (info.samplerate <= 0 || info.channels <= 0 || info.frames < 0)
            throw AudioFileError(AudioFileError::Case::cannotOpen, path, "no sample rate or channels");
        return std::make_unique<SndfileReader>(path, std::move(file), info);
    }
    // With no handle, this gives the text of the last failed open, so it is fetched before
    // anything else can call the library.
    const std::string sndfileText = sf_strerror(nullptr);
    try {
        return std::make_unique<FFmpegReader>(path, std::move(fd));
    } catch (const AudioFileError& error) {
        // cannotRead means that FFmpeg recognised the file and failed later, so its own error goes
        // out. When neither library can open the file, the caller gets libsndfile's text in place
        // of FFmpeg's.
        if (error.errorCase() != AudioFileError::Case::cannotOpen)
            throw;
        throw AudioFileError(AudioFileError::Case::cannotOpen, path, sndfileText);
    }
}

// The writer's data lives here, which keeps libsndfile's types out of the class declaration.
struct AudioFileWriter::State {
    std::filesystem::path path;
    SndfileHandle file;
    std::int64_t channels = 0;
    std::vector<float> interleaved;
};

AudioFileWriter::AudioFileWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, where State is complete, because unique_ptr needs that to delete it. A
// moved-from writer has no state, so write() and close() must not be called on it.
AudioFileWriter::AudioFileWriter(AudioFileWriter&&) noexcept = default;
AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&&) noexcept = default;
AudioFileWriter::~AudioFileWriter() = default;

AudioFileWriter AudioFileWriter::create(const std::filesystem::path& path, const AudioFormat& format) {
    const auto fail = [&path](const std::string& text) {
        return AudioFileError(AudioFileError::Case::cannotWrite, path, text);
    };
    // The negated range also refuses NaN, for which both comparisons are false. It comes before
    // the cast because converting an out-of-range double to int is undefined. A rate of 44100.5
    // becomes 44100, differs and is refused.
    if (!(format.sampleRate >= 1 && format.sampleRate <= std::numeric_limits<int>::max()) ||
        format.sampleRate != static_cast<double>(static_cast<int>(format.sampleRate)) ||
        format.channelCount < 1 || format.channelCount > 1024)
        throw fail("unsupported sample rate or channel count");
    // Allocated before the file is created, so running out of memory here leaves no file behind.
    auto state = std::make_unique<State>();
    state->path = path;
    state->channels = format.channelCount;
    int fd = -1;
    try {
        fd = Files::createNew(path, 0600).release();
    } catch (const FileError& error) {
        throw fail(underlyingText(error));
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.sampleRate);
    info.channels = static_cast<int>(format.channelCount);
    // The container and sample type are fixed, whatever extension the path has.
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    // From here the library owns the descriptor, and closes it even when it fails.
    state->file.reset(sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE));
    if (!state->file) {
        const std::string text = sf_strerror(nullptr);
        ::unlink(path.c_str()); // this call created it
        throw fail(text);
    }
    return AudioFileWriter(std::move(state));
}

void AudioFileWriter::write(const AudioBuffer& buffer) {
    State& s = *state_;
    // A writer that was closed has no file and is refused here as well.
    if (!s.file || buffer.channelCount() != s.channels)
        throw AudioFileError(AudioFileError::Case::cannotWrite, s.path, "wrong channel count");
    const std::int64_t frames = buffer.frameLength();
    s.interleaved.resize(static_cast<std::size_t>(frames * s.channels));
    for (std::int64_t c = 0; c < s.channels; ++c) {
        const float* in = buffer.channel(c);
        for (std::int64_t i = 0; i < frames; ++i)
            s.interleaved[static_cast<std::size_t>(i * s.channels + c)] = in[i];
    }
    // Appends after the frames written so far. A partial write counts as a failure, while an empty
    // buffer writes 0 of 0 frames and passes.
    if (sf_writef_float(s.file.get(), s.interleaved.data(), frames) != frames)
        throw AudioFileError(AudioFileError::Case::cannotWrite, s.path, sf_strerror(s.file.get()));
}

void AudioFileWriter::close() {
    State& s = *state_;
    if (!s.file)
        return;
    // Released before closing, so the destructor cannot close it a second time even when this
    // throws, and a repeated close() returns at once. The handle is gone afterwards, so the text
    // comes from the result code.
    const int result = sf_close(s.file.release());
    if (result != 0)
        throw AudioFileError(AudioFileError::Case::cannotWrite, s.path, sf_error_number(result));
}

} // namespace tonemoor
