/*
 * Lays out the Journey page's widgets and refills them from the model's current page. The
 * constructor builds the fixed parts once, and showPage() then shows, hides or refills them. The
 * views nest: a pack section holds world cards and one open-world view, which holds lesson rows
 * and quest sections with rows of their own. Data goes down through their display() methods. A
 * press goes the other way, as the action last displayed or a fixed one, handed to Perform; the
 * click handlers connected here change no widget themselves.
 */
#include "app/learn/JourneyPageView.h"

#include "app/learn/LearnTexts.h"
#include "app/learn/LearnWidgets.h"
#include "app/ui/a50/DrawingAccessibility.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/CardButton.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/Placeholder.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/WidgetList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace tonemoor {

namespace T = LearnTexts;
namespace S = LearnStyle;

namespace {

using Perform = LearnPageView::Perform;
using DesignKit::column;
using DesignKit::row;

// The dashboard's next lesson with the button that opens it.
class NextLessonCardView final : public PlainCard {
public:
    // Until display() runs, action_ holds an OpenLesson with an empty key, the variant's first
    // alternative. showPage() calls display() whenever it makes the card visible, so a press finds
    // the action of the lesson on view.
    explicit NextLessonCardView(Perform perform)
        : PlainCard(16), perform_(std::move(perform)),
          world_(learnLabel(12, QFont::DemiBold, A50Visual::accent(), "journey-next-world")),
          title_(learnLabel(24, QFont::DemiBold, A50Visual::ink(), "journey-next-title")),
          objective_(learnLabel(15, QFont::Normal, A50Visual::secondaryInk(), "journey-next-objective")),
          minutes_(learnLabel(12, QFont::Normal, A50Visual::secondaryInk(), "journey-next-minutes")),
          button_(new A50PrimaryButton({})) {
        setObjectName("journey-next-lesson");
        auto* layout = column(12, this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(world_);
        layout->addWidget(title_);
        layout->addWidget(objective_);
        auto* footer = row(12);
        // The minutes keep to one line, and the stretch after them pushes the button to the far
        // end of the footer.
        minutes_->setWordWrap(false);
        footer->addWidget(minutes_, 0, Qt::AlignVCenter);
        footer->addStretch(1);
        button_->setObjectName("journey-next-lesson-button");
        // It opens the lesson in the page's place.
        new PressGate(*button_);
        button_->setAccessibleName(T::continueLesson);
        footer->addWidget(button_);
        layout->addLayout(footer);
        // Reads action_ at the moment of the press, so display() can swap the action without
        // connecting again; a second connection would perform it twice.
        connect(button_, &QPushButton::clicked, this, [this] { perform_(action_); });
    }

    void display(const JourneyNextLessonCard& card) {
        action_ = card.action;
        setLabelText(world_, card.worldTitle);
        setLabelText(title_, card.title);
        setLabelText(objective_, card.objective);
        setLabelText(minutes_, card.minutesLine);
        button_->setText(qText(card.buttonTitle));
        // Replaces the general name from the constructor: the button title "Start" and the lesson
        // "First notes" give "Start First notes".
        button_->setAccessibleName(qText(card.buttonTitle) + " " + qText(card.title));
        // The new text may need another width, so the layout is told to ask for the size again.
        button_->updateGeometry();
    }

private:
    Perform perform_;
    LearnActionValue action_;
    QLabel* world_;
    QLabel* title_;
    QLabel* objective_;
    QLabel* minutes_;
    A50PrimaryButton* button_;
};

// A world of a pack: its state, title, summary and lesson count; pressing it opens the world.
class WorldCardButton final : public CardButton {
public:
    // The whole card is the button: its own clicked signal performs the action, and the labels and
    // symbols are only its content. The chevron is the same on every card, so no pointer to it is
    // kept.
    explicit WorldCardButton(Perform perform)
        : CardButton(A50Surface::cornerRadius), perform_(std::move(perform)),
          symbol_(new SymbolView({}, 23, A50Visual::secondaryInk())),
          title_(learnLabel(21, QFont::DemiBold, A50Visual::ink())),
          summary_(learnLabel(S::body, QFont::Normal, A50Visual::secondaryInk())),
          detail_(learnLabel(S::body, QFont::Normal, A50Visual::secondaryInk())) {
        auto* layout = row(14, this);
        layout->setContentsMargins(A50Surface::padding, A50Surface::padding, A50Surface::padding,
                                   A50Surface::padding);
        layout->addWidget(symbol_, 0, Qt::AlignVCenter);
        auto* texts = column(5);
        texts->addWidget(title_);
        texts->addWidget(summary_);
        texts->addWidget(detail_);
        layout->addLayout(texts, 1);
        layout->addWidget(new SymbolView("chevron.right", 16, A50Visual::secondaryInk()), 0,
                          Qt::AlignVCenter);
        finish();
        connect(this, &QAbstractButton::clicked, this, [this] { perform_(action_); });
    }

