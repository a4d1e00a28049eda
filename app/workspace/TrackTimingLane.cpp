/*
 * Draws a lane of timed notes as a rounded strip, with a caption, a collapsible list of timings
 * and a legend below it. The widget keeps only the shared notes and the current inputs; a
 * TrackTimingLaneModel is built from them whenever text, height or drawing items are needed. New
 * notes, new inputs and a display settings change all end in refresh(), which updates the labels
 * and the canvas height and asks for a repaint. The canvas then builds its own model while
 * painting, so it shows the state at that moment.
 */
#include "app/workspace/TrackTimingLane.h"

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/workspace/FallingStagePainter.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

QColor platformOrange() {
    return QColor(0xFF, 0x95, 0x00);
}

QLabel* captionLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(A50Visual::font(12));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, A50Visual::secondaryInk());
    label->setPalette(palette);
    return label;
}

} // namespace

// Nested in the lane so that it can read the private inputs_. It holds no drawing state of its
// own, so a repaint needs nothing more than update().
class TrackTimingLane::Canvas final : public QWidget {
public:
    explicit Canvas(TrackTimingLane& lane) : QWidget(&lane), lane_(lane) {
        DrawingAccessibility::hide(this);
        // The width follows the layout; the height is the one refresh() sets from the model.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TrackTimingLaneModel model = lane_.model();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(outline, A50Visual::stageFill());
        // Keeps items that reach the edge inside the rounded corners.
        painter.setClipPath(outline);

        const QFont numberFont = A50Visual::font(10);
        const QFont nameFont = A50Visual::font(12);
        const QFont barFont = A50Visual::font(10, QFont::Bold);
        const bool monochrome = lane_.inputs_.monochrome;
        // Items are painted in the model's order, so a later one covers an earlier one where they
        // overlap.
        for (const LaneItem& item : model.draw(width())) {
            switch (item.kind) {
            case LaneItem::Kind::gridLine: {
                QColor colour = A50Visual::secondaryInk();
                colour.setAlphaF(0.35f);
                painter.setPen(QPen(colour, 1));
                painter.drawLine(item.line);
                break;
            }
            case LaneItem::Kind::beatNumber:
            case LaneItem::Kind::barLabel: {
                painter.setFont(item.kind == LaneItem::Kind::beatNumber ? numberFont : barFont);
                painter.setPen(item.kind == LaneItem::Kind::beatNumber
                                   ? A50Visual::secondaryInk()
                                   : FallingStagePainter::colour(item.ink, monochrome));
                // The point is the text's centre: (100, 30) gives a box from 60 to 140 across and
                // from 20 to 40 down.
                const QRectF box(item.point.x() - 40, item.point.y() - 10, 80, 20);
                painter.drawText(box, Qt::AlignCenter, item.text);
                break;
            }
            case LaneItem::Kind::rowName:
                painter.setFont(nameFont);
                painter.setPen(A50Visual::ink());
                // Here the point is the left end of the name, at mid-height, not its centre.
                painter.drawText(QRectF(item.point.x(), item.point.y() - 10, 64, 20),
                                 Qt::AlignLeft | Qt::AlignVCenter, item.text);
                break;
            case LaneItem::Kind::bar:
                // The painter keeps its pen from the item before, which would otherwise outline
                // this bar.
                painter.setPen(Qt::NoPen);
                painter.setBrush(FallingStagePainter::colour(item.ink, monochrome));
                painter.drawRoundedRect(item.rect, 5, 5);
                break;
            case LaneItem::Kind::playhead:
                painter.setPen(QPen(platformOrange(), 3));
                painter.drawLine(item.line);
                break;
            case LaneItem::Kind::lastKey:
                painter.setPen(Qt::NoPen);
                painter.setBrush(FallingStagePainter::standardGreen());
                painter.drawEllipse(item.rect);
                break;
            }
        }
    }

private:
    TrackTimingLane& lane_;
};

TrackTimingLane::TrackTimingLane(DisplaySettings& settings, std::shared_ptr<const TrackTimingLaneNotes> notes,
                                 QWidget* parent)
    : QWidget(parent), settings_(settings), notes_(std::move(notes)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    canvas_ = new Canvas(*this);
    column->addWidget(canvas_);
    caption_ = captionLabel(this);
    column->addWidget(caption_);
    timings_ = new Disclosure(QStringLiteral("All note timings"), this);
    timings_->setObjectName(QStringLiteral("lane-timings"));
    timingsText_ = captionLabel(timings_);
    timings_->setContent(timingsText_);
    column->addWidget(timings_);
    legend_ = captionLabel(this);
    column->addWidget(legend_);
    // Passing inputs_ back in keeps the caller's values and reads the spelling and monochrome
    // settings again.
    connect(&settings_, &DisplaySettings::changed, this, [this] { setInputs(inputs_); });
    // Comes last because refresh() uses every child widget created above, and the notes, which
    // must not be null.
    setInputs(inputs_);
}

void TrackTimingLane::setNotes(std::shared_ptr<const TrackTimingLaneNotes> notes) {
    notes_ = std::move(notes);
    refresh();
}

// The spelling and monochrome values passed in are overwritten from the display settings, so a
// caller cannot set them here.
void TrackTimingLane::setInputs(const TrackTimingLaneInputs& inputs) {
    inputs_ = inputs;
    inputs_.spelling = settings_.spelling();
    inputs_.monochrome = settings_.monochrome();
    refresh();
}

QWidget* TrackTimingLane::canvas() const {
    return canvas_;
}

TrackTimingLaneModel TrackTimingLane::model() const {
    return TrackTimingLaneModel(*notes_, inputs_);
}

void TrackTimingLane::refresh() {
    const TrackTimingLaneModel lane = model();
    // The cast drops any fraction: a height of 120.7 becomes 120.
    canvas_->setFixedHeight(static_cast<int>(lane.canvasHeight()));
    const std::optional<QString> caption = lane.caption();
    caption_->setVisible(caption.has_value());
    // The timings appear only together with a caption; without one both are hidden and keep their
    // old text.
    timings_->setVisible(caption.has_value());
    if (caption) {
        caption_->setText(*caption);
        timingsText_->setText(lane.timings().value_or(QString()));
    }
    legend_->setText(lane.legend());
    // Needed even when the height is unchanged, since setting the same height again causes no
    // repaint.
    canvas_->update();
}

} // namespace tonemoor
