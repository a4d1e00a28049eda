/*
 * Gives a slider an accessible element that speaks in shown numbers instead of raw positions.
 * present() hangs the two conversions on the slider as a child object, and interfaceFor() makes an
 * element only for a slider that has such a child. The element keeps no reading of its own: it
 * looks the child up at each question, turning positions into numbers on the way out and numbers
 * into positions on the way in.
 */
#include "app/ui/toolkit/SliderAccessibility.h"

#include "app/ui/toolkit/AccessibilityUpdates.h"
#include "app/ui/toolkit/CoveredControls.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace tonemoor::SliderAccessibility {
namespace {

// A presented slider's reading, kept as its child.
class ReadingHolder final : public QObject {
    Q_OBJECT

public:
    // The slider is the parent, so it owns the holder and deletes it with itself.
    ReadingHolder(QAbstractSlider& slider, Reading reading) : QObject(&slider), reading(std::move(reading)) {}
    Reading reading;
};

// Null for a slider that was never presented. Only direct children are searched, so a holder
// deeper in the tree is not taken for this slider's.
ReadingHolder* holderOf(const QObject& slider) {
    return slider.findChild<ReadingHolder*>(QString(), Qt::FindDirectChildrenOnly);
}

class SliderInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderInterface(QAbstractSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    // The base class does not offer the value interface, so the value methods below are reached
    // only through this answer.
    void* interface_cast(QAccessible::InterfaceType kind) override {
        if (kind == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Out of reach behind a sheet reads as unavailable, as a disabled slider does.
        if (CoveredControls::outOfReach(*slider()))
            state.disabled = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return QString::number(currentValue().toDouble());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return shown(slider()->value()); }
    void setCurrentValue(const QVariant& value) override {
        bool number = false;
        const double wanted = value.toDouble(&number);
        // Text that is no number, NaN and infinity are dropped here, before they reach the
        // conversion.
        if (!number || !std::isfinite(wanted) || CoveredControls::outOfReach(*slider()))
            return;
        // setValue() bounds the position to the slider's range, so one past an end lands on that
        // end.
        if (const ReadingHolder* holder = holderOf(*slider()))
            slider()->setValue(holder->reading.position(wanted));
    }
    QVariant minimumValue() const override { return shown(slider()->minimum()); }
    QVariant maximumValue() const override { return shown(slider()->maximum()); }
    QVariant minimumStepSize() const override {
        const ReadingHolder* holder = holderOf(*slider());
        return holder ? holder->reading.step : 1.0;
    }

private:
    QAbstractSlider* slider() const { return static_cast<QAbstractSlider*>(widget()); }
    double shown(int position) const {
        const ReadingHolder* holder = holderOf(*slider());
        return holder ? holder->reading.shown(position) : position;
    }
};

} // namespace

QAccessibleInterface* interfaceFor(QObject& object) {
    auto* slider = qobject_cast<QAbstractSlider*>(&object);
    return slider && holderOf(*slider) ? new SliderInterface(slider) : nullptr;
}

void present(QAbstractSlider& slider, Reading reading) {
    // Worked out first, because `reading` is moved from below and its functions may be empty
    // afterwards.
    const double shown = reading.shown(slider.value());
    if (ReadingHolder* holder = holderOf(slider))
        holder->reading = std::move(reading);
    else
        new ReadingHolder(slider, std::move(reading));
    // Its first move within what it shows is no news either.
    AccessibilityUpdates::valueReads(slider, shown);
    // An element made before, Qt's own, goes; the next one asked for reads as shown.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&slider))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// `scale` must not be zero, since the way back divides by it. The step is taken from singleStep()
// now, so a later change of it needs presenting again.
void presentScaled(QAbstractSlider& slider, double scale, double offset) {
    present(slider, {[scale, offset](int position) { return offset + position * scale; },
                     [scale, offset](double shown) {
                         // Rounds to the nearest position: with scale 5 and offset 0, 52 gives
                         // 10.4, so position 10, which reads 50.
                         const double position = std::round((shown - offset) / scale);
                         // Clamped while still a double, because converting a double outside int's
                         // range is undefined.
                         return static_cast<int>(std::clamp(position, double(INT_MIN), double(INT_MAX)));
                     },
                     slider.singleStep() * scale});
}

} // namespace tonemoor::SliderAccessibility

#include "SliderAccessibility.moc"
