/*
 * Picks which stretch of beats a lane shows and turns the notes in it into drawing items and
 * texts. The constructor does the choosing: it cleans the inputs, fixes the window, fetches the
 * notes that sound in it and derives the pitch rows from them, in that order because each step
 * reads the one before. The other methods only read those results, so picture, caption and timing
 * list describe the same notes. Drawing maps beats to horizontal positions and pitches to row
 * numbers.
 */
#include "app/workspace/TrackTimingLaneModel.h"

#include "app/ui/toolkit/DisplayText.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

// Turns NaN and infinity into an absent value, so later code need only test for presence before
// comparing or rounding.
std::optional<double> finite(const std::optional<double>& value) {
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

StageInk handInk(const std::optional<NoteHand>& hand) {
    if (!hand)
        return StageInk::unknownHand;
    return *hand == NoteHand::right ? StageInk::rightHand : StageInk::leftHand;
}

} // namespace

TrackTimingLaneModel::TrackTimingLaneModel(const TrackTimingLaneNotes& notes,
                                           const TrackTimingLaneInputs& inputs, const QLocale& locale)
    : inputs_(inputs), locale_(locale) {
    // A playhead that is not finite counts as none: the window starts at beat 0, no line is drawn
    // and the legend calls the diagram static.
    inputs_.playheadBeat = finite(inputs_.playheadBeat);
    inputs_.lastKeyBeat = finite(inputs_.lastKeyBeat);

    contentEnd_ = notes.contentEnd();

    // Content of sixteen beats or less gets one window that ends with the content, so the playhead
    // has no effect on it.
    if (contentEnd_ <= windowBeats) {
        start_ = 0;
        end_ = contentEnd_;
    } else {
        // The window moves in whole pages instead of scrolling: with 40 beats of content, a
        // playhead at 20 gives 16 * floor(20 / 16) = 16. A negative playhead counts as 0.
        double start = 0;
        if (inputs_.playheadBeat)
            start = windowBeats * std::floor(std::max(*inputs_.playheadBeat, 0.0) / windowBeats);
        // A playhead past the content shows the content's last window rather than an empty one.
        const double lastStart = windowBeats * (std::ceil(contentEnd_ / windowBeats) - 1);
        // With 40 beats of content the last page starts at 16 * (3 - 1) = 32, so a playhead at 50,
        // whose own page would start at 48, is held at 32. Content of exactly 32 beats gives 16,
        // not an empty page at 32.
        start_ = std::min(start, lastStart);
        end_ = std::min(start_ + windowBeats, contentEnd_);
    }

    visible_ = notes.within(start_, end_);
    for (const TrackNote* note : visible_)
        rows_.push_back(note->pitch);
    // Descending order puts the highest pitch in row 0. Sorting must come before the erase, since
    // unique only drops equal neighbours.
    std::sort(rows_.begin(), rows_.end(), std::greater<>());
    rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
}

