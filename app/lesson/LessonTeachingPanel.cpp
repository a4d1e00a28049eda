/*
 * Builds a fixed column of teaching widgets once, then fills, shows or hides them from a
 * TeachingPanelContent value. showContent is the way in for each refresh: it sets the single
 * labels itself and hands the step rows and detail lines to showRows and showDetails. shownRows_
 * and shownWaitFeedback_ remember the last content, so a refresh that repeats it does not scroll.
 * Scrolling is queued until after the refresh and acts on the scroll area around the panel, if
 * there is one. Button presses go the other way, to the model.
 */
#include "app/lesson/LessonTeachingPanel.h"

#include "app/lesson/LessonScreenModel.h"
#include "app/lesson/LessonTexts.h"
#include "app/ui/a50/TeachingDiagrams.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/QtText.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"
#include "app/workspace/LessonResultPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tonemoor {

namespace T = LessonTexts;

namespace {

// The label starts empty; showContent supplies the words. Mouse selection lets the learner copy
// them.
QLabel* text(int size, const QColor& colour, const char* name, QWidget* parent) {
    QLabel* label = DesignKit::label({}, size, QFont::Normal, colour, parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* secondaryButton(const char* title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    A50WorkspaceSecondaryStyle::apply(button);
    return button;
}

// Visibility, text and accessible name change together, so a screen reader does not get an old
// message. No value hides and empties the label; an empty string that is present leaves it shown
// without text.
void setShownText(QLabel* label, const std::optional<std::string>& value) {
    label->setVisible(value.has_value());
    label->setText(qText(value.value_or("")));
    AccessibleText::setName(*label, label->text());
}

} // namespace

// C++ initialises members in the order the class declares them, not the order written here. So
// supplied_, hintRow_ and panel_ must be declared before the widgets that take them as parents,
// and rows_ before rowsLayout_. detailsLayout_ is null until the body builds the content of
// details_.
LessonTeachingPanel::LessonTeachingPanel(LessonScreenModel& model, QWidget* parent)
    : QWidget(parent), model_(model), optionalBanner_(new QWidget(this)),
      resultPanel_(new LessonResultPanel({}, {}, false, std::nullopt, this)), rows_(new QWidget(this)),
      rowsLayout_(new QVBoxLayout(rows_)),
      stepsSaving_(text(13, A50Visual::secondaryInk(), "lesson-steps-saving", this)),
      keyboardProblem_(text(14, A50Visual::warning(), "lesson-keyboard-problem", this)),
      supplied_(new QWidget(this)), suppliedMusic_(new A50PrimaryButton(T::openSuppliedMusic, supplied_)),
      workflowIssue_(text(14, A50Visual::warning(), "lesson-workflow-issue", supplied_)),
      audioProblem_(text(14, A50Visual::warning(), "lesson-audio-problem", this)),
      waitFeedback_(text(14, A50Visual::secondaryInk(), "lesson-wait-feedback", this)),
      hintRow_(new QWidget(this)), hintPrompt_(text(14, A50Visual::ink(), "lesson-hint-prompt", hintRow_)),
      hint_(secondaryButton(T::showHint, "lesson-show-hint", hintRow_)), control_(new Disclosure({}, this)),
      controlAction_(text(14, A50Visual::ink(), "lesson-control-action", nullptr)), panel_(new QWidget(this)),
      panelAction_(text(14, A50Visual::ink(), "lesson-panel-action", panel_)),
      panelConfirm_(secondaryButton(T::checkedTheA50, "lesson-confirm-panel", panel_)),
      details_(new Disclosure(T::howChecked, this)), detailsLayout_(nullptr) {
    setObjectName("lesson-teaching");
    // The order of the addWidget calls is the order on screen. A box layout gives hidden widgets
    // no room, so the blocks that showContent hides leave no gap.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // 1. Where the step stands.
    optionalBanner_->setObjectName("lesson-optional-practice-banner");
    auto* banner = new QVBoxLayout(optionalBanner_);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(6);
    banner->addWidget(
        DesignKit::label(T::optionalPractice, 17, QFont::DemiBold, A50Visual::ink(), optionalBanner_));
    banner->addWidget(
        DesignKit::label(T::optionalPracticeBanner, 14, QFont::Normal, A50Visual::ink(), optionalBanner_));
    // The holder's name joins both lines, title first, so the banner can be read out as one item.
    optionalBanner_->setAccessibleName(QString(T::optionalPractice) + ". " + T::optionalPracticeBanner);
    column->addWidget(optionalBanner_);
    resultPanel_->setObjectName("lesson-result");
    column->addWidget(resultPanel_);
    rows_->setObjectName("lesson-step-rows");
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(12);
    column->addWidget(rows_);
    column->addWidget(stepsSaving_);
    column->addWidget(keyboardProblem_);

    // 2. Supplied music.
    supplied_->setObjectName("lesson-supplied-music");
    auto* suppliedColumn = new QVBoxLayout(supplied_);
    suppliedColumn->setContentsMargins(0, 0, 0, 0);
    suppliedColumn->setSpacing(8);
    suppliedMusic_->setObjectName("lesson-open-supplied-music");
    suppliedMusic_->setAccessibleName(T::openSuppliedMusic);
    suppliedColumn->addWidget(suppliedMusic_, 0, Qt::AlignLeft);
    suppliedColumn->addWidget(
        DesignKit::label(T::suppliedMusicRoute, 14, QFont::Normal, A50Visual::ink(), supplied_));
    // This label sits inside supplied_, so its message can be seen only while that block is shown.
    suppliedColumn->addWidget(workflowIssue_);
    column->addWidget(supplied_);

    // 3 and 4. The sound and the wait mode.
    column->addWidget(audioProblem_);
    column->addWidget(waitFeedback_);

    // 5. The hint of a step played from memory.
    hintRow_->setObjectName("lesson-hint");
    auto* hintColumn = new QVBoxLayout(hintRow_);
    hintColumn->setContentsMargins(0, 0, 0, 0);
    hintColumn->setSpacing(8);
    hintColumn->addWidget(hintPrompt_);
    hintColumn->addWidget(hint_, 0, Qt::AlignLeft);
    column->addWidget(hintRow_);

    // 6 and 7. The A50's control and a panel change the take waits for.
    control_->setObjectName("lesson-control-guide");
    // controlAction_ was made without a parent because it belongs inside the disclosure, not
    // directly in the panel.
    control_->setContent(controlAction_);
    column->addWidget(control_);
    panel_->setObjectName("lesson-panel-confirmation");
    auto* panelColumn = new QVBoxLayout(panel_);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(8);
    panelColumn->addWidget(panelAction_);
    panelColumn->addWidget(panelConfirm_, 0, Qt::AlignLeft);
    column->addWidget(panel_);

    // 8. What the check measures and what it cannot.
    details_->setObjectName("lesson-details");
    auto* detailsContent = new QWidget;
    // Kept as a member because showDetails adds its labels here later.
    detailsLayout_ = new QVBoxLayout(detailsContent);
    detailsLayout_->setContentsMargins(0, 8, 0, 0);
    detailsLayout_->setSpacing(8);
    details_->setContent(detailsContent);
    column->addWidget(details_);
    // The stretch takes the spare height and holds the blocks together at the top.
    column->addStretch(1);

    // The handlers touch no widget; what they change reaches the screen through showContent. With
    // the panel as context object, Qt drops these connections when it is destroyed.
    connect(suppliedMusic_, &QPushButton::clicked, this, [this] { model_.openSuppliedMusic(); });
    connect(hint_, &QPushButton::clicked, this, [this] { model_.showHint(); });
    connect(panelConfirm_, &QPushButton::clicked, this, [this] { model_.confirmPanelAction(); });
}

void LessonTeachingPanel::showContent(const TeachingPanelContent& c) {
    using Result = TeachingPanelContent::Result;
    optionalBanner_->setVisible(c.result == Result::optionalPractice);
    // Optional practice hides the result even when there is one. Its text is still updated below,
    // so it is current when shown again.
    resultPanel_->setVisible(c.resultPanel.has_value() && c.result != Result::optionalPractice);
    if (c.resultPanel) {
        const ResultPanelContent& r = *c.resultPanel;
        resultPanel_->setResult(qText(r.title), qText(r.summary), r.passed,
                                r.savingStatus ? std::optional(qText(*r.savingStatus)) : std::nullopt);
    }
    // A new step is read from its first line; a new feedback line within a step is brought into view.
    const bool newStep = c.stepRows != shownRows_;
    // newStep must be worked out before this call, which overwrites shownRows_; afterwards the two
    // lists would be equal every time.
    showRows(c.stepRows);
    rows_->setVisible(!c.stepRows.empty());
    setShownText(stepsSaving_, c.result == Result::steps ? c.stepsSavingStatus : std::nullopt);
    setShownText(keyboardProblem_, c.keyboardProblem);

    supplied_->setVisible(c.showsSuppliedMusic);
    setShownText(workflowIssue_, c.workflowIssue);
    // audioProblem holds a string either way, so the flag decides whether it is shown.
    setShownText(audioProblem_, c.showsAudioProblem ? std::optional(c.audioProblem) : std::nullopt);
    setShownText(waitFeedback_, c.waitFeedback);
    // Placed once the new texts are laid out.
    if (newStep)
        QMetaObject::invokeMethod(this, &LessonTeachingPanel::showFirstLine, Qt::QueuedConnection);
    else if (c.waitFeedback && c.waitFeedback != shownWaitFeedback_)
        QMetaObject::invokeMethod(this, &LessonTeachingPanel::revealWaitFeedback, Qt::QueuedConnection);
    // Stored after the comparison above. The same line on the next refresh does not scroll again,
    // but one that goes away and comes back does, because the empty value between was stored too.
    // Feedback that arrives with a new step is recorded without being revealed, as the first line
    // takes precedence.
    shownWaitFeedback_ = c.waitFeedback;
    hintRow_->setVisible(c.hintPrompt.has_value());
    hintPrompt_->setText(qText(c.hintPrompt.value_or("")));

    control_->setVisible(c.controlGuide.has_value());
    if (c.controlGuide) {
        control_->setTitle(qText(c.controlGuide->title));
        controlAction_->setText(qText(c.controlGuide->action));
    }
    // The optional carries the action's text itself, so its presence shows the block and its
    // absence clears the label.
    panel_->setVisible(c.panelConfirmation.has_value());
    panelAction_->setText(qText(c.panelConfirmation.value_or("")));
    showDetails(c.details);
}

// The lists are compared whole, so a change in one row rebuilds them all.
void LessonTeachingPanel::showRows(const std::vector<StepRowContent>& rows) {
    // A step's row is built when the steps change, not on every refresh, so that the
    // learner's place in a long instruction is kept.
    if (rows == shownRows_)
        return;
    shownRows_ = rows;
    // takeAt gives up the layout item but does not delete its widget, so both are deleted here;
    // the row's label and visual go with the widget as its children. An empty layout returns null,
    // which ends the loop.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const StepRowContent& row : rows) {
        auto* rowWidget = new QWidget(rows_);
        rowWidget->setObjectName(qText("lesson-step-" + row.stepID));
        auto* rowColumn = new QVBoxLayout(rowWidget);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(8);
        QLabel* instructions =
            DesignKit::label(qText(row.instructions), 16, QFont::Normal, A50Visual::ink(), rowWidget);
        instructions->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rowColumn->addWidget(instructions);
        if (row.visual)
            rowColumn->addWidget(new TeachingVisualView(*row.visual, rowWidget));
        rowsLayout_->addWidget(rowWidget);
    }
}

// Labels are added when there are too few and then reused. After 3 lines, a call with 2 hides and
// empties the third label; a later call with 5 adds two more.
void LessonTeachingPanel::showDetails(const std::vector<std::string>& lines) {
    while (detailLines_.size() < lines.size()) {
        QLabel* line = DesignKit::label({}, 13, QFont::Normal, A50Visual::secondaryInk());
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detailsLayout_->addWidget(line);
        detailLines_.push_back(line);
    }
    for (std::size_t i = 0; i < detailLines_.size(); ++i) {
        const bool shown = i < lines.size();
        detailLines_[i]->setVisible(shown);
        detailLines_[i]->setText(shown ? qText(lines[i]) : QString());
    }
}

// isVisibleTo asks whether a label would show if the panel did, so this also works while the
// panel's window is hidden. Labels inside a hidden block are left out.
QStringList LessonTeachingPanel::visibleTexts() const {
    QStringList texts;
    for (QLabel* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            texts << label->text();
    return texts;
}

// A scroll area holds its content in a viewport, so the direct parent is not the area and the
// search must climb. Without one the result is null and both callers do nothing.
QScrollArea* LessonTeachingPanel::scrollArea() const {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    return nullptr;
}

void LessonTeachingPanel::showFirstLine() {
    if (QScrollArea* area = scrollArea())
        area->verticalScrollBar()->setValue(0);
}

// The call was queued, so a later refresh may have hidden the line by now; the check then leaves
// the scroll position alone.
void LessonTeachingPanel::revealWaitFeedback() {
    // After a wrong key the learner looks for the key to play: in a short window the teaching
    // area is a few lines high, and its scroll area brings that line into view.
    if (!waitFeedback_->isVisible())
        return;
    // The 4 is a vertical margin in pixels, which keeps the line off the edge.
    if (QScrollArea* area = scrollArea())
        area->ensureWidgetVisible(waitFeedback_, 0, 4);
}

} // namespace tonemoor
