/*
 * Turns a block of written music into voices whose notes have absolute start beats. readMusic
 * first gathers the lines of each voice into one text that remembers the source line of each byte.
 * Parser then reads that text into items without knowing about time, flatten unrolls the groups,
 * and Timeline walks the flat list, placing notes and checking bar lengths. A fault at any stage
 * throws at once through the remembered source lines, so no partly read voices are returned.
 */
#include "tools/content-generator/MusicNotation.h"

#include "core/base/NumberText.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <variant>

namespace tonemoor::ContentGenerator {

namespace {

// Sums of binary fractions are exact; explicit durations may not be.
constexpr double slack = 1e-9;

// The text and the line list must stay the same length, one entry per byte, because positions in
// the text index the list directly.
struct Source {
    std::string text;       // the voice's lines joined by spaces
    std::vector<int> lines; // the source line of each character
    SourceLocation where;   // file of the block

    [[noreturn]] void fail(std::size_t at, const std::string& problem) const {
        SourceLocation location = where;
        // Positions past the end are clamped to the last character, and a voice with no text falls
        // back to the block's first line.
        location.line = lines.empty() ? where.line : lines[std::min(at, lines.size() - 1)];
        throw SourceError(location, problem);
    }
};

struct PitchItem {
    std::int64_t pitch = 0;
    std::optional<std::string> spelling;
    std::optional<std::int64_t> finger;
    std::optional<std::int64_t> velocity;
};

// The duration stays empty when none was written; Timeline fills it in, since only there is the
// order of sounding items after unrolling known.
struct SoundItem {
    std::vector<PitchItem> pitches; // none: a rest
    bool chord = false;
    std::optional<double> duration;
    std::optional<std::int64_t> velocity; // for every pitch of a chord
};

struct BarItem {
    bool phrase = false;
};
struct ContinueItem {};
struct GroupItem;
using Item = std::variant<SoundItem, BarItem, ContinueItem, std::shared_ptr<GroupItem>>;
// The position is where the item was written, so copies made by a repeat all report the same
// place.
struct PlacedItem {
    Item item;
    std::size_t at = 0;
};
// A group is held through a shared pointer because an item can contain items of its own type.
// Repeating a group copies the pointer, not the contents, which are not changed once parsed.
struct GroupItem {
    std::vector<PlacedItem> items;
};

// Recursive descent over one voice's text with a single cursor, pos_. A method starts with the
// cursor on the first character of its element and leaves it just behind the last one.
class Parser {
public:
    explicit Parser(const Source& source) : source_(source), text_(source.text) {}

    std::vector<PlacedItem> parseAll() {
        auto items = parseItems(false);
        if (pos_ < text_.size())
            source_.fail(pos_, "unexpected \")\"");
        return items;
    }

private:
    // Inside a group this stops on the closing parenthesis without consuming it, or at the end of
    // the text; parseItem tells the two apart and reports an unclosed group at its opening
    // parenthesis.
    std::vector<PlacedItem> parseItems(bool inGroup) {
        std::vector<PlacedItem> items;
        while (true) {
            skipSpaces();
            if (pos_ >= text_.size())
                break;
            if (text_[pos_] == ')') {
                if (!inGroup)
                    source_.fail(pos_, "unexpected \")\"");
                break;
            }
            const std::size_t start = pos_;
            Item item = parseItem();
            // The repeat is unrolled here, so "C4q x3" yields three separate items and later
            // stages know nothing of repeats.
            const std::int64_t times = parseRepeat();
            for (std::int64_t i = 0; i < times; ++i)
                items.push_back({item, start});
        }
        return items;
    }

