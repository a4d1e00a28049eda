/*
 * Builds the widgets of the Practice page once, then rewrites their contents from the model's
 * current page. The page constructor lays out fixed labels and a nested column per list, and
 * showPage fills them, giving each list one function that makes a row and another that fills it; a
 * pack's section repeats this for its own lists. Presses travel the other way: a button keeps the
 * action from its last display and hands it to the perform function. Which skill details are open
 * is remembered in the section view and does not go through perform.
 */
#include "app/learn/PracticePageView.h"

#include "app/learn/LearnTexts.h"
#include "app/learn/LearnWidgets.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/WidgetList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace tonemoor {

namespace T = LearnTexts;
namespace S = LearnStyle;

namespace {

using Perform = LearnPageView::Perform;
using DesignKit::column;
using DesignKit::row;

// The suggested session: what to begin with and the button that opens it.
class SessionCardView final : public PlainCard {
public:
    // The card is built without a session. Its begin line, object names and action arrive with
    // display, which therefore has to run before the card is of use.
    explicit SessionCardView(Perform perform)
        : PlainCard(14), perform_(std::move(perform)),
          begin_(
              learnLabel(S::subheadline, QFont::Normal, A50Visual::secondaryInk(), "practice-session-begin")),
          start_(new A50PrimaryButton(T::startSession)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(16);
        auto* texts = column(5);
        texts->addWidget(fixedLabel(T::suggestedSession, S::headline, QFont::DemiBold, A50Visual::ink()));
        texts->addWidget(begin_);
        layout->addLayout(texts, 1);
        layout->addSpacing(8);
        layout->addWidget(start_, 0, Qt::AlignVCenter);
        // The handler reads action_ when the press happens instead of capturing an action here, so
        // this single connection stays right after each later display.
        connect(start_, &QPushButton::clicked, this, [this] { perform_(action_); });
    }

    // The pack ID goes into the object names because the page can show several sections at once,
    // each with its own card and start button.
    void display(const PracticeSessionCard& card, const std::string& packID) {
        action_ = card.action;
        setObjectName(qText("practice-session-" + packID));
        start_->setObjectName(qText("practice-start-session-" + packID));
        setLabelText(begin_, card.beginLine);
        // The spoken name joins the button's text and the begin line with a colon, so the button
        // still says what it starts when it is reached without the label beside it.
        start_->setAccessibleName(qText(std::string(T::startSession) + ": " + card.beginLine));
    }

private:
    Perform perform_;
    LearnActionValue action_;
    QLabel* begin_;
    A50PrimaryButton* start_;
};

// A skill's practice state: one line, and for skills practised live the "Practice details"
// group. Its expanded state belongs to the skill, kept by the section across refreshes.
class SkillRowView final : public QWidget {
public:
    // The callback receives the skill ID and the new state. The row does not store the state
    // itself; the caller does, and passes it back through display.
    explicit SkillRowView(std::function<void(const std::string&, bool)> expandedChanged)
        : line_(learnLabel(S::body, QFont::Normal, A50Visual::ink())),
          details_(new Disclosure(T::practiceDetails)),
          detailsLine_(learnLabel(S::caption, QFont::Normal, A50Visual::secondaryInk())) {
        auto* layout = column(2, this);
        layout->addWidget(line_);
        details_->toggle()->setFont(A50Visual::font(S::caption, QFont::Medium));
        details_->setContent(detailsLine_);
        layout->addWidget(details_);
        // The callback is moved into the connection, which is its only holder. skillID_ is read
        // when the signal comes, so a row that has been given another skill reports under the new
        // ID.
        connect(details_, &Disclosure::expandedChanged, this,
                [this, changed = std::move(expandedChanged)](bool expanded) { changed(skillID_, expanded); });
    }

