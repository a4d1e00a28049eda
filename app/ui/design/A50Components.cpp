/*
 * Builds the small labelled parts of the pages: a header, a status banner, a result summary, a
 * connection badge, a metric panel and a strip of mountains. The composed ones lay out DesignKit
 * labels, while the badge, the disc and the mountains paint themselves. The header, banner and
 * badge can change after construction, and their setters renew the accessible texts together with
 * the visible ones. The badge draws from two flags, with the MIDI system being off taking
 * precedence over the connection.
 */
#include "app/ui/design/A50Components.h"

#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/DesignTexts.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/QtText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

// A symbol beside a label, as one row.
QHBoxLayout* symbolRow(SymbolView* symbol, QLabel* label) {
    // The label takes all the spare width, so the symbol stays beside the start of the text. The
    // row has no owner until the caller adds it to a layout.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(label, 1);
    return row;
}

} // namespace

A50PageHeader::A50PageHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(DesignKit::label(title, 32, QFont::Bold, A50Visual::ink(), this)),
      subtitle_(DesignKit::label(subtitle, 15, QFont::Normal, A50Visual::secondaryInk(), this)) {
    setObjectName("page-header");
    title_->setObjectName("page-title");
    subtitle_->setObjectName("page-subtitle");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    setAccessibleName(title);
}

// Accessible names are stored apart from the texts, so each is renewed too; otherwise a screen
// reader would go on reading the old title.
void A50PageHeader::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    title_->setAccessibleName(title);
    subtitle_->setText(subtitle);
    subtitle_->setAccessibleName(subtitle);
    setAccessibleName(title);
}

// The symbol and labels start out empty and uncoloured. The closing setContent call fills them, so
// the first content and later changes take the same path; it has to come after the children exist.
A50StatusBanner::A50StatusBanner(const QString& title, const QString& message, bool error, QWidget* parent)
    : A50Surface(parent), symbol_(new SymbolView({}, 18, {}, this)),
      title_(DesignKit::label({}, 16, QFont::DemiBold, {}, this)),
      message_(DesignKit::label({}, 14, QFont::Normal, {}, this)) {
    setObjectName("status-banner");
    title_->setObjectName("status-banner-title");
    message_->setObjectName("status-banner-message");
    // Lets the reader select the message with the mouse, for instance to copy the wording of an
    // error.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addLayout(symbolRow(symbol_, title_));
    layout->addWidget(message_);
    setContent(title, message, error);
}

// Replaces symbol, colour, texts and accessible texts together, so a banner turning from an error
// into a notice keeps nothing of the earlier state. One colour serves the symbol and both texts.
void A50StatusBanner::setContent(const QString& title, const QString& message, bool error) {
    const QColor& colour = error ? A50Visual::danger() : A50Visual::secondaryInk();
    symbol_->setSymbol(DesignTexts::statusBannerSymbol(error));
    symbol_->setColour(colour);
    title_->setText(title);
    message_->setText(message);
    DesignKit::setTextColour(title_, colour);
    DesignKit::setTextColour(message_, colour);
    // One element for assistive technology: the title, with the message as its value.
    setAccessibleName(title);
    setAccessibleDescription(message);
}

A50ResultSummary::A50ResultSummary(const QString& feedback, bool passed, std::int64_t matched,
                                   std::int64_t total, std::int64_t extras, const QString& scope,
                                   const std::optional<QString>& saveStatus, QWidget* parent)
    : A50Surface(parent) {
    setObjectName("result-summary");
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto* title = DesignKit::label(feedback, 20, QFont::DemiBold, A50Visual::ink(), this);
    title->setObjectName("result-feedback");
    layout->addLayout(
        symbolRow(new SymbolView(DesignTexts::resultSymbol(passed), 22, A50Visual::ink(), this), title));
    const QString line = qText(DesignTexts::resultLine(matched, total, extras));
    auto* counts = DesignKit::label(line, 16, QFont::Normal, A50Visual::ink(), this);
    counts->setObjectName("result-counts");
    layout->addWidget(counts);
    auto* scopeLabel = DesignKit::label(scope, 14, QFont::Normal, A50Visual::secondaryInk(), this);
    scopeLabel->setObjectName("result-scope");
    layout->addWidget(scopeLabel);
    // The name repeats the visible lines in their order, so the summary can be read in one go. The
    // save status joins it only when there is one, just as its label does.
    QStringList parts{feedback, line, scope};
    if (saveStatus) {
        auto* save = DesignKit::label(*saveStatus, 14, QFont::DemiBold, A50Visual::ink(), this);
        save->setObjectName("result-save-status");
        layout->addWidget(save);
        parts << *saveStatus;
    }
    setAccessibleName(parts.join(' '));
}

