#pragma once

#include "app/ui/design/A50Surface.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace tonemoor {

// A page's title (32 bold) over its subtitle (15, secondary ink).
class A50PageHeader : public QWidget {
    Q_OBJECT

public:
    A50PageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);

private:
    QLabel* title_;
    QLabel* subtitle_;
};

// A card with a titled symbol and a selectable message; red with a warning symbol for an error.
class A50StatusBanner : public A50Surface {
    Q_OBJECT

public:
    A50StatusBanner(const QString& title, const QString& message, bool error, QWidget* parent = nullptr);
    void setContent(const QString& title, const QString& message, bool error);

private:
    SymbolView* symbol_;
    QLabel* title_;
    QLabel* message_;
};

// The judgement of one take.
class A50ResultSummary : public A50Surface {
    Q_OBJECT

public:
    A50ResultSummary(const QString& feedback, bool passed, std::int64_t matched, std::int64_t total,
                     std::int64_t extras, const QString& scope, const std::optional<QString>& saveStatus,
                     QWidget* parent = nullptr);
};

// The capsule that says whether the A50 is connected; clicking it runs the action.
class A50ConnectionBadge : public QAbstractButton {
    Q_OBJECT

public:
    A50ConnectionBadge(bool connected, std::function<void()> action, QWidget* parent = nullptr);
    void setConnected(bool connected);
    bool connected() const { return connected_; }
    // With the computer's MIDI system off, the capsule says that instead of the A50's state.
    void setMIDISystemOff(bool off);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    bool connected_;
    bool midiSystemOff_ = false;
};

// A card with a symbol in a green circle beside a value, a title and a detail.
class A50MetricPanel : public A50Surface {
    Q_OBJECT

public:
    A50MetricPanel(const std::string& symbol, const QString& value, const QString& title,
                   const QString& detail, QWidget* parent = nullptr);

private:
    class SymbolDisc;
};

// The mountain outline at the foot of the sidebar, relative to the rectangle's origin.
QPainterPath sidebarMountains(const QRectF& rect);

// The mountains filled with the hairline colour, 70 points high; decoration only.
class SidebarMountains : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedHeight = 70;
    explicit SidebarMountains(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tonemoor