// Gives -1 for a pitch that no visible note has, which can happen with the last key pressed.
int TrackTimingLaneModel::rowOf(std::int64_t pitch) const {
    const auto found = std::find(rows_.begin(), rows_.end(), pitch);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

// At width 412 the plot is 412 - 76 - 16 = 320 wide, so a sixteen-beat window has 20 per beat, and
// beat 20 in a window from 16 lands at 76 + 80 = 156. The two floors of 1 keep a narrow widget
// from mirroring the plot and the divisor above zero. Beats are not clamped to the window here;
// callers do that.
double TrackTimingLaneModel::x(double beat, double width) const {
    return plotLeft +
           std::max(width - plotLeft - plotRightMargin, 1.0) * (beat - start_) / std::max(end_ - start_, 1.0);
}

QString TrackTimingLaneModel::noteName(const TrackNote& note) const {
    return QString::fromStdString(
        NoteDisplayFormatter::pitchName(note.pitch, inputs_.spelling, note.spelling, inputs_.showOctaves));
}

std::optional<QString> TrackTimingLaneModel::caption() const {
    if (!inputs_.showNames)
        return std::nullopt;
    QStringList first;
    for (std::size_t i = 0; i < visible_.size() && i < 4; ++i)
        first << noteName(*visible_[i]);
    QString text =
        QStringLiteral("Beats %1\u2013%2 \u00B7 First notes: %3")
            .arg(locale_.toString(static_cast<qlonglong>(std::floor(start_))),
                 locale_.toString(static_cast<qlonglong>(std::ceil(end_))), first.join(QStringLiteral(", ")));
    // Seven visible notes give four names and "3 more"; with exactly four nothing is added.
    if (visible_.size() >= 5)
        text += QStringLiteral(" \u00B7 %1 more in this view")
                    .arg(locale_.toString(static_cast<qlonglong>(visible_.size() - 4)));
    return text;
}

std::optional<QString> TrackTimingLaneModel::timings() const {
    if (!inputs_.showNames)
        return std::nullopt;
    QStringList items;
    for (const TrackNote* note : visible_)
        items << QStringLiteral("%1 at beat %2 for %3 beats")
                     .arg(noteName(*note), DisplayText::decimalsUpTo(note->startBeat, 2, locale_),
                          DisplayText::decimalsUpTo(note->durationBeats, 2, locale_));
    return items.join(QStringLiteral(" \u00B7 "));
}

QString TrackTimingLaneModel::legend() const {
    return inputs_.playheadBeat
               ? QStringLiteral("Orange line: current beat \u00B7 Green dot: last matching-pitch A50 key")
               : QStringLiteral("Static note diagram \u00B7 Green dot: last matching-pitch A50 key");
}

// Later items paint over earlier ones: grid, row names, bars each followed by its label, then the
// playhead and the key dot on top.
std::vector<LaneItem> TrackTimingLaneModel::draw(double width) const {
    std::vector<LaneItem> items;
    const double R = rowHeight();
    const double rows = static_cast<double>(rows_.size());
    // Three full-size rows give 34 * 3 + 35 = 137, which is 8 short of the canvas height of 145.
    const double gridBottom = R * rows + 35;

    if (start_ <= end_) {
        const auto first = static_cast<std::int64_t>(std::floor(start_));
        const auto last = static_cast<std::int64_t>(std::ceil(end_));
        for (std::int64_t m = first; m <= last; ++m) {
            const double at = x(static_cast<double>(m), width);
            LaneItem line;
            line.kind = LaneItem::Kind::gridLine;
            line.line = QLineF(at, 24, at, gridBottom);
            items.push_back(line);
            LaneItem number;
            number.kind = LaneItem::Kind::beatNumber;
            number.point = QPointF(at, 13);
            number.text = QString::number(m);
            items.push_back(number);
        }
    }

    if (inputs_.showNames)
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // The search always succeeds, because the rows were built from these same notes. The
            // earliest visible note of the pitch supplies the spelling for the whole row.
            const auto note = std::find_if(visible_.begin(), visible_.end(),
                                           [&](const TrackNote* n) { return n->pitch == rows_[i]; });
            LaneItem name;
            name.kind = LaneItem::Kind::rowName;
            name.point = QPointF(8, R * static_cast<double>(i) + 48);
            name.text = noteName(**note);
            items.push_back(name);
        }

    for (const TrackNote* note : visible_) {
        const int row = rowOf(note->pitch);
        // Notes that cross a window edge are cut at it: one from beat 14 to 18 is drawn from 16 to
        // 18 in the window starting at 16.
        const double left = x(std::max(start_, note->startBeat), width);
        const double right = x(std::min(note->startBeat + note->durationBeats, end_), width);
        LaneItem bar;
        bar.kind = LaneItem::Kind::bar;
        // The minimum width of 4 keeps a very short note visible.
        bar.rect = QRectF(left, R * row + 38, std::max(right - left, 4.0), 22);
        bar.ink = handInk(note->hand);
        items.push_back(bar);
        // The width after cutting decides, so a long note that barely enters the window goes
        // unlabelled.
        if (bar.rect.width() >= 28) {
            const PracticeNoteLabel label = NoteDisplayFormatter::noteLabel(
                *note, inputs_.showNames, inputs_.spelling, inputs_.showOctaves);
            if (label.pitch) {
                LaneItem text;
                text.kind = LaneItem::Kind::barLabel;
                text.point = bar.rect.center();
                text.text = QString::fromStdString(*label.pitch);
                text.ink = inputs_.monochrome ? StageInk::black : StageInk::white;
                items.push_back(text);
            }
        }
    }

    // The window can be held at the last page while the playhead is past the content; no line is
    // drawn then.
    if (inputs_.playheadBeat && *inputs_.playheadBeat >= start_ && *inputs_.playheadBeat <= end_) {
        const double at = x(*inputs_.playheadBeat, width);
        LaneItem line;
        line.kind = LaneItem::Kind::playhead;
        line.line = QLineF(at, 23, at, gridBottom);
        items.push_back(line);
    }

    // The dot needs a beat inside the window and a pitch that has a row, otherwise it is left out.
    if (inputs_.lastKeyBeat && inputs_.lastKeyPitch && *inputs_.lastKeyBeat >= start_ &&
        *inputs_.lastKeyBeat <= end_)
        if (const int row = rowOf(*inputs_.lastKeyPitch); row >= 0) {
            LaneItem dot;
            dot.kind = LaneItem::Kind::lastKey;
            // Subtracting 6 centres the 12-wide circle on the beat, and 49 is the middle of a bar
            // (38 + 22 / 2).
            dot.rect = QRectF(x(*inputs_.lastKeyBeat, width) - 6, R * row + 49 - 6, 12, 12);
            items.push_back(dot);
        }
    return items;
}

} // namespace tonemoor