    void display(const JourneyWorldCard& card) {
        action_ = card.action;
        // The name follows the world shown, not the widget: the key "core:w1" gives
        // "journey-world-core:w1", and a later display() with another world renames the card.
        setObjectName(qText("journey-world-" + card.worldKey));
        setAccessibleName(qText(card.title));
        // Name and description sit on the button itself, so a screen reader that lands on the card
        // has the title, summary and detail without visiting the labels.
        setAccessibleDescription(qText(card.summary + " " + card.detail));
        symbol_->setSymbol(card.symbol);
        symbol_->setColour(card.accented ? A50Visual::accent() : A50Visual::secondaryInk());
        setLabelText(title_, card.title);
        setLabelText(summary_, card.summary);
        setLabelText(detail_, card.detail);
    }

    // The height comes from the row layout at the given width, margins included, so text that
    // wraps onto more lines in a narrow window makes the card taller. It needs the layout that the
    // constructor installs.
    int heightForWidth(int width) const override { return layout()->heightForWidth(width); }
    bool hasHeightForWidth() const override { return true; }

private:
    Perform perform_;
    LearnActionValue action_;
    SymbolView* symbol_;
    QLabel* title_;
    QLabel* summary_;
    QLabel* detail_;
};

// One lesson of the open world: what it is, where the learner stands with it, and the buttons
// that open it (or its run in another version) on the lesson screen.
class LessonRowView final : public A50Surface {
public:
    // addButton() already runs in the initialiser list, before the row has a layout or a lesson.
    // That works because it only connects to this row and captures an index, and actions_,
    // declared ahead of the buttons, is constructed by then. Keep that order of the fields.
    explicit LessonRowView(Perform perform)
        : perform_(std::move(perform)), title_(learnLabel(17, QFont::DemiBold, A50Visual::ink())),
          length_(learnLabel(S::subheadline, QFont::Normal, A50Visual::secondaryInk())),
          status_(new SymbolLine(S::caption, QFont::Medium)),
          cleared_(new SymbolLine(S::caption, QFont::Medium)),
          hint_(fixedLabel(T::unlockHint, S::caption, QFont::Normal, A50Visual::secondaryInk())),
          step_(learnLabel(S::caption, QFont::Normal, A50Visual::secondaryInk())), previous_(addButton(0)),
          main_(addButton(1)), replay_(addButton(2)) {
        auto* layout = row(16, this);
        auto* texts = column(4);
        texts->addWidget(title_);
        texts->addWidget(length_);
        texts->addWidget(status_);
        // These words are the same for every lesson, so they are set once and display() only
        // switches the line's visibility, while the status line above gets new content each time.
        cleared_->setContent("checkmark.seal.fill", T::requiredSkillsCleared, A50Visual::success());
        texts->addWidget(cleared_);
        texts->addWidget(hint_);
        texts->addWidget(step_);
        layout->addLayout(texts, 1);
        for (A50BorderedButton* button : {previous_, main_, replay_})
            layout->addWidget(button, 0, Qt::AlignVCenter);
    }

