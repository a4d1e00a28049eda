/*
 * Turns one control guide into display texts and lays them out as a card. The model step does all
 * the wording without touching a widget, so the texts can be compared on their own. The
 * constructor then stacks them in a column around the panel drawing and hides the manual line
 * behind a checkable button, whose checked state is the only record of whether it is open.
 */
#include "app/ui/a50/A50FocusedGuide.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/a50/A50PanelGuide.h"
#include "core/base/NumberText.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {

A50FocusedGuideModel A50FocusedGuideModel::build(const A50ControlGuide& control) {
    A50FocusedGuideModel model;
    model.controlID = control.id;
    model.title = control.label;
    model.purpose = control.purpose;
    const auto lines = control.actionSteps();
    // Numbers start at 1 and count every line, so the second line of the action gets "2. " in
    // front even if the first is empty.
    for (std::size_t i = 0; i < lines.size(); ++i)
        model.steps.push_back(std::to_string(i + 1) + ". " + lines[i]);
    // Tests for presence and not for content: an expected display that is present but empty still
    // yields a notice.
    if (control.expectedDisplay)
        model.notice = "What to notice: " + *control.expectedDisplay;
    model.manualLine =
        "Yamaha owner\u2019s manual, page " + integerText(control.manualPage) +
        ". The app cannot read this setting. Use the keyboard\u2019s display and your ears to check it.";
    return model;
}

A50FocusedGuide::A50FocusedGuide(const A50ControlGuide& control, QWidget* parent) : QWidget(parent) {
    setObjectName("a50-focused-guide");
    const A50FocusedGuideModel model = A50FocusedGuideModel::build(control);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // Plain text keeps Qt from guessing at rich text, so a "<" in a guide is shown as written.
    const auto text = [](const std::string& value, int size, QFont::Weight weight, const QColor& colour) {
        auto* label = DesignKit::label(QString::fromStdString(value), size, weight, colour);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    column->addWidget(text(model.title, 22, QFont::DemiBold, A50Visual::ink()));
    column->addWidget(text(model.purpose, 16, QFont::Normal, A50Visual::ink()));
    column->addWidget(new A50PanelGuideView(model.controlID));
    for (const auto& step : model.steps)
        column->addWidget(text(step, 16, QFont::Normal, A50Visual::ink()));
    if (model.notice)
        column->addWidget(text(*model.notice, 16, QFont::Normal, A50Visual::secondaryInk()));

    // A disclosure, closed when the card is first shown.
    auto* disclosure = new QVBoxLayout;
    disclosure->setSpacing(8);
    more_ = new QToolButton;
    more_->setObjectName("a50-focused-guide-more");
    more_->setText(QString::fromUtf8(A50FocusedGuideModel::moreTitle));
    more_->setAccessibleName(more_->text());
    more_->setCheckable(true);
    more_->setChecked(false);
    more_->setArrowType(Qt::RightArrow);
    more_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    more_->setAutoRaise(true);
    more_->setFont(A50Visual::font(16, QFont::Normal));
    more_->setCursor(Qt::PointingHandCursor);
    // A disclosure row, not a button that stays pressed while open.
    more_->setStyleSheet("QToolButton { border: none; padding: 2px 0px; }");
    manual_ = text(model.manualLine, 16, QFont::Normal, A50Visual::ink());
    manual_->setObjectName("a50-focused-guide-manual");
    // Hidden explicitly, so that showing the card later does not show this label with its other
    // children.
    manual_->setVisible(false);
    // Follows toggled and not clicked, so checking the button from code through disclosureButton()
    // opens the line too.
    connect(more_, &QToolButton::toggled, this, [this](bool open) {
        more_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        manual_->setVisible(open);
    });
    disclosure->addWidget(more_, 0, Qt::AlignLeft);
    disclosure->addWidget(manual_);
    // Adding the layout to the card's column also makes the card the parent, and so the owner, of
    // the button and the manual label.
    column->addLayout(disclosure);
    // Takes up spare height, so the content stays together at the top.
    column->addStretch(1);
}

} // namespace tonemoor