    Item parseItem() {
        const char c = text_[pos_];
        if (c == '|') {
            ++pos_;
            const bool phrase = pos_ < text_.size() && text_[pos_] == '|';
            if (phrase)
                ++pos_;
            return BarItem{phrase};
        }
        if (c == '~') {
            ++pos_;
            return ContinueItem{};
        }
        // The dash takes several bytes in UTF-8, so it is matched as a string and skipped by its
        // byte length instead of being compared as one character.
        if (startsWith("—")) {
            pos_ += std::string_view("—").size();
            return ContinueItem{};
        }
        // This opens a group because an item is expected here. A parenthesis directly after a
        // note, chord or rest is read by parseModifiers as a duration instead, so a group needs a
        // space in front of it.
        if (c == '(') {
            const std::size_t open = pos_++;
            auto group = std::make_shared<GroupItem>();
            group->items = parseItems(true);
            if (pos_ >= text_.size())
                source_.fail(open, "a \"(\" group is not closed");
            ++pos_;
            return group;
        }
        if (c == '[')
            return parseChord();
        if (c == 'r') {
            ++pos_;
            SoundItem rest;
            // A rest passes no pitch, so a finger or velocity mark after it ends the modifiers and
            // is rejected as unexpected text.
            parseModifiers(rest, nullptr, true);
            return rest;
        }
        SoundItem note;
        note.pitches.push_back(parsePitch());
        parseModifiers(note, &note.pitches.back(), true);
        note.velocity = note.pitches.back().velocity;
        return note;
    }

    SoundItem parseChord() {
        const std::size_t open = pos_++;
        SoundItem chord;
        chord.chord = true;
        while (true) {
            skipSpaces();
            if (pos_ >= text_.size())
                source_.fail(open, "a \"[\" chord is not closed");
            if (text_[pos_] == ']')
                break;
            chord.pitches.push_back(parsePitch());
            // Durations are refused inside the brackets, so nothing is ever stored in this
            // throwaway item; finger and velocity go to the pitch.
            SoundItem ignored;
            parseModifiers(ignored, &chord.pitches.back(), false);
        }
        ++pos_;
        if (chord.pitches.size() < 2)
            source_.fail(open, "a chord needs two or more notes");
        // What follows the bracket belongs to the whole chord: the duration goes straight to the
        // chord, while finger and velocity land in a temporary pitch. The velocity is then copied
        // over and a finger is refused.
        PitchItem shared;
        parseModifiers(chord, &shared, true);
        if (shared.finger)
            source_.fail(open, "write fingers inside the chord, after each note");
        chord.velocity = shared.velocity;
        return chord;
    }

    // Reads a letter, an optional accidental and one or two octave digits. Bb3 gives (3 + 1) * 12
    // + 11 - 1 = 58. The accidental is applied after the octave, so Cb4 is 59, one below C4, and
    // B#3 is 60.
    PitchItem parsePitch() {
        static constexpr std::string_view letters = "CDEFGAB";
        static constexpr int pitchClasses[] = {0, 2, 4, 5, 7, 9, 11};
        const std::size_t start = pos_;
        const auto letter = letters.find(text_[pos_]);
        if (letter == std::string_view::npos)
            source_.fail(pos_, "\"" + word() + "\" is not a note, rest, chord or bar line");
        ++pos_;
        PitchItem pitch;
        int accidental = 0;
        std::string sign;
        if (pos_ < text_.size() && text_[pos_] == '#') {
            accidental = 1, sign = "♯", ++pos_;
        } else if (pos_ < text_.size() && text_[pos_] == 'b') {
            accidental = -1, sign = "♭", ++pos_;
        } else if (startsWith("♯")) {
            // The sign characters take several bytes, so the cursor moves by their encoded size,
            // unlike the one-byte "#" and "b" above.
            accidental = 1, sign = "♯", pos_ += sign.size();
        } else if (startsWith("♭")) {
            accidental = -1, sign = "♭", pos_ += sign.size();
        }
        const std::size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        // The limit of two digits also keeps the conversion below from overflowing; the MIDI range
        // is checked on the finished pitch.
        if (digits == pos_ || pos_ - digits > 2)
            source_.fail(start, "\"" + word(start) + "\" needs an octave number, as in C4");
        const int octave = std::stoi(std::string(text_.substr(digits, pos_ - digits)));
        pitch.pitch = (octave + 1) * 12 + pitchClasses[letter] + accidental;
        if (pitch.pitch < 0 || pitch.pitch > 127)
            source_.fail(start, "\"" + word(start) + "\" is outside MIDI notes 0–127");
        // The spelling leaves out the octave and uses the printed sign, so both "Bb3" and "B♭3"
        // give "B♭".
        if (accidental != 0)
            pitch.spelling = std::string(1, letters[letter]) + sign;
        return pitch;
    }