    void display(const JourneyLessonRow& lesson) {
        setObjectName(qText("journey-lesson-row-" + lesson.key));
        setLabelText(title_, lesson.title);
        setLabelText(length_, lesson.lengthLine);
        status_->setContent(lesson.statusSymbol, lesson.status,
                            lesson.accented ? A50Visual::accent() : A50Visual::secondaryInk());
        cleared_->setVisible(lesson.showsClearedLine);
        hint_->setVisible(lesson.showsUnlockHint);
        // Without a step line the label is hidden and keeps its former text, which is replaced the
        // next time there is one.
        step_->setVisible(lesson.stepLine.has_value());
        if (lesson.stepLine)
            setLabelText(step_, *lesson.stepLine);
        // The indexes must match those given to addButton(). The prefixes keep a row's object
        // names apart: the key "k1" gives "journey-lesson-previous-k1", "journey-lesson-k1" and
        // "journey-lesson-replay-k1".
        showButton(0, "journey-lesson-previous-", lesson.previousRun, lesson);
        showButton(1, "journey-lesson-", lesson.main, lesson);
        showButton(2, "journey-lesson-replay-", lesson.secondReplay, lesson);
    }

private:
    // Makes one of the row's buttons with a title that showButton() later replaces. The handler
    // captures the index, not an action, and looks up actions_[index] on each press, so showing
    // another lesson only has to store a new action in that slot.
    A50BorderedButton* addButton(std::size_t index) {
        auto* button = new A50BorderedButton(T::start, {}, 13);
        // It opens the lesson in the page's place.
        new PressGate(*button);
        connect(button, &QPushButton::clicked, this, [this, index] { perform_(actions_[index]); });
        return button;
    }

    // Fills the button that the index stands for: 0 is previous_, 1 is main_ and 2 is replay_.
    // Without a value it hides the button and stops, leaving the old title and action behind. That
    // does no harm, since a hidden button takes no clicks and the next value replaces both.
    void showButton(std::size_t index, const std::string& namePrefix,
                    const std::optional<JourneyLessonButton>& shown, const JourneyLessonRow& lesson) {
        A50BorderedButton* button = std::array{previous_, main_, replay_}[index];
        button->setObjectName(qText(namePrefix + lesson.key));
        button->setVisible(shown.has_value());
        if (!shown)
            return;
        actions_[index] = shown->action;
        button->setText(qText(shown->title));
        // Several rows can carry the same button title, so the lesson's title is added to tell
        // them apart when read aloud.
        button->setAccessibleName(button->text() + " " + qText(lesson.title));
        button->setEnabled(shown->enabled);
        button->updateGeometry();
    }

    Perform perform_;
    std::array<LearnActionValue, 3> actions_;
    QLabel* title_;
    QLabel* length_;
    SymbolLine* status_;
    SymbolLine* cleared_;
    QLabel* hint_;
    QLabel* step_;
    A50BorderedButton* previous_;
    A50BorderedButton* main_;
    A50BorderedButton* replay_;
};

// Shared by the open world and its side quests. The factory captures perform by reference, and
// both callers pass their own perform_ member, which outlives the list they hold; each row then
// takes its own copy.
void showLessons(WidgetList<LessonRowView>& list, const std::vector<JourneyLessonRow>& lessons,
                 const Perform& perform) {
    list.showItems(
        lessons, [&perform] { return new LessonRowView(perform); },
        [](LessonRowView& view, const JourneyLessonRow& lesson) { view.display(lesson); });
}

// "Optional · " and a side quest's purpose over its lessons.
class QuestSectionView final : public QWidget {
public:
    explicit QuestSectionView(Perform perform)
        : perform_(std::move(perform)), heading_(learnLabel(S::headline, QFont::DemiBold, A50Visual::ink())) {
        auto* layout = column(10, this);
        layout->setContentsMargins(0, 6, 0, 0);
        layout->addWidget(heading_);
        auto* lessons = column(10);
        layout->addLayout(lessons);
        // The list is given the inner column only, so the heading stays outside it, above the
        // rows.
        lessons_ = std::make_unique<WidgetList<LessonRowView>>(*lessons);
    }

