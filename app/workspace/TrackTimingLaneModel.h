#pragma once

// A still, piano-roll picture of a track's player notes: one row per pitch, highest on top,
// sixteen beats at a time following the playhead, with the texts that go under it. Built
// from the track's lane notes on each paint; the picture itself is a display list for a given
// width.

#include "app/workspace/FallingNoteStage.h"
#include "app/workspace/TrackTimingLaneNotes.h"
#include "core/engine/notation/NoteDisplayFormatter.h"
#include "core/model/TrackDefinition.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tonemoor {

struct TrackTimingLaneInputs {
    bool compact = false;
    bool showNames = true;
    bool showOctaves = false;
    std::optional<double> playheadBeat;
    std::optional<double> lastKeyBeat;
    std::optional<std::int64_t> lastKeyPitch;
    // The two display settings the lane reads.
    NoteSpellingPreference spelling = NoteSpellingPreference::automatic;
    bool monochrome = false;
};

// What the lane draws, in painting order. Texts are carried whole: the lane redraws at most
// four times a second.
struct LaneItem {
    enum class Kind : std::uint8_t {
        gridLine,   // `line`, secondary colour at opacity 0.35, width 1
        beatNumber, // `text` centred on `point`, smallest caption font, monospaced digits
        rowName,    // `text`, left edge at `point.x`, vertical centre at `point.y`, caption font
        bar,        // `rect`, radius 5, filled with `ink`
        barLabel,   // `text` centred on `point`, 10 bold, `ink`
        playhead,   // `line`, orange, width 3
        lastKey,    // circle in `rect`, green
    };

    Kind kind = Kind::gridLine;
    QLineF line;
    QRectF rect;
    QPointF point;
    QString text;
    StageInk ink = StageInk::unknownHand;

    bool operator==(const LaneItem&) const = default;
};

class TrackTimingLaneModel {
public:
    static constexpr double windowBeats = 16;
    static constexpr double plotLeft = 76;
    static constexpr double plotRightMargin = 16;

    // The model points into `notes`, which must outlast it.
    TrackTimingLaneModel(const TrackTimingLaneNotes& notes, const TrackTimingLaneInputs& inputs,
                         const QLocale& locale = QLocale());
    TrackTimingLaneModel(const TrackTimingLaneNotes&& notes, const TrackTimingLaneInputs& inputs,
                         const QLocale& locale = QLocale()) = delete;

    double contentEnd() const { return contentEnd_; }
    double windowStart() const { return start_; }
    double windowEnd() const { return end_; }
    double rowHeight() const { return inputs_.compact ? 26 : 34; }
    const std::vector<std::int64_t>& pitchRows() const { return rows_; }
    const std::vector<const TrackNote*>& visibleNotes() const { return visible_; }
    double canvasHeight() const { return rowHeight() * static_cast<double>(rows_.size()) + 43; }
    double x(double beat, double width) const;

    // "Beats 0–16 · First notes: …"; none when names are hidden.
    std::optional<QString> caption() const;
    // Every visible note's timing in words; none when names are hidden.
    std::optional<QString> timings() const;
    QString legend() const;

    std::vector<LaneItem> draw(double width) const;

    QString noteName(const TrackNote& note) const;

private:
    int rowOf(std::int64_t pitch) const;

    TrackTimingLaneInputs inputs_;
    QLocale locale_;
    double contentEnd_ = 1;
    double start_ = 0;
    double end_ = 1;
    std::vector<const TrackNote*> visible_;
    std::vector<std::int64_t> rows_;
};

} // namespace tonemoor
