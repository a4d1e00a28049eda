#include "core/backup/FullBackupReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <sys/mman.h>
#include <vector>

namespace tonemoor::FullBackupReader {

namespace {

// The document does not have the simple shape: the general parser takes it.
struct NotSimple {};

// The nesting the general parser allows.
constexpr int maximumDepth = 128;

// Where the bytes come from: all in memory, or a file read a window at a time.
class Window {
public:
    explicit Window(std::string_view bytes) : position_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    Window(Files::OpenFile& file, std::uint64_t limit, std::size_t windowBytes)
        : file_(&file), limit_(limit), buffer_(windowBytes),
          aheadBytes_(std::max<std::size_t>(windowBytes / 8, 1)) {
        position_ = end_ = buffer_.data();
    }

    // Whether a byte is left, reading the next window when this one is used up.
    bool more() { return position_ < end_ || refill(); }
    char peek() const { return *position_; }
    char take() { return *position_++; }
    const char* position() const { return position_; }
    const char* end() const { return end_; }
    void advance(std::size_t count) { position_ += count; }

    // The next byte that is not white space, or NotSimple at the end.
    char nextSignificant() {
        for (;;) {
            if (!more())
                throw NotSimple{};
            const char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return c;
            ++position_;
        }
    }
    void expect(char c) {
        if (nextSignificant() != c)
            throw NotSimple{};
        ++position_;
    }
    // Only white space is left.
    bool atEndOfDocument() {
        while (more()) {
            const char c = take();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return false;
        }
        return true;
    }

    // How many bytes come before the next `c`, reading on in the file without moving on when
    // the window ends first; nothing when the document ends before one. What is read ahead
    // passes through a small buffer, so a long text is never held.
    std::optional<std::size_t> distanceTo(char c) {
        const auto inWindow = static_cast<std::size_t>(end_ - position_);
        if (const void* found = std::memchr(position_, c, inWindow))
            return static_cast<std::size_t>(static_cast<const char*>(found) - position_);
        if (!file_)
            return std::nullopt;
        if (ahead_.empty())
            ahead_.resize(aheadBytes_);
        std::uint64_t scanned = 0; // beyond the window
        for (;;) {
            const std::size_t got = file_->readAt(read_ + scanned, ahead_.data(), ahead_.size());
            if (got == 0)
                return std::nullopt;
            if (const void* found = std::memchr(ahead_.data(), c, got))
                return inWindow + scanned +
                       static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - ahead_.data());
            scanned += got;
            if (read_ + scanned > limit_)
                throw NotSimple{};
        }
    }

private:
    bool refill() {
        if (!file_)
            return false;
        const std::size_t got = file_->read(reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size());
        read_ += got;
        // A file that grew past its limit while it was read is the general reader's to refuse.
        if (read_ > limit_)
            throw NotSimple{};
        position_ = buffer_.data();
        end_ = buffer_.data() + got;
        return got > 0;
    }

