#include "app/ui/toolkit/WholeLines.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tonemoor::WholeLines {

namespace {

// Fainter than this is the soft fringe of a glyph, which may reach into the gap between lines.
constexpr int inkAlpha = 40;

bool rowHasInk(const QImage& picture, int y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
        if (qAlpha(row[x]) > inkAlpha)
            return true;
    return false;
}

class Keeper final : public QObject {
public:
    explicit Keeper(QScrollArea* area) : QObject(area), area_(area) {
        area->viewport()->installEventFilter(this);
        if (QWidget* content = area->widget())
            content->installEventFilter(this);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &Keeper::schedule);
        schedule();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::LayoutRequest:
        case QEvent::ChildAdded:
            schedule();
            break;
        case QEvent::Paint:
            // A label repaints when its text changes; its own picture taken here repaints too.
            if (!rendering_ && watched != area_->viewport())
                schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void schedule() {
        if (pending_)
            return;
        pending_ = true;
        // Once the change is laid out, and once for many changes in one turn.
        QMetaObject::invokeMethod(this, &Keeper::refit, Qt::QueuedConnection);
    }

    void refit() {
        pending_ = false;
        QWidget* viewport = area_->viewport();
        QWidget* content = area_->widget();
        if (!content)
            return;
        const int height = viewport->height();
        std::vector<Line> lines;
        rendering_ = true;
        for (QLabel* label : content->findChildren<QLabel*>()) {
            if (std::find(watched_.begin(), watched_.end(), label) == watched_.end()) {
                label->installEventFilter(this);
                watched_.push_back(label);
            }
            if (!label->isVisibleTo(content) || label->text().isEmpty())
                continue;
            const QRect at(label->mapTo(viewport, QPoint(0, 0)), label->size());
            // Only a label across an edge can be cut.
            if (at.bottom() < 0 || at.top() >= height || (at.top() >= 0 && at.bottom() < height))
                continue;
            QImage picture(label->size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            label->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            for (const Line& line : inkLines(picture))
                lines.push_back({line.top + at.top(), line.bottom + at.top()});
        }
        rendering_ = false;
        std::erase_if(watched_, [](const QPointer<QLabel>& label) { return label.isNull(); });
        // A picture or a control across an edge is one line of its own height: a sliver of it at
        // the edge reads as a fault, while the rule keeps most of a tall one shown.
        for (QWidget* widget : content->findChildren<QWidget*>()) {
            if (qobject_cast<QLabel*>(widget) || !widget->isVisibleTo(content) ||
                widget->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                continue;
            const QRect at(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            if (at.top() < height && at.bottom() >= 0)
                lines.push_back({at.top(), at.top() + at.height()});
        }

        const Line shown = shownRows({0, height}, lines);
        const QRegion mask = shown == Line{0, height}
                                 ? QRegion()
                                 : QRegion(0, shown.top, viewport->width(), shown.bottom - shown.top);
        if (mask == viewport->mask())
            return;
        if (mask.isEmpty())
            viewport->clearMask();
        else
            viewport->setMask(mask);
    }

    QScrollArea* area_;
    std::vector<QPointer<QLabel>> watched_;
    bool pending_ = false;
    bool rendering_ = false;
};

} // namespace

std::vector<Line> inkLines(const QImage& picture, int gap) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<Line> lines;
    for (int y = 0; y < image.height(); ++y) {
        if (!rowHasInk(image, y))
            continue;
        if (!lines.empty() && y - lines.back().bottom <= gap)
            lines.back().bottom = y + 1;
        else
            lines.push_back({y, y + 1});
    }
    return lines;
}

Line shownRows(Line view, const std::vector<Line>& lines) {
    const int rows = view.bottom - view.top;
    // Enough is left when more than half the rows stay.
    const auto enough = [&](int top, int bottom) { return 2 * (bottom - top) > rows; };
    Line shown = view;
    // Hiding one line can bring the edge into a line beside it (two labels side by side).
    for (bool moved = true; moved;) {
        moved = false;
        for (const Line& line : lines) {
            if (line.top < shown.bottom && shown.bottom < line.bottom && enough(shown.top, line.top)) {
                shown.bottom = line.top;
                moved = true;
            }
            if (line.top < shown.top && shown.top < line.bottom && enough(line.bottom, shown.bottom)) {
                shown.top = line.bottom;
                moved = true;
            }
        }
    }
    return shown;
}

void keep(QScrollArea* area) {
    new Keeper(area);
}

QRect shownRect(const QScrollArea* area) {
    const QWidget* viewport = area->viewport();
    const QRegion mask = viewport->mask();
    return mask.isEmpty() ? viewport->rect() : mask.boundingRect();
}

} // namespace tonemoor::WholeLines