    // skillID_ is set first and the expanded state last. A signal raised by setExpanded would be
    // reported under the ID held at that moment, and an old ID would record the state for the
    // wrong skill.
    void display(const PracticeSkillRow& skill, bool expanded) {
        skillID_ = skill.skillID;
        setObjectName(qText("practice-skill-" + skill.skillID));
        setLabelText(line_, skill.text);
        // A skill confirmed in a lesson is set in the smaller caption size and the secondary
        // colour. Both branches are written out on each display, so a row changes back when the
        // flag does.
        line_->setFont(A50Visual::font(skill.confirmedInLesson ? S::caption : S::body));
        DesignKit::setTextColour(line_,
                                 skill.confirmedInLesson ? A50Visual::secondaryInk() : A50Visual::ink());
        // Without details the whole group is hidden, and its line is set to empty text below so
        // that nothing from an earlier display stays in it.
        details_->setVisible(skill.details.has_value());
        details_->toggle()->setObjectName(qText("practice-details-" + skill.skillID));
        AccessibleText::setName(*details_->toggle(), qText(skill.detailsName));
        setLabelText(detailsLine_, skill.details.value_or(std::string()));
        details_->setExpanded(expanded);
    }

private:
    std::string skillID_;
    QLabel* line_;
    Disclosure* details_;
    QLabel* detailsLine_;
};

// A lesson of the session: its title and minutes, opening it when pressed.
class RouteButton final : public QPushButton {
public:
    explicit RouteButton(Perform perform) : perform_(std::move(perform)) {
        setIcon(Symbols::icon("play.circle", A50Visual::accent(), 18));
        setIconSize(QSize(18, 18));
        setFont(A50Visual::font(S::body, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        // Maximum makes the text's own width the upper limit, so the pressable area ends with the
        // title instead of stretching across the column.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // %1 is the accent colour and %2 the pressed one. The style removes the border, so the
        // underline is the rule that marks keyboard focus.
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                     " padding: 3px 0; text-align: left; }"
                                     "QPushButton:pressed { color: %2; }"
                                     "QPushButton:focus { text-decoration: underline; }")
                          .arg(A50Visual::accent().name(), A50Visual::pressedAccent().name()));
        connect(this, &QPushButton::clicked, this, [this] { perform_(action_); });
    }

    void display(const PracticeRouteRow& lesson, const std::string& packID) {
        action_ = lesson.action;
        // Pack and lesson ID together name the button: lesson "l1" of pack "a50.course" gives
        // "practice-route-a50.course:l1". Two packs may use the same lesson ID, so the lesson ID
        // alone would not do.
        setObjectName(qText("practice-route-" + packID + ":" + lesson.lessonID));
        setText(qText(lesson.text));
        // Reads the text back from the button, so it has to follow setText.
        setAccessibleName(text());
    }

private:
    Perform perform_;
    LearnActionValue action_;
};

// One playable learner pack: its session, due skills, skill states and route, then a divider.
class PracticeSectionView final : public QWidget {
public:
    explicit PracticeSectionView(Perform perform)
        : perform_(std::move(perform)), title_(learnLabel(19, QFont::DemiBold, A50Visual::ink())),
          session_(new SessionCardView(perform_)),
          routeHeading_(fixedLabel(T::inThisSession, S::subheadline, QFont::Bold, A50Visual::ink())),
          nothingDue_(fixedLabel(T::noSkillDue, S::body, QFont::Normal, A50Visual::ink())) {
        auto* outer = column(0, this);
        auto* layout = column(12);
        layout->setContentsMargins(0, 12, 0, 12);
        layout->addWidget(title_);
        layout->addWidget(session_);
        auto* suggestions = column(6);
        layout->addLayout(suggestions);
        // The list works on a nested column of its own. Rows added or removed there stay between
        // the session card and the skills, whatever their number.
        suggestions_ = std::make_unique<WidgetList<SymbolLine>>(*suggestions);
        auto* skills = column(8);
        layout->addLayout(skills);
        skills_ = std::make_unique<WidgetList<SkillRowView>>(*skills);
        routeHeading_->setObjectName("practice-route-heading");
        layout->addWidget(routeHeading_);
        auto* route = column(2);
        layout->addLayout(route);
        route_ = std::make_unique<WidgetList<RouteButton>>(*route);
        nothingDue_->setObjectName("practice-nothing-due");
        layout->addWidget(nothingDue_);
        outer->addLayout(layout);
        // The divider goes into the outer column, outside the inner layout's margins, so 12 pixels
        // separate it from the section's last widget.
        outer->addWidget(learnDivider());
    }