    // Finger, duration and velocity, each at most once and in any order.
    void parseModifiers(SoundItem& sound, PitchItem* pitch, bool durationAllowed) {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '/' && pitch) {
                if (pitch->finger)
                    source_.fail(start, "a note has one finger");
                ++pos_;
                pitch->finger = number(1, 5, "finger");
            } else if (c == '!' && pitch) {
                if (pitch->velocity)
                    source_.fail(start, "a note has one target velocity");
                ++pos_;
                pitch->velocity = number(1, 127, "target velocity");
            } else if (c == '(' || std::string_view("whqes").find(c) != std::string_view::npos) {
                if (!durationAllowed)
                    source_.fail(pos_, "write a chord's duration after its \"]\"");
                if (sound.duration)
                    source_.fail(start, "a note has one duration");
                sound.duration = parseDuration();
            } else {
                break;
            }
        }
        // An element may be followed by a space, the end of the text, a bar line, a closing
        // bracket, a repeat sign or a continuation mark. Anything else is an error here, which
        // keeps notes from being written together without a space, such as "C4qD4q".
        if (pos_ < text_.size() && !isSpace(text_[pos_]) &&
            std::string_view("|)]x~").find(text_[pos_]) == std::string_view::npos && !startsWith("×") &&
            !startsWith("—"))
            source_.fail(pos_, "unexpected \"" + word() + "\" after a note");
    }

    double parseDuration() {
        if (text_[pos_] == '(') {
            const std::size_t open = pos_++;
            const auto close = text_.find(')', pos_);
            double beats = 0;
            const char* first = text_.data() + pos_;
            const char* last = close == std::string_view::npos ? first : text_.data() + close;
            const auto [end, error] = std::from_chars(first, last, beats);
            // The number must fill the parentheses completely. Infinity and NaN can be parsed as
            // numbers, so they are refused by the last two tests; a missing parenthesis is caught
            // by the first.
            if (close == std::string_view::npos || error != std::errc() || end != last || !(beats > 0) ||
                !std::isfinite(beats))
                source_.fail(open, "an explicit duration is a positive number of beats, as in (3.75)");
            pos_ = close + 1;
            return beats;
        }
        static constexpr std::string_view letters = "whqes";
        static constexpr double values[] = {4, 2, 1, 0.5, 0.25};
        // Each dot adds half of what was added before: "q." is 1 + 0.5 = 1.5 beats and "h.." is 2
        // + 1 + 0.5 = 3.5.
        double added = values[letters.find(text_[pos_++])];
        double beats = added;
        while (pos_ < text_.size() && text_[pos_] == '.') {
            added /= 2;
            beats += added;
            ++pos_;
        }
        return beats;
    }

    // Accepts spaces before the sign, as in "C4q x4". If no sign with a digit behind it follows,
    // the cursor goes back to where it was and the count is 1, so the caller reads on as if
    // nothing had been tried.
    std::int64_t parseRepeat() {
        const std::size_t saved = pos_;
        skipSpaces();
        std::size_t sign = 0;
        if (pos_ < text_.size() && text_[pos_] == 'x')
            sign = 1;
        else if (startsWith("×"))
            sign = std::string_view("×").size();
        if (sign == 0 || pos_ + sign >= text_.size() || text_[pos_ + sign] < '0' ||
            text_[pos_ + sign] > '9') {
            pos_ = saved;
            return 1;
        }
        pos_ += sign;
        return number(1, 256, "repeat count");
    }

