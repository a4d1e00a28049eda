#pragma once

// The pieces both Learn pages are drawn with: the scrolling page with its centred column, the
// text styles, labels that keep their accessible names with their texts, a symbol beside a
// line, and the section divider.

#include "app/ui/toolkit/QtText.h"

#include "app/learn/LearnPageModels.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tonemoor {

class SymbolView;

// Pixel sizes of the text styles the pages name.
namespace LearnStyle {
inline constexpr int title2 = 22;
inline constexpr int headline = 15;
inline constexpr int body = 14;
inline constexpr int subheadline = 13;
inline constexpr int caption = 12;
inline constexpr int columnWidth = 760;
inline constexpr int padding = 30;
} // namespace LearnStyle

// A vertical scroll view over the canvas holding one column, at most 760 points wide, padded
// 30 points and centred in the width.
class LearnPageFrame : public QWidget {
    Q_OBJECT

public:
    LearnPageFrame(int spacing, QWidget* parent = nullptr);

    QVBoxLayout* column() const { return column_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Call once the column's contents are in place.
    void finish();
    // Wrapped texts know their heights only once laid out at their width with their texts; the
    // scroll area sizes the page again after that.
    void fit();
    // Brings `widget`, a part of the page, into view once the page is laid out, and again
    // whenever the page is laid out anew, until the learner scrolls or another part is asked for.
    void reveal(QWidget* widget);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void revealNow();

    QScrollArea* scroll_;
    QWidget* page_;
    QVBoxLayout* column_;
    QPointer<QWidget> revealing_;
};

// What both pages' widgets share: the model they show, redrawn in place when it changes; the
// host's actions, which every control calls; the scrolling frame; and the model told when the
// page comes on screen or leaves it.
class LearnPageView : public QWidget {
    Q_OBJECT

public:
    using Perform = std::function<void(const LearnActionValue&)>;

    LearnPageView(LearnPageModel& model, LearnActions actions, int spacing, QWidget* parent = nullptr);
    ~LearnPageView() override;

    LearnPageFrame* frame() const { return frame_; }

protected:
    // Redraws the page from the model, in place. The subclass calls it once it is built.
    virtual void showPage() = 0;
    const Perform& perform() const { return perform_; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    LearnPageModel& model_;
    LearnActions actions_;
    Perform perform_;
    LearnPageFrame* frame_;
};

// A label in the kit's font; `setLabelText` keeps its accessible name with its text.
QLabel* learnLabel(int pixelSize, QFont::Weight weight, const QColor& colour, const char* name = nullptr);
void setLabelText(QLabel* label, const std::string& text);
// A label of a fixed text.
QLabel* fixedLabel(const char* text, int pixelSize, QFont::Weight weight, const QColor& colour,
                   const char* name = nullptr);
using tonemoor::qText;

// A rounded card filled with the surface colour, without outline or shadow.
class PlainCard : public QWidget {
    Q_OBJECT

public:
    explicit PlainCard(qreal radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
};

// A symbol before a line of text, both in one colour.
class SymbolLine : public QWidget {
    Q_OBJECT

public:
    SymbolLine(int pixelSize, QFont::Weight weight, QWidget* parent = nullptr);
    void setContent(const std::string& symbol, const std::string& text, const QColor& colour);
    QLabel* label() const { return label_; }

private:
    SymbolView* symbol_;
    QLabel* label_;
};

// A one-point hairline across the column.
QWidget* learnDivider();

} // namespace tonemoor