    void display(const PracticeSection& section) {
        setObjectName(qText("practice-section-" + section.packID));
        setLabelText(title_, section.title);
        // Without a session the card is only hidden and keeps its earlier contents, because
        // display needs a session to read from.
        session_->setVisible(section.session.has_value());
        if (section.session)
            session_->display(*section.session, section.packID);
        suggestions_->showItems(
            section.suggestions, [] { return new SymbolLine(S::subheadline, QFont::Normal); },
            [](SymbolLine& line, const PracticeSuggestionRow& suggestion) {
                line.setObjectName(qText("practice-suggestion-" + suggestion.skillID));
                line.setContent(suggestion.symbol, suggestion.text, A50Visual::ink());
            });
        skills_->showItems(
            section.skills,
            [this] {
                // The row reports each change into expanded_, where the next display of the
                // section looks it up again.
                return new SkillRowView(
                    [this](const std::string& skillID, bool expanded) { expanded_[skillID] = expanded; });
            },
            [this](SkillRowView& row, const PracticeSkillRow& skill) {
                // find is used instead of the index operator, so a skill that was never toggled
                // counts as collapsed without an entry being added for it.
                const auto found = expanded_.find(skill.skillID);
                row.display(skill, found != expanded_.end() && found->second);
            });
        routeHeading_->setVisible(!section.route.empty());
        const std::string packID = section.packID;
        route_->showItems(
            section.route, [this] { return new RouteButton(perform_); },
            [&packID](RouteButton& button, const PracticeRouteRow& lesson) {
                button.display(lesson, packID);
            });
        nothingDue_->setVisible(section.showsNothingDue);
    }

private:
    // Has to stay declared before session_. Members are initialised in declaration order, and
    // session_ is built from this member because the constructor's parameter has been moved from
    // by then.
    Perform perform_;
    QLabel* title_;
    SessionCardView* session_;
    std::unique_ptr<WidgetList<SymbolLine>> suggestions_;
    std::unique_ptr<WidgetList<SkillRowView>> skills_;
    // Expanded state by skill ID. No code here removes an entry, so a skill that leaves the
    // section and comes back finds its old state as long as this view lives.
    std::map<std::string, bool> expanded_;
    QLabel* routeHeading_;
    std::unique_ptr<WidgetList<RouteButton>> route_;
    QLabel* nothingDue_;
};

} // namespace

// The plain pointers do not own their widgets: Qt makes a widget added to a layout the child of
// the widget that layout belongs to. The constructor has to set each pointer before showPage runs,
// since showPage uses them without a null check.
struct PracticePageView::Widgets {
    QLabel* learningIssue = nullptr;
    std::unique_ptr<WidgetList<A50StatusBanner>> storeIssues;
    QLabel* record = nullptr;
    std::unique_ptr<WidgetList<PracticeSectionView>> sections;
    QLabel* installHint = nullptr;
    QLabel* historyHeading = nullptr;
    std::unique_ptr<WidgetList<QLabel>> history;
    Disclosure* backup = nullptr;
    QWidget* backupSlot = nullptr;
};