    std::int64_t number(std::int64_t low, std::int64_t high, const std::string& what) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        const auto value = parseInteger(text_.substr(start, pos_ - start));
        if (!value || *value < low || *value > high)
            source_.fail(start,
                         "a " + what + " is a whole number " + integerText(low) + "–" + integerText(high));
        return *value;
    }

    static bool isSpace(char c) { return c == ' ' || c == '\t'; }
    void skipSpaces() {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
    }
    bool startsWith(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }
    std::string word(std::size_t from) const {
        std::size_t end = from;
        while (end < text_.size() && !isSpace(text_[end]))
            ++end;
        return std::string(text_.substr(from, end - from));
    }
    std::string word() const { return word(pos_); }

    const Source& source_;
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Unrolls nested groups depth first, keeping the written order. Bar lines and continuation marks
// inside a repeated group are repeated too, so each pass is checked against the meter.
void flatten(const std::vector<PlacedItem>& items, std::vector<PlacedItem>& out) {
    for (const auto& placed : items) {
        if (const auto* group = std::get_if<std::shared_ptr<GroupItem>>(&placed.item))
            flatten((*group)->items, out);
        else
            out.push_back(placed);
    }
}

// Walks the flat items with two positions in beats: cursor_, where the next sound starts, and
// barStart_, where the current bar began. They differ at a bar's start only while a note runs over
// the line.
class Timeline {
public:
    Timeline(const Source& source, double barBeats, WrittenVoice& voice)
        : source_(source), barBeats_(barBeats), voice_(voice) {}

    void run(const std::vector<PlacedItem>& items) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& placed = items[i];
            if (const auto* sound = std::get_if<SoundItem>(&placed.item))
                place(*sound, placed.at);
            else if (const auto* bar = std::get_if<BarItem>(&placed.item))
                closeBar(placed.at, bar->phrase,
                         i + 1 < items.size() && std::holds_alternative<ContinueItem>(items[i + 1].item));
            else if (!(cursor_ > barStart_ + slack && atBarStart_))
                source_.fail(placed.at, "\"—\" belongs at the start of a bar that a note runs into");
            atBarStart_ = std::holds_alternative<BarItem>(placed.item);
        }
        const std::size_t end = source_.text.empty() ? 0 : source_.text.size() - 1;
        // The last bar may lack a closing bar line but must still be full. If the text ended with
        // a bar line, the cursor stands on the bar's start and there is nothing left to close.
        if (cursor_ > barStart_ + slack) {
            if (std::abs(cursor_ - (barStart_ + barBeats_)) > slack)
                failBarSum(end);
            barStart_ += barBeats_;
        }
        voice_.endBeat = barStart_;
    }

