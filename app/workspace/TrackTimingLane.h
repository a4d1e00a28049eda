#pragma once

// The still piano-roll lane of a track's player notes, with its caption, the
// list of every note's timing and a legend. Drawn on demand from the track's
// lane notes, which it shares with whoever made them; it keeps no state of its
// own beyond its inputs. The spelling and monochrome settings come from the
// display settings.

#include "app/workspace/TrackTimingLaneModel.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace tonemoor {

class DisplaySettings;
class Disclosure;

class TrackTimingLane final : public QWidget {
    Q_OBJECT

public:
    TrackTimingLane(DisplaySettings& settings, std::shared_ptr<const TrackTimingLaneNotes> notes,
                    QWidget* parent = nullptr);

    void setNotes(std::shared_ptr<const TrackTimingLaneNotes> notes);
    const std::shared_ptr<const TrackTimingLaneNotes>& notes() const { return notes_; }
    // The caller's inputs; the spelling and monochrome fields are taken from the
    // settings.
    void setInputs(const TrackTimingLaneInputs& inputs);
    const TrackTimingLaneInputs& inputs() const { return inputs_; }

    TrackTimingLaneModel model() const;
    QWidget* canvas() const;
    Disclosure* timingsGroup() const { return timings_; }

private:
    class Canvas;
    void refresh();

    DisplaySettings& settings_;
    std::shared_ptr<const TrackTimingLaneNotes> notes_;
    TrackTimingLaneInputs inputs_;
    Canvas* canvas_;
    QLabel* caption_;
    Disclosure* timings_;
    QLabel* timingsText_;
    QLabel* legend_;
};

} // namespace tonemoor