PracticePageView::PracticePageView(PracticePageModel& model, LearnActions actions, QWidget* parent)
    : LearnPageView(model, std::move(actions), 16, parent), model_(model), w_(std::make_unique<Widgets>()) {
    setObjectName("practice-page");
    QVBoxLayout* page = frame()->column();
    Widgets& w = *w_;

    page->addWidget(fixedLabel(T::practice, 28, QFont::DemiBold, A50Visual::ink(), "practice-title"));
    page->addWidget(
        fixedLabel(T::practiceSubtitle, 15, QFont::Normal, A50Visual::secondaryInk(), "practice-subtitle"));
    w.learningIssue = learnLabel(S::body, QFont::Medium, A50Visual::warning(), "learning-issue");
    page->addWidget(w.learningIssue);
    auto* banners = column(12);
    page->addLayout(banners);
    w.storeIssues = std::make_unique<WidgetList<A50StatusBanner>>(*banners);
    w.record = learnLabel(S::headline, QFont::DemiBold, A50Visual::ink(), "practice-learning-record");
    page->addWidget(w.record);

    auto* sections = column(0);
    page->addLayout(sections);
    w.sections = std::make_unique<WidgetList<PracticeSectionView>>(*sections);
    w.installHint = fixedLabel(T::installAPack, S::body, QFont::Normal, A50Visual::secondaryInk(),
                               "practice-install-hint");
    page->addWidget(w.installHint);

    w.historyHeading =
        fixedLabel(T::recentHistory, S::title2, QFont::Bold, A50Visual::ink(), "practice-history-heading");
    page->addWidget(w.historyHeading);
    auto* history = column(6);
    page->addLayout(history);
    w.history = std::make_unique<WidgetList<QLabel>>(*history);

    page->addSpacing(12);
    w.backup = new Disclosure(T::libraryAndBackup);
    w.backup->setObjectName("practice-library-and-backup");
    w.backup->toggle()->setObjectName("practice-library-and-backup-toggle");
    w.backup->toggle()->setFont(A50Visual::font(S::headline, QFont::DemiBold));
    w.backupSlot = new QWidget;
    w.backupSlot->setObjectName("practice-backup-slot");
    // Gives the slot the layout that setBackupPanel later fetches with layout(). Without it that
    // call would return null.
    column(0, w.backupSlot);
    w.backup->setContent(w.backupSlot);
    // A press is sent on as an action carrying the new state. showPage later sets the group from
    // the page's backupToolsExpanded, so the two agree once the model has followed.
    connect(w.backup, &Disclosure::expandedChanged, this,
            [this](bool expanded) { perform()(LearnAction::ShowBackupTools{expanded}); });
    page->addWidget(w.backup);
    frame()->finish();
    // The first display happens here because a virtual call from the base constructor would not
    // reach this override. It comes last, when all the widgets exist.
    showPage();
}

// Defined here because deleting Widgets through the unique_ptr needs the complete type, which the
// header only declares.
PracticePageView::~PracticePageView() = default;

Disclosure* PracticePageView::backupGroup() const {
    return w_->backup;
}

// Passing null empties the slot. Any other panel has to be a different one from the panel on show,
// because the old one is deleted before the new one is added.
void PracticePageView::setBackupPanel(QWidget* panel) {
    QLayout* slot = w_->backupSlot->layout();
    // takeAt hands over the item and returns null once the layout is empty, which ends the loop.
    // Widget and layout item are separate objects, so both are deleted.
    while (QLayoutItem* item = slot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (panel) {
        slot->addWidget(panel);
        // Shown before the frame is fitted, since a layout reserves no space for a hidden widget.
        panel->show();
    }
    frame()->fit();
}

void PracticePageView::showPage() {
    const PracticePage& page = model_.page();
    Widgets& w = *w_;
    // Optional fields follow one pattern here: the label's visibility follows whether there is a
    // value, and a missing value also clears the text.
    w.learningIssue->setVisible(page.learningIssue.has_value());
    setLabelText(w.learningIssue, page.learningIssue.value_or(std::string()));
    w.storeIssues->showItems(
        page.storeIssues, [] { return new A50StatusBanner(T::savedDataNeedsAttention, {}, true); },
        [](A50StatusBanner& banner, const std::string& issue) {
            banner.setObjectName("store-issue");
            banner.setContent(T::savedDataNeedsAttention, qText(issue), true);
        });
    w.record->setVisible(page.record.has_value());
    w.record->setText(qText(page.record.value_or(std::string())));
    // The spoken form is a separate field of the page, so screen readers can be given other
    // wording than the text on show.
    w.record->setAccessibleName(qText(page.recordSpoken.value_or(std::string())));

    w.sections->showItems(
        page.sections, [this] { return new PracticeSectionView(perform()); },
        [](PracticeSectionView& view, const PracticeSection& section) { view.display(section); });
    w.installHint->setVisible(page.showsInstallHint);
    w.historyHeading->setVisible(page.showsHistory);
    w.history->showItems(
        page.history, [] { return learnLabel(S::subheadline, QFont::Normal, A50Visual::ink()); },
        [](QLabel& line, const PracticeHistoryRow& record) {
            line.setObjectName(qText("practice-history-" + record.id));
            setLabelText(&line, record.text);
        });
    // Expanding or collapsing follows the window's state; changing it here tells the window
    // nothing new, since the state already holds this value.
    const QSignalBlocker quiet(w.backup);
    w.backup->setExpanded(page.backupToolsExpanded);
    frame()->fit();
}

} // namespace tonemoor