    void display(const JourneyQuestSection& quest) {
        setObjectName(qText("journey-quest-" + quest.id));
        setLabelText(heading_, quest.heading);
        showLessons(*lessons_, quest.lessons, perform_);
    }

private:
    Perform perform_;
    QLabel* heading_;
    // As a member, the list is destroyed before QWidget's destructor deletes the layout it was
    // given.
    std::unique_ptr<WidgetList<LessonRowView>> lessons_;
};

// The open world: its notes, its lessons and its side quests.
class WorldDetailView final : public QWidget {
public:
    // The title, the notes and the two list columns are stacked once in a fixed order, and a
    // hidden note takes no room. Words that don't depend on the world are set here, the rest in
    // display().
    explicit WorldDetailView(Perform perform)
        : perform_(std::move(perform)),
          title_(learnLabel(S::title2, QFont::Bold, A50Visual::ink(), "journey-world-title")),
          summary_(learnLabel(16, QFont::Normal, A50Visual::secondaryInk())),
          locked_(new SymbolLine(S::body, QFont::Normal)), complete_(new SymbolLine(S::body, QFont::Medium)),
          lastNote_(fixedLabel(T::lastWorldComplete, 16, QFont::Normal, A50Visual::secondaryInk(),
                               "journey-last-world-note")) {
        setObjectName("journey-world-detail");
        auto* layout = column(10, this);
        layout->addWidget(title_);
        layout->addWidget(summary_);
        locked_->setObjectName("journey-world-locked");
        locked_->setContent("lock", T::worldLocked, A50Visual::secondaryInk());
        // A locked world offers nothing to press: what it says is where the focus of the card
        // it opened from goes, and a reader hears why, in the world's place, rather than be
        // sent back to the page's top.
        locked_->setFocusPolicy(Qt::TabFocus);
        // The spoken text repeats the constant given to setContent() above, so a change of the
        // message has to reach both calls.
        DrawingAccessibility::combine(locked_, QString::fromUtf8(T::worldLocked));
        FocusRing::overlay(*locked_, 6);
        layout->addWidget(locked_);
        complete_->setObjectName("journey-world-complete");
        complete_->setContent("checkmark.seal", T::completedWithGuidance, A50Visual::success());
        layout->addWidget(complete_);
        layout->addWidget(lastNote_);
        auto* lessons = column(10);
        layout->addLayout(lessons);
        lessons_ = std::make_unique<WidgetList<LessonRowView>>(*lessons);
        auto* quests = column(10);
        layout->addLayout(quests);
        quests_ = std::make_unique<WidgetList<QuestSectionView>>(*quests);
    }

    // Refills the same view for whichever world is open. The three notes follow separate flags and
    // nothing here keeps two from showing together, so which combinations occur is up to the
    // model.
    void display(const JourneyWorldDetail& detail) {
        setLabelText(title_, detail.title);
        setLabelText(summary_, detail.summary);
        locked_->setVisible(detail.showsLocked);
        complete_->setVisible(detail.showsComplete);
        lastNote_->setVisible(detail.showsLastWorldNote);
        showLessons(*lessons_, detail.lessons, perform_);
        // Each quest section runs showLessons() on a list of its own, so its rows stay apart from
        // the world's rows above.
        quests_->showItems(
            detail.quests, [this] { return new QuestSectionView(perform_); },
            [](QuestSectionView& view, const JourneyQuestSection& quest) { view.display(quest); });
    }

private:
    Perform perform_;
    QLabel* title_;
    QLabel* summary_;
    SymbolLine* locked_;
    SymbolLine* complete_;
    QLabel* lastNote_;
    std::unique_ptr<WidgetList<LessonRowView>> lessons_;
    std::unique_ptr<WidgetList<QuestSectionView>> quests_;
};

// One learner pack: its world cards or the open world, then a divider.
class PackSectionView final : public QWidget {
public:
    // detail_ is built from perform_, not from the parameter, which has been moved from by then.
    // This relies on perform_ being declared before detail_.
    explicit PackSectionView(Perform perform)
        : perform_(std::move(perform)), detail_(new WorldDetailView(perform_)) {
        auto* layout = column(0, this);
        auto* entries = column(14);
        entries->setContentsMargins(0, 8, 0, 8);
        auto* cards = column(14);
        entries->addLayout(cards);
        cards_ = std::make_unique<WidgetList<WorldCardButton>>(*cards);
        entries->addWidget(detail_);
        layout->addLayout(entries);
        layout->addWidget(learnDivider());
    }