// The flag starts out as the opposite of the wanted state, because setConnected returns early when
// nothing changes. The call at the end therefore always gets through to showState, which sets the
// first text.
A50ConnectionBadge::A50ConnectionBadge(bool connected, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), connected_(!connected) {
    setObjectName("connection-badge");
    setFont(A50Visual::font(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setToolTip(DesignTexts::connectionBadgeHelp);
    // It shows the A50's state in a sheet or a card of its page.
    new PressGate(*this);
    // An empty function is not connected, since calling one throws std::bad_function_call.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    setConnected(connected);
}

void A50ConnectionBadge::setConnected(bool connected) {
    if (connected_ == connected)
        return;
    connected_ = connected;
    showState();
}

// The connection is remembered separately and can change meanwhile, so once the system is back the
// badge shows the current connection, not the one from before.
void A50ConnectionBadge::setMIDISystemOff(bool off) {
    if (midiSystemOff_ == off)
        return;
    midiSystemOff_ = off;
    showState();
}

void A50ConnectionBadge::showState() {
    if (midiSystemOff_) {
        setText(DesignTexts::midiSystemOffTitle);
        setToolTip(qText(DesignTexts::midiSystemOffExplanation()));
    } else {
        setText(qText(DesignTexts::connectionBadgeTitle(connected_)));
        setToolTip(DesignTexts::connectionBadgeHelp);
    }
    // Name and description are read back from the text and tooltip, so this must follow the branch
    // that sets them. The description is filled only while the MIDI system is off, and is cleared
    // otherwise.
    setAccessibleName(text());
    setAccessibleDescription(midiSystemOff_ ? toolTip() : QString());
    // The preferred width depends on the text, so the layout has to ask again; update() alone
    // would repaint at the old size.
    updateGeometry();
    update();
}

// From left to right: a margin of 12, the symbol's 14, a gap of 6, the text and a margin of 12. A
// text 60 wide gives 104. paintEvent uses the same numbers, so change them together.
QSize A50ConnectionBadge::sizeHint() const {
    const int symbolSize = 14;
    return {12 + symbolSize + 6 + fontMetrics().horizontalAdvance(text()) + 12,
            8 + fontMetrics().height() + 8};
}

void A50ConnectionBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The system being off wins over a connection, in the colour here as in the soft background
    // below.
    const QColor& foreground = midiSystemOff_ ? A50Visual::warning()
                               : connected_   ? A50Visual::success()
                                              : A50Visual::secondaryInk();
    painter.setPen(Qt::NoPen);
    painter.setBrush(connected_ && !midiSystemOff_ ? A50Visual::successSoft() : A50Visual::neutralSoft());
    const QRectF capsule(rect());
    // A radius of half the height turns the short sides into half circles. The focus ring takes
    // the same radius to follow the outline.
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    FocusRing::paintIfFocused(painter, *this, capsule.height() / 2);
    const int symbolSize = 14;
    const QRectF symbolRect(12, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    Symbols::draw(painter, symbolRect,
                  midiSystemOff_ ? std::string("exclamationmark.triangle")
                                 : DesignTexts::connectionBadgeSymbol(connected_),
                  foreground);
    painter.setPen(foreground);
    painter.setFont(font());
    // The symbol ends at 12 + 14 = 26, so the text starts at 32. At a width of 104 it has 104 - 26
    // - 6 - 12 = 60, exactly what sizeHint reserved for it.
    painter.drawText(QRectF(symbolRect.right() + 6, 0, width() - symbolRect.right() - 6 - 12, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

class A50MetricPanel::SymbolDisc : public QWidget {
public:
    SymbolDisc(std::string symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        setFixedSize(48, 48);
        setObjectName("metric-symbol");
        DrawingAccessibility::hide(this); // the panel's title and value say what it shows
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(A50Visual::successSoft());
        painter.drawEllipse(QRectF(rect()));
        // The symbol's square of 24 sits centred in the disc of 48, with 12 on each side; the
        // numbers depend on the fixed size set in the constructor.
        Symbols::draw(painter, QRectF(12, 12, 24, 24), symbol_, A50Visual::success());
    }

private:
    std::string symbol_;
};

A50MetricPanel::A50MetricPanel(const std::string& symbol, const QString& value, const QString& title,
                               const QString& detail, QWidget* parent)
    : A50Surface(parent) {
    setObjectName("metric-panel");
    auto* row = new QHBoxLayout(this);
    row->setSpacing(14);
    row->addWidget(new SymbolDisc(symbol, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* valueLabel = DesignKit::label(value, 25, QFont::Bold, A50Visual::ink(), this);
    valueLabel->setObjectName("metric-value");
    auto* titleLabel = DesignKit::label(title, 15, QFont::DemiBold, A50Visual::ink(), this);
    titleLabel->setObjectName("metric-title");
    auto* detailLabel = DesignKit::label(detail, 12, QFont::Normal, A50Visual::secondaryInk(), this);
    detailLabel->setObjectName("metric-detail");
    texts->addWidget(valueLabel);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    // The texts take the remaining width, so the disc keeps its place at the left.
    row->addLayout(texts, 1);
    // Gives a name such as "Lessons: 12". The detail line is not part of it.
    setAccessibleName(title + ": " + value);
}

// The outline runs along the ridge from left to right in fractions of the size, and closing it
// draws the bottom edge. Since y grows downwards, the smallest fraction is the highest peak: in
// 200 by 100 it lies at (134, 12). The ridge is scaled but not shifted, so the rectangle has to
// start at the origin, as the one from paintEvent does.
QPainterPath sidebarMountains(const QRectF& rect) {
    const qreal w = rect.width();
    const qreal h = rect.height();
    QPainterPath path;
    path.moveTo(0, rect.bottom());
    for (const auto& [x, y] : {std::pair{0.0, 0.45},
                               {0.18, 0.60},
                               {0.35, 0.23},
                               {0.52, 0.60},
                               {0.67, 0.12},
                               {0.90, 0.63},
                               {1.0, 0.48},
                               {1.0, 1.0}})
        path.lineTo(x * w, y * h);
    path.closeSubpath();
    return path;
}

SidebarMountains::SidebarMountains(QWidget* parent) : QWidget(parent) {
    setObjectName("sidebar-mountains");
    setFixedHeight(fixedHeight);
    // The strip takes whatever width the sidebar gives, and the ridge stretches with it while the
    // height stays fixed.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarMountains::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(A50Visual::hairline());
    painter.drawPath(sidebarMountains(QRectF(rect())));
}

} // namespace tonemoor
