#include "core/backup/FullBackupReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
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
    Window(Files::OpenFile& file, std::uint64_t limit) : file_(&file), limit_(limit), buffer_(windowBytes) {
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

private:
    // Large enough that nearly every file's text fits in one window, so its bytes are sized
    // exactly; small beside the document.
    static constexpr std::size_t windowBytes = 8 << 20;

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

// The value of each Base64 character, -1 outside the alphabet.
constexpr std::array<std::int8_t, 256> base64Values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return values;
}();

// Strict standard Base64 decoded as it arrives, with the rules of base64Decode: padding only
// in the last group and only in its last two places, the unused bits of the last character
// zero. The bytes go into exactly sized storage when the text's length is known at the start,
// otherwise into blocks joined once at the end.
class Base64Text {
public:
    explicit Base64Text(std::optional<std::size_t> textLength) {
        if (textLength) {
            blocks_.emplace_back(*textLength / 4 * 3);
            exact_ = true;
        }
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
            if (room() < 3)
                newBlock();
            // Whole groups without padding, straight from the text into the bytes.
            const std::size_t groups = std::min((size - i) / 4, room() / 3);
            std::uint8_t* out = blocks_.back().data() + used_;
            const auto* in = reinterpret_cast<const unsigned char*>(text + i);
            std::size_t done = 0;
            for (; done < groups; ++done, in += 4, out += 3) {
                const int a = base64Values[in[0]], b = base64Values[in[1]], c = base64Values[in[2]],
                          d = base64Values[in[3]];
                if ((a | b | c | d) < 0)
                    break;
                const auto n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
                out[0] = static_cast<std::uint8_t>(n >> 16);
                out[1] = static_cast<std::uint8_t>(n >> 8);
                out[2] = static_cast<std::uint8_t>(n);
            }
            used_ += done * 3;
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
        if (blocks_.empty())
            return Bytes();
        blocks_.back().resize(used_);
        if (blocks_.size() == 1) {
            if (!exact_)
                blocks_.front().shrink_to_fit(); // no spare megabyte kept for a short file
            return std::move(blocks_.front());
        }
        std::size_t total = 0;
        for (const Bytes& block : blocks_)
            total += block.size();
        Bytes bytes;
        bytes.reserve(total);
        for (Bytes& block : blocks_) {
            bytes.insert(bytes.end(), block.begin(), block.end());
            Bytes().swap(block);
        }
        return bytes;
    }

private:
    static constexpr std::size_t blockBytes = 16 << 20;

    std::size_t room() const { return blocks_.empty() ? 0 : blocks_.back().size() - used_; }

    void newBlock() {
        if (!blocks_.empty())
            blocks_.back().resize(used_);
        blocks_.emplace_back(blocks_.empty() ? std::size_t{1} << 20 : blockBytes);
        used_ = 0;
    }

    bool decodeGroup() {
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = group_[static_cast<std::size_t>(j)];
            if (c == '=' && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return false;
            values[j] = base64Values[static_cast<unsigned char>(c)];
            if (values[j] < 0)
                return false;
        }
        const auto n = static_cast<std::uint32_t>(values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3]);
        if ((padding == 2 && (n & 0xFFFF) != 0) || (padding == 1 && (n & 0xFF) != 0))
            return false;
        if (room() < 3 && !exact_)
            newBlock();
        std::uint8_t* out = blocks_.back().data() + used_;
        out[0] = static_cast<std::uint8_t>(n >> 16);
        if (padding < 2)
            out[1] = static_cast<std::uint8_t>(n >> 8 & 0xFF);
        if (padding < 1)
            out[2] = static_cast<std::uint8_t>(n & 0xFF);
        used_ += static_cast<std::size_t>(3 - padding);
        finished_ = padding > 0;
        return true;
    }

    std::vector<Bytes> blocks_; // one exactly sized block, or blocks filled in turn
    std::size_t used_ = 0;      // of the last block
    bool exact_ = false;
    std::array<char, 4> group_{};
    int grouped_ = 0;
    bool finished_ = false;
};

// A file's data, after the string's opening quote.
Bytes base64Value(Window& window) {
    if (!window.more())
        throw NotSimple{};
    const auto closingQuote = [&] {
        return static_cast<const char*>(
            std::memchr(window.position(), '"', static_cast<std::size_t>(window.end() - window.position())));
    };
    const char* quote = closingQuote();
    Base64Text text(quote ? std::optional(static_cast<std::size_t>(quote - window.position())) : std::nullopt);
    for (;;) {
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
        if (!window.more())
            throw NotSimple{};
        quote = closingQuote();
    }
    std::optional<Bytes> bytes = text.finish();
    if (!bytes)
        throw NotSimple{};
    return std::move(*bytes);
}

nlohmann::json parsed(const std::string& text) {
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

std::optional<nlohmann::json> read(Files::OpenFile& file, std::uint64_t limit) {
    Window window(file, limit);
    return readDocument(window);
}

} // namespace tonemoor::FullBackupReader