    // Shows the pack as cards, as an open world or not at all. With three cards and no detail the
    // section is visible and detail_ hidden; with no cards and a detail only the world shows; with
    // neither, the whole section disappears, divider included.
    void display(const JourneyPackSection& section) {
        setObjectName(qText("journey-pack-" + section.packID));
        // A pack with nothing to show (another pack's world is open) takes no room: a ladder of
        // empty dividers would look broken.
        setVisible(!section.cards.empty() || section.detail);
        cards_->showItems(
            section.cards,
            [this] {
                // The world a card opens shows in the cards' place.
                auto* card = new WorldCardButton(perform_);
                // detail_ lives as long as the section and is refilled for each world, so the
                // successor declared here stays right whichever world the card shows later.
                FocusKeeper::declareSuccessor(*card, detail_);
                return card;
            },
            [](WorldCardButton& card, const JourneyWorldCard& world) { card.display(world); });
        // Filled before it shows, so that its lessons' buttons show with it: the focus of the card
        // it takes the place of goes to the first of them.
        if (section.detail)
            detail_->display(*section.detail);
        // Without an open world the view is hidden but keeps its last content until another world
        // is displayed in it.
        detail_->setVisible(section.detail.has_value());
    }

private:
    Perform perform_;
    WorldDetailView* detail_;
    std::unique_ptr<WidgetList<WorldCardButton>> cards_;
};

} // namespace

// The parts that showPage() has to reach again. The raw pointers own nothing: the widgets belong
// to their Qt parents once they are in the page's layout. Only the list of sections is owned here,
// and it goes before the base class deletes the page's children.
struct JourneyPageView::Widgets {
    A50ConnectionBadge* badge = nullptr;
    NextLessonCardView* next = nullptr;
    A50BorderedButton* back = nullptr;
    QLabel* title = nullptr;
    QWidget* emptyState = nullptr;
    SymbolLine* libraryIssue = nullptr;
    std::unique_ptr<WidgetList<PackSectionView>> sections;
};

// Adds the parts from top to bottom, then fills them with showPage(), so the page has content
// before it first appears. The model is kept by reference and must outlive the page. The handlers
// capture perform by value: although the local is a reference, each lambda holds its own copy of
// the function.
JourneyPageView::JourneyPageView(JourneyPageModel& model, LearnActions actions, QWidget* parent)
    : LearnPageView(model, std::move(actions), 18, parent), model_(model), w_(std::make_unique<Widgets>()) {
    setObjectName("journey-page");
    QVBoxLayout* page = frame()->column();
    const Perform& perform = this->perform();

    // The header: the page's title and subtitle, and the keyboard's connection.
    {
        auto* header = row(12);
        auto* titles = column(4);
        titles->addWidget(fixedLabel(T::learn, 28, QFont::DemiBold, A50Visual::ink(), "journey-title"));
        titles->addWidget(fixedLabel(T::journeySubtitle, S::body, QFont::Normal, A50Visual::secondaryInk(),
                                     "journey-subtitle"));
        header->addLayout(titles, 1);
        // The press always asks for the same thing, whether or not the keyboard is connected;
        // showPage() sets the connection state.
        w_->badge = new A50ConnectionBadge(false, [perform] { perform(LearnAction::OpenA50{}); });
        w_->badge->setObjectName("journey-connection-badge");
        header->addWidget(w_->badge, 0, Qt::AlignTop);
        page->addLayout(header);
    }

    w_->next = new NextLessonCardView(perform);
    page->addWidget(w_->next);

    w_->back = new A50BorderedButton(T::backToJourney, "chevron.left", 13);
    w_->back->setObjectName("journey-back");
    // The worlds show in place of the open one.
    new PressGate(*w_->back);
    // An OpenWorld without a key asks for all worlds again. The handler leaves the page as it is;
    // the cards return when showPage() reads a page that has them.
    connect(w_->back, &QPushButton::clicked, this,
            [perform] { perform(LearnAction::OpenWorld{std::nullopt}); });
    page->addWidget(w_->back, 0, Qt::AlignLeft);

    {
        auto* titleRow = row(12);
        w_->title = learnLabel(20, QFont::DemiBold, A50Visual::ink(), "journey-section-title");
        titleRow->addWidget(w_->title, 1, Qt::AlignVCenter);
        // Held only in a local, since showPage() never changes this button: it stays visible
        // whatever the page shows.
        auto* library = new A50BorderedButton(T::contentLibrary, "books.vertical", 13);
        library->setObjectName("journey-content-library");
        connect(library, &QPushButton::clicked, this,
                [perform] { perform(LearnAction::ShowContentLibrary{}); });
        titleRow->addWidget(library, 0, Qt::AlignVCenter);
        page->addLayout(titleRow);
    }

    {
        // Built up front like the other parts and switched by showPage(). Its install button sends
        // the same action as the library button above.
        w_->emptyState = new QWidget;
        w_->emptyState->setObjectName("journey-empty-state");
        auto* layout = column(16, w_->emptyState);
        layout->setContentsMargins(0, 24, 0, 24);
        auto* placeholder = new Placeholder("pianokeys", T::beginWithAWorld, T::curriculumCouldNotOpen);
        placeholder->setObjectName("journey-begin-placeholder");
        layout->addWidget(placeholder);
        auto* install = new A50PrimaryButton(T::installContent);
        install->setObjectName("journey-install-content");
        connect(install, &QPushButton::clicked, this,
                [perform] { perform(LearnAction::ShowContentLibrary{}); });
        layout->addWidget(install, 0, Qt::AlignHCenter);
        page->addWidget(w_->emptyState);
    }

    w_->libraryIssue = new SymbolLine(S::body, QFont::Medium);
    w_->libraryIssue->setObjectName("journey-library-issue");
    page->addWidget(w_->libraryIssue);

    // Last in the page, so packs appear below the notices. The sections themselves are made by the
    // showPage() call that ends the constructor.
    auto* sections = column(0);
    page->addLayout(sections);
    w_->sections = std::make_unique<WidgetList<PackSectionView>>(*sections);
    frame()->finish();
    showPage();
}

// Defined here, where Widgets is complete; the header only declares it, and unique_ptr cannot
// delete an incomplete type.
JourneyPageView::~JourneyPageView() = default;

// Brings every changing part in line with the model's page. It can run any number of times,
// because it only sets state and connects nothing. Optional parts are filled only when the page
// has them: without a next lesson the card is hidden and its old texts and action stay unread
// until a lesson returns.
void JourneyPageView::showPage() {
    const JourneyPage& page = model_.page();
    Widgets& w = *w_;
    w.badge->setConnected(page.connected);
    w.next->setVisible(page.nextLesson.has_value());
    if (page.nextLesson)
        w.next->display(*page.nextLesson);
    w.back->setVisible(page.showsBack);
    setLabelText(w.title, page.title);
    w.emptyState->setVisible(page.showsEmptyState);
    w.libraryIssue->setVisible(page.libraryIssue.has_value());
    if (page.libraryIssue)
        w.libraryIssue->setContent("exclamationmark.triangle", *page.libraryIssue, A50Visual::warning());
    // The first function makes a section and the second fills one, so the filling code is the same
    // for a new section and for one already there.
    w.sections->showItems(
        page.sections, [this] { return new PackSectionView(perform()); },
        [](PackSectionView& view, const JourneyPackSection& section) { view.display(section); });
    // Comes last, once the texts, the visibility and the sections that decide the page's size are
    // settled.
    frame()->fit();
}

} // namespace tonemoor
