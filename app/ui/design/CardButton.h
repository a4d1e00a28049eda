#pragma once

#include <QAbstractButton>

namespace tonemoor {

// A plain-style button whose face is a rounded card of its own, holding child widgets laid out
// by the caller. Once its children are in place, finish() lets their clicks through to it and
// has them draw in their own colours. Its presses go through a PressGate.
class CardButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CardButton(qreal radius, QWidget* parent = nullptr);

    void finish();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
};

} // namespace tonemoor
