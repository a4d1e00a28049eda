#include "app/ui/toolkit/SheetFit.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <algorithm>

namespace tonemoor::SheetFit {

namespace {

QSize room(QSize window) {
    return (window - QSize(2 * margin, 0)).expandedTo(QSize(1, 1));
}

class Fitter final : public QObject {
public:
    Fitter(QDialog* sheet, QWidget* window, QSize preferred, Growth growth)
        : QObject(sheet), sheet_(sheet), window_(window), preferred_(preferred), growth_(growth) {
        window->installEventFilter(this);
        sheet->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((watched == window_ && event->type() == QEvent::Resize) ||
            (watched == sheet_ && event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    void fit() {
        if (!window_)
            return;
        const QRect over = window_->geometry();
        const QSize size = fittedSize(preferred_, over.size(), growth_);
        sheet_->setMinimumSize(leastSize(preferred_, over.size()));
        if (sheet_->isWindow()) {
            // Placed by its own area over the window's, frames left out: a sheet that runs the
            // window's height then ends where the window does.
            sheet_->setGeometry(QRect(over.topLeft() + QPoint((over.width() - size.width()) / 2,
                                                              (over.height() - size.height()) / 2),
                                      size));
        } else {
            sheet_->resize(size);
        }
    }

    QDialog* sheet_;
    QPointer<QWidget> window_;
    QSize preferred_;
    Growth growth_;
};

} // namespace

QSize fittedSize(QSize preferred, QSize window, Growth growth) {
    const QSize available = room(window);
    if (growth == Growth::withTheWindow)
        return available;
    const bool leavesABand = preferred.height() <= window.height() - 2 * pageBand;
    return {std::min(preferred.width(), available.width()),
            leavesABand ? preferred.height() : available.height()};
}

QSize leastSize(QSize preferred, QSize window) {
    return preferred.boundedTo(room(window));
}

void apply(QDialog* sheet, QSize preferred, Growth growth) {
    QWidget* parent = sheet->parentWidget();
    if (!parent) {
        // A sheet without a window to fit opens at its preferred size rather than squeezed to
        // its contents' hint; whoever shows it may still size it otherwise.
        sheet->resize(preferred);
        return;
    }
    new Fitter(sheet, parent->window(), preferred, growth);
}

} // namespace tonemoor::SheetFit