    Files::OpenFile* file_ = nullptr;
    std::uint64_t limit_ = 0;
    std::uint64_t read_ = 0;
    std::vector<char> buffer_;
    std::vector<std::uint8_t> ahead_;
    std::size_t aheadBytes_ = 0;
    const char* position_ = nullptr;
    const char* end_ = nullptr;
};

// A key without escapes, after its opening quote.
std::string plainKey(Window& window) {
    std::string key;
    for (;;) {
        if (!window.more())
            throw NotSimple{};
        const char c = window.take();
        if (c == '"')
            return key;
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            throw NotSimple{};
        key += c;
    }
}

// The text of one value, for the general parser to read; `depth` is the nesting around it.
std::string rawValue(Window& window, int depth) {
    std::string text;
    const char first = window.nextSignificant();
    if (first != '"' && first != '{' && first != '[') {
        // A number or a literal runs to the next delimiter.
        while (window.more()) {
            const char c = window.peek();
            if (c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                break;
            text += window.take();
        }
        return text;
    }
    int nesting = 0;
    bool inString = false;
    do {
        if (!window.more())
            throw NotSimple{};
        const char c = window.take();
        text += c;
        if (inString) {
            if (c == '\\') {
                if (!window.more())
                    throw NotSimple{};
                text += window.take();
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (depth + ++nesting > maximumDepth)
                throw NotSimple{};
        } else if (c == '}' || c == ']') {
            --nesting;
        }
    } while (inString || nesting > 0);
    return text;
}

// Each Base64 character's six bits, already shifted to their place in a group of four
// (position 0 highest), so a group is four lookups joined by OR. Characters outside the
// alphabet set a bit above the group's 24, which survives the OR.
constexpr std::uint32_t notBase64 = 1u << 24;
using GroupTable = std::array<std::uint32_t, 256>;
constexpr std::array<GroupTable, 4> base64Places = [] {
    std::array<GroupTable, 4> places{};
    for (GroupTable& table : places)
        table.fill(notBase64);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint32_t i = 0; i < 64; ++i)
        for (std::size_t place = 0; place < 4; ++place)
            places[place][static_cast<unsigned char>(alphabet[i])] = i << (18 - 6 * place);
    return places;
}();

std::uint32_t groupBits(const unsigned char* in) {
    return base64Places[0][in[0]] | base64Places[1][in[1]] | base64Places[2][in[2]] | base64Places[3][in[3]];
}

// Hands the kernel's transparent huge pages to a large buffer: faulting in a few hundred
// megabytes of decoded files 4 KiB at a time costs more than decoding them.
void preferHugePages(const Bytes& bytes) {
    constexpr std::uintptr_t hugePage = 2 << 20;
    if (bytes.capacity() < 4 * hugePage)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + bytes.capacity()) & ~(hugePage - 1);
    // Only advice: where the kernel declines, the pages are ordinary ones.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Strict standard Base64 decoded as it arrives, with the rules of base64Decode: padding only
// in the last group and only in its last two places, the unused bits of the last character
// zero. The bytes go into storage sized for the text's expected length, decoded first into a
// small buffer that stays in the cache, so no byte is written twice to fresh memory.
class Base64Text {
public:
    explicit Base64Text(std::size_t textLength) {
        bytes_.reserve((textLength + 3) / 4 * 3);
        preferHugePages(bytes_);
    }

    // False when the text breaks a rule.
    bool add(const char* text, std::size_t size) {
        std::size_t i = 0;
        // A group begun in the previous piece.
        while (grouped_ > 0 && i < size) {
            group_[static_cast<std::size_t>(grouped_++)] = text[i++];
            if (grouped_ == 4) {
                grouped_ = 0;
                if (!decodeGroup())
                    return false;
            }
        }
        while (!finished_ && size - i >= 4) {
            // Whole groups without padding, through the staging buffer.
            const std::size_t groups = std::min((size - i) / 4, stagingGroups);
            const auto* in = reinterpret_cast<const unsigned char*>(text + i);
            std::uint8_t* out = staging_.data();
            std::size_t done = 0;
            for (; done < groups; ++done, in += 4, out += 3) {
                const std::uint32_t n = groupBits(in);
                if (n & notBase64)
                    break;
                out[0] = static_cast<std::uint8_t>(n >> 16);
                out[1] = static_cast<std::uint8_t>(n >> 8);
                out[2] = static_cast<std::uint8_t>(n);
            }
            bytes_.insert(bytes_.end(), staging_.data(), out);
            i += done * 4;
            if (done < groups) {
                // Padding or a stray character: that group is judged on its own.
                std::memcpy(group_.data(), text + i, 4);
                i += 4;
                if (!decodeGroup())
                    return false;
            }
        }
        for (; i < size; ++i) {
            if (finished_)
                return false; // anything after the padding
            group_[static_cast<std::size_t>(grouped_++)] = text[i];
        }
        return true;
    }

    std::optional<Bytes> finish() {
        if (grouped_ != 0)
            return std::nullopt;
        return std::move(bytes_);
    }

private:
    static constexpr std::size_t stagingGroups = 4096;

    bool decodeGroup() {
        std::uint32_t n = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const auto c = static_cast<unsigned char>(group_[j]);
            if (c == '=' && j >= 2) {
                ++padding;
                continue;
            }
            if (padding > 0)
                return false;
            const std::uint32_t bits = base64Places[j][c];
            if (bits & notBase64)
                return false;
            n |= bits;
        }
        if ((padding == 2 && (n & 0xFFFF) != 0) || (padding == 1 && (n & 0xFF) != 0))
            return false;
        const std::uint8_t out[3] = {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                                     static_cast<std::uint8_t>(n)};
        bytes_.insert(bytes_.end(), out, out + 3 - padding);
        finished_ = padding > 0;
        return true;
    }

    Bytes bytes_;
    std::array<std::uint8_t, stagingGroups * 3> staging_;
    std::array<char, 4> group_{};
    int grouped_ = 0;
    bool finished_ = false;
};

// A file's data, after the string's opening quote.
Bytes base64Value(Window& window) {
    // Sized from where the text ends; should the file change meanwhile, the bytes still
    // follow the text actually read.
    const std::optional<std::size_t> length = window.distanceTo('"');
    if (!length)
        throw NotSimple{};
    Base64Text text(*length);
    for (;;) {
        if (!window.more())
            throw NotSimple{};
        const auto* quote = static_cast<const char*>(
            std::memchr(window.position(), '"', static_cast<std::size_t>(window.end() - window.position())));
        const char* stop = quote ? quote : window.end();
        const auto size = static_cast<std::size_t>(stop - window.position());
        // An escape is legal JSON but not what the writer makes: the general parser reads it.
        if (!text.add(window.position(), size))
            throw NotSimple{};
        window.advance(size);
        if (quote) {
            window.advance(1);
            break;
        }
    }
    std::optional<Bytes> bytes = text.finish();
    if (!bytes)
        throw NotSimple{};
    return std::move(*bytes);
}

nlohmann::json parsed(const std::string& text) {
    // The parser takes a NUL for the end of its input, so "1\0junk" would read as 1.
    if (text.find('\0') != std::string::npos)
        throw NotSimple{};
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw NotSimple{}; // the general parser says where and why
    }
}

