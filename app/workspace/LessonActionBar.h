#pragma once

// The practice frame's bottom bar: one primary button ("workspace-primary"), an
// optional helper line and the caller's utility controls. In a row when it fits
// (helper, space, the button, the utilities); otherwise the helper moves above
// the button row. A press on the button acts only on what the learner has seen (its
// PressGate); focus given to the bar goes to the button. While the button is disabled (saving)
// the focus waits for it by the focus keeper's rule.

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tonemoor {

class A50PrimaryButton;
class PressGate;
class RowOrColumnLayout;

class LessonActionBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumPrimaryWidth = 124;

    // Takes the utilities widget, which stays for the bar's life; it may be null.
    explicit LessonActionBar(QWidget* utilities, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setHelper(const std::optional<QString>& helper);
    // `waits`: disabled for a moment only (a result being saved), the button keeps the focus.
    void setPrimaryEnabled(bool enabled, bool waits = false);
    void setAction(std::function<void()> action);

    A50PrimaryButton* primaryButton() const { return primary_; }
    // Told by the caller when what a press would act on changes; asked by the frame for the
    // keys it takes for the button.
    PressGate& pressGate() const { return *gate_; }
    QLabel* helperLabel() const { return helper_; }
    QWidget* utilities() const { return utilities_; }
    // Whether the last layout put everything in one row.
    bool isRow() const;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    RowOrColumnLayout* layout_;
    QLabel* helper_;
    A50PrimaryButton* primary_;
    PressGate* gate_;
    bool primaryEnabled_ = true;
    bool waits_ = false;
    QWidget* utilities_;
    std::function<void()> action_;
};

} // namespace tonemoor
