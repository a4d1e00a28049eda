#include "app/ui/toolkit/SheetFit.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace tonemoor::SheetFit {

namespace {

QSize room(QSize window) {
    return (window - QSize(2 * margin, 2 * margin)).expandedTo(QSize(1, 1));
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
        const QSize window = window_->size();
        sheet_->setMinimumSize(leastSize(preferred_, window));
        sheet_->resize(fittedSize(preferred_, window, growth_));
        if (sheet_->isWindow()) {
            const QRect over = window_->geometry();
            sheet_->move(over.x() + (over.width() - sheet_->width()) / 2,
                         over.y() + (over.height() - sheet_->height()) / 2);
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
    return growth == Growth::withTheWindow ? available : preferred.boundedTo(available);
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