nlohmann::json fileEntry(Window& window) {
    window.expect('{');
    nlohmann::json entry = nlohmann::json::object();
    std::set<std::string> seen;
    if (window.nextSignificant() == '}') {
        window.advance(1);
        return entry;
    }
    for (;;) {
        window.expect('"');
        std::string key = plainKey(window);
        window.expect(':');
        if (!seen.insert(key).second)
            throw NotSimple{};
        if (key == "data") {
            window.expect('"');
            entry[key] = nlohmann::json::binary(base64Value(window));
        } else if (key == "path" || key == "sha256") {
            entry[key] = parsed(rawValue(window, 3));
        } else {
            throw NotSimple{};
        }
        const char next = window.nextSignificant();
        window.advance(1);
        if (next == '}')
            return entry;
        if (next != ',')
            throw NotSimple{};
    }
}

nlohmann::json fileList(Window& window) {
    window.expect('[');
    nlohmann::json files = nlohmann::json::array();
    if (window.nextSignificant() == ']') {
        window.advance(1);
        return files;
    }
    for (;;) {
        files.push_back(fileEntry(window));
        const char next = window.nextSignificant();
        window.advance(1);
        if (next == ']')
            return files;
        if (next != ',')
            throw NotSimple{};
    }
}

std::optional<nlohmann::json> readDocument(Window& window) {
    try {
        if (window.more() && static_cast<unsigned char>(window.peek()) == 0xEF)
            return std::nullopt; // a byte order mark, which the general parser skips
        window.expect('{');
        nlohmann::json document = nlohmann::json::object();
        std::set<std::string> seen;
        if (window.nextSignificant() == '}') {
            window.advance(1);
        } else {
            for (;;) {
                window.expect('"');
                std::string key = plainKey(window);
                window.expect(':');
                if (!seen.insert(key).second)
                    return std::nullopt;
                if (key == "files")
                    document[key] = fileList(window);
                else if (key == "createdAt" || key == "format" || key == "preferences" || key == "progress" ||
                         key == "version")
                    document[key] = parsed(rawValue(window, 1));
                else
                    return std::nullopt;
                const char next = window.nextSignificant();
                window.advance(1);
                if (next == '}')
                    break;
                if (next != ',')
                    return std::nullopt;
            }
        }
        if (!window.atEndOfDocument())
            return std::nullopt;
        return document;
    } catch (const NotSimple&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<nlohmann::json> read(std::string_view bytes) {
    Window window(bytes);
    return readDocument(window);
}

std::optional<nlohmann::json> read(Files::OpenFile& file, std::uint64_t limit, std::size_t windowBytes) {
    Window window(file, limit, windowBytes);
    return readDocument(window);
}

} // namespace tonemoor::FullBackupReader
