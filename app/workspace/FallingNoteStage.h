#pragma once

// One frame of the falling-note picture as a display list: the background, beat and bar
// lines, the key lanes, the note blocks with their outlines, marks, labels and finger badges,
// and the hit line. Building the list is plain arithmetic, so every rule is testable without
// pixels; a painter turns the list into drawing. The list, the text table and the note table
// are reused from frame to frame, so a frame allocates nothing once they have grown.

#include "core/engine/assessment/LiveFeedback.h"
#include "core/engine/notation/NoteDisplayFormatter.h"
#include "core/engine/playback/FallingNoteProjection.h"
#include "core/model/TrackDefinition.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tonemoor {

// Colours by role; the painter resolves them against the design kit. The hand roles follow
// the list's monochrome flag.
enum class StageInk : std::uint8_t {
    stageFill,
    slate,
    warning,
    green,
    red,
    black,
    white,
    rightHand,
    leftHand,
    unknownHand,
};

enum class StageFont : std::uint8_t {
    label, // 12, bold: note names
    mark,  // 12, heavy: the live judgement's mark
    badge, // 10, bold: finger numbers
};

// Texts drawn on the stage, each stored once and named by its index, so that a frame refers
// to them without building strings and the painter can keep each one laid out.
class StageTextTable {
public:
    int intern(std::string_view text);
    const std::string& text(int index) const { return texts_[static_cast<std::size_t>(index)]; }
    std::size_t size() const { return texts_.size(); }
    // Changes whenever indices stop naming the same texts.
    std::uint64_t generation() const { return generation_; }
    void clear();

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::vector<std::string> texts_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> indices_;
    std::uint64_t generation_ = 1;
};

// The written player notes of a track and the live judgement of each, looked up by note ID.
// When two notes share an ID the first one in track order is kept.
class StageNoteTable {
public:
    struct Entry {
        bool written = false; // a player note of the track has this ID
        std::int64_t pitch = 0;
        std::optional<NoteHand> hand;
        int label = -1;  // the note name's text; -1 when not written
        int finger = -1; // the finger number's text; -1 without one
        std::optional<LiveTargetState> live;
    };

    StageNoteTable();

    void setNotes(std::span<const TrackNote* const> notes);
    void setNotes(const std::vector<TrackNote>& notes);
    // Marks every note by its target in the snapshot; notes without one lose their mark.
    void setFeedback(const std::optional<LiveFeedbackSnapshot>& snapshot);
    void setFeedback(const std::map<std::string, LiveTargetState>& feedbackByID);
    // Names the notes under a spelling; the text table starts afresh.
    void name(NoteSpellingPreference spelling, bool showOctaves);

    const Entry* find(std::string_view id) const;
    // The plain name of a pitch for a block without a written note, under the spelling last
    // given to name().
    int pitchLabel(std::int64_t pitch) const;

    NoteSpellingPreference spelling() const { return spelling_; }
    bool showOctaves() const { return showOctaves_; }
    const StageTextTable& texts() const { return texts_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    Entry& entry(std::string_view id);
    void clearLive();

    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> indices_;
    std::vector<Entry> entries_;
    std::vector<std::optional<std::string>> spellings_; // by entry
    std::vector<std::optional<std::int64_t>> fingers_;  // by entry
    std::vector<std::size_t> live_;                     // entries holding a live state
    mutable StageTextTable texts_;
    NoteSpellingPreference spelling_ = NoteSpellingPreference::automatic;
    bool showOctaves_ = false;
    // Plain names of the pitches 0 to 127; other pitches are named on first use.
    std::array<int, 128> pitchLabels_{};
    mutable std::unordered_map<std::int64_t, int> otherPitchLabels_;
};

struct StageItem {
    enum class Kind : std::uint8_t {
        fill,  // rectangle filled with `ink`
        line,  // `line` stroked in `stroke`
        block, // rounded rectangle (radius 4) filled with `ink`, outlined in `stroke`
        pill,  // rounded rectangle (radius 4) filled with `ink`
        badge, // circle in `rect` filled with `ink`
        text,  // `text` centred on `centre`
    };

    Kind kind = Kind::fill;
    QRectF rect;
    QLineF line;
    QPointF centre;
    StageInk ink = StageInk::stageFill;
    double opacity = 1;
    StageInk stroke = StageInk::slate;
    double strokeOpacity = 1;
    double strokeWidth = 0;
    int text = -1;
    StageFont font = StageFont::label;
};

struct StageDisplayList {
    double width = 0;
    double height = 0;
    bool monochrome = false;
    // Items in painting order: the background, `guideCount` guide lines, the 37 key lanes,
    // then the blocks with their marks, labels and badges, and last the hit line.
    std::vector<StageItem> items;
    std::size_t guideCount = 0;
    std::vector<QRectF> pills; // the label pills placed in this frame, in order

    void clear();
};

// The stage's inputs for one frame.
struct FallingNoteStage {
    using Block = FallingNoteFrameBuffers::Block;

    std::span<const Block> blocks; // drawing order: by bottom, then note ID
    std::span<const FallingBeatGuide> guides;
    bool countingIn = false;
    const StageNoteTable* notes = nullptr; // written notes, live states and their names
    bool showNames = true;
    bool monochrome = false;

    // Paints the frame for a canvas of `width` × `height` points into `into`, replacing what
    // it held. Labels use the spelling and octaves the note table was named with.
    void render(double width, double height, StageDisplayList& into) const;
};

} // namespace tonemoor