private:
    void place(const SoundItem& sound, std::size_t at) {
        // Rests set the running duration as well as notes, and it carries across bar lines and
        // continuation lines of the voice.
        if (sound.duration)
            lastDuration_ = sound.duration;
        if (!lastDuration_)
            source_.fail(at, "the first note of a line needs a duration");
        if (!sound.pitches.empty()) {
            std::optional<std::size_t> chord;
            // Numbers start at 0 in each voice, and every copy of a repeated chord gets a new one,
            // so repeats do not merge into one chord.
            if (sound.chord)
                chord = chords_++;
            for (const auto& pitch : sound.pitches) {
                WrittenNote note;
                note.pitch = pitch.pitch;
                note.startBeat = cursor_;
                note.durationBeats = *lastDuration_;
                note.spelling = pitch.spelling;
                note.finger = pitch.finger;
                // A velocity on a single note wins over the chord's: "[C3!90 E3]h!40" gives 90 and
                // 40.
                note.targetVelocity = pitch.velocity ? pitch.velocity : sound.velocity;
                note.chord = chord;
                note.line = source_.lines.empty() ? source_.where.line : source_.lines[at];
                voice_.notes.push_back(std::move(note));
            }
        }
        // Advances once per item, so all notes of a chord start together.
        cursor_ += *lastDuration_;
    }

    // A short bar always fails; a long one passes only when continued. With 4 beats to the bar,
    // "C4w. | —" puts the cursor at 6 while the new bar starts at 4, so that bar has 2 beats left
    // to fill. A longer note may cross several lines with a mark in each bar.
    void closeBar(std::size_t at, bool phrase, bool continued) {
        const double boundary = barStart_ + barBeats_;
        if (cursor_ < boundary - slack || (cursor_ > boundary + slack && !continued))
            failBarSum(at);
        // Set from the meter and not from the cursor, so rounding in explicit durations does not
        // shift later bar lines.
        barStart_ = boundary;
        ++barNumber_;
        if (phrase)
            voice_.phraseEnds.push_back(boundary);
    }

    [[noreturn]] void failBarSum(std::size_t at) {
        const double held = cursor_ - barStart_;
        std::string problem = "bar " + std::to_string(barNumber_) + " holds " + beatsText(held) +
                              " beats where the meter needs " + beatsText(barBeats_);
        if (held > barBeats_)
            problem += " (a note that runs on needs \"—\" at the start of the next bar)";
        source_.fail(at, problem);
    }

    static std::string beatsText(double beats) {
        std::string text = doubleDescription(beats);
        return text.ends_with(".0") ? text.substr(0, text.size() - 2) : text;
    }

    const Source& source_;
    double barBeats_;
    WrittenVoice& voice_;
    double cursor_ = 0;
    double barStart_ = 0;
    int barNumber_ = 1;
    bool atBarStart_ = false;
    std::optional<double> lastDuration_;
    std::size_t chords_ = 0;
};

std::string_view trimmedLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

} // namespace

std::vector<WrittenVoice> readMusic(std::string_view block, double barBeats,
                                    const SourceLocation& firstLine) {
    struct Pending {
        VoiceKind kind;
        Source source;
    };
    std::vector<Pending> pending;
    int lineNumber = firstLine.line;
    while (!block.empty()) {
        const auto newline = block.find('\n');
        std::string_view line = block.substr(0, newline);
        block = newline == std::string_view::npos ? std::string_view() : block.substr(newline + 1);
        const int current = lineNumber++;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimmedLeft(line);
        if (line.empty() || line.front() == '#')
            continue;
        SourceLocation here = firstLine;
        here.line = current;
        static constexpr std::pair<std::string_view, VoiceKind> labels[] = {
            {"RH:", VoiceKind::rightHand}, {"LH:", VoiceKind::leftHand}, {"BK:", VoiceKind::backing}};
        bool labelled = false;
        for (const auto& [label, kind] : labels)
            if (line.starts_with(label)) {
                // Every label opens a new voice, even when the same label came before; such lines
                // are not merged.
                pending.push_back({kind, Source{{}, {}, firstLine}});
                line.remove_prefix(label.size());
                labelled = true;
            }
        if (!labelled && pending.empty())
            throw SourceError(here, "a music line starts with RH:, LH: or BK:");
        Source& source = pending.back().source;
        if (!source.text.empty()) {
            // The joining space keeps the last word of one line apart from the first of the next,
            // and it needs its own line entry to keep both lists in step.
            source.text += ' ';
            source.lines.push_back(current);
        }
        source.text += line;
        source.lines.insert(source.lines.end(), line.size(), current);
    }

    std::vector<WrittenVoice> voices;
    // Parsing waits until all lines are gathered, because a later unlabelled line can still extend
    // the last voice.
    for (const auto& [kind, source] : pending) {
        WrittenVoice voice;
        voice.kind = kind;
        voice.line = source.lines.empty() ? firstLine.line : source.lines.front();
        std::vector<PlacedItem> items;
        flatten(Parser(source).parseAll(), items);
        Timeline(source, barBeats, voice).run(items);
        voices.push_back(std::move(voice));
    }
    return voices;
}

} // namespace tonemoor::ContentGenerator
