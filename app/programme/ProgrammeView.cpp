/*
 * Shows the fluency sheet and turns clicks into calls on its view model. The window hands packs
 * and evidence to setSnapshot(), the model recomputes and signals, and showModel() writes the
 * texts in place, rebuilding the brief rows or function cards when their data differ from the copy
 * last drawn. Edits in the pickers, the search field and the music group go to the model and come
 * back by the same path. Choosing a brief sets the model's chosen task, which presentReport()
 * turns into one modal report; its finish clears the choice.
 */
#include "app/programme/ProgrammeView.h"

#include "app/programme/ProgrammeOperationView.h"
#include "app/programme/SheetLook.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/SheetFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

// A row or card on the light blue wash with rounded corners.
class WashCard final : public QWidget {
public:
    WashCard(int spacing, QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
        layout_->setContentsMargins(14, 14, 14, 14);
        layout_->setSpacing(spacing);
    }
    QVBoxLayout* layout() const { return layout_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Only the rounded shape is filled, so the corners outside the 10 pixel radius keep the
        // background of the list behind the card.
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, A50Visual::accentWash());
    }

private:
    // Owned by the widget it was installed on; the pointer just saves callers a cast from
    // QWidget::layout().
    QVBoxLayout* layout_;
};

// The title, a flexible space and the status label.
QHBoxLayout* titleLine(QWidget* parent, const std::string& title, const std::string& status) {
    // Created without a parent: the caller must add it to a layout, which then owns it.
    auto* line = new QHBoxLayout;
    auto* name = SheetLook::label(parent, 15, QFont::DemiBold);
    name->setText(QString::fromStdString(title));
    line->addWidget(name, 1);
    auto* label = SheetLook::label(parent, 12);
    // The status stays on one line at its natural width, and the title, with stretch 1, takes the
    // rest. Top alignment keeps the status level with the first line of a title that wraps.
    label->setWordWrap(false);
    label->setText(QString::fromStdString(status));
    line->addWidget(label, 0, Qt::AlignTop);
    return line;
}

QPushButton* cardButton(QWidget* parent, const QString& title, const QString& objectName) {
    auto* button = new A50BorderedButton(title, "", 13, parent);
    button->setObjectName(objectName);
    return button;
}

// Takes an optional so that plain strings and optional recall lines can both be passed; an absent
// text gives an empty label.
QLabel* captionLine(QWidget* parent, const std::optional<std::string>& text, bool secondary) {
    auto* caption = SheetLook::label(parent, 12, QFont::Normal, secondary);
    caption->setText(QString::fromStdString(text.value_or("")));
    return caption;
}

} // namespace

// The third model argument is its dismiss callback: when a recall step opens, the model calls it
// and this sheet closes. It captures this during construction but runs later, from recallBrief().
ProgrammeView::ProgrammeView(PracticeSessionController& controller, LocalLearningStore* store,
                             ProgrammeViewModel::OpenLesson openLesson, std::function<void()> onSaved,
                             QWidget* parent)
    : QDialog(parent), model_(controller, std::move(openLesson), [this] { accept(); }), controller_(controller),
      store_(store),
      onSaved_(std::move(onSaved)) {
    setObjectName("programme-sheet");
    setAccessibleName("Fluency & recall");
    setWindowTitle("Fluency & recall");
    setWindowModality(Qt::WindowModal);
    // Room for the task list where the window has it.
    SheetFit::apply(this, QSize(820, 680), SheetFit::Growth::preferred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* title = SheetLook::label(this, 22, QFont::Bold);
    title->setText("Fluency & recall");
    header->addWidget(title, 1);
    // Shown once the window says where the reference opens.
    reference_ = new A50BorderedButton("Preset reference", "", 13, this);
    reference_->setObjectName("programme-preset-reference");
    reference_->setAccessibleName("Preset reference");
    reference_->hide();
    connect(reference_, &QPushButton::clicked, this, [this] {
        if (showReference_)
            showReference_();
    });
    header->addWidget(reference_);
    auto* done = new A50BorderedButton("Done", "", 13, this);
    done->setObjectName("programme-done");
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);

    unavailable_ = SheetLook::label(this, 14);
    unavailable_->setText(ProgrammeViewModel::unavailableText);
    layout->addWidget(unavailable_);

    // Everything that needs a programme sits in this one widget, so showModel() can swap it for
    // the unavailable text with two visibility calls.
    programmeContent_ = new QWidget(this);
    auto* content = new QVBoxLayout(programmeContent_);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    counts_ = SheetLook::label(programmeContent_, 15, QFont::DemiBold);
    content->addWidget(counts_);
    auto* explanation = SheetLook::label(programmeContent_, 14);
    explanation->setText(ProgrammeViewModel::explanation);
    content->addWidget(explanation);
    summary_ = SheetLook::label(programmeContent_, 14, QFont::Normal, true);
    content->addWidget(summary_);
    route_ = SheetLook::label(programmeContent_, 15, QFont::DemiBold);
    content->addWidget(route_);

    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(8);
    // Adds a caption and a combo box to the picker row and returns the box. The caption also
    // serves as the accessible name, and the buddy link ties the label to its box. It captures
    // locals by reference, so it is for use inside this constructor alone.
    const auto picker = [&](const QString& caption, const std::vector<std::string>& options, const QString& name) {
        auto* label = SheetLook::label(programmeContent_, 13);
        label->setWordWrap(false);
        label->setText(caption);
        pickers->addWidget(label);
        auto* box = new QComboBox(programmeContent_);
        box->setObjectName(name);
        box->setAccessibleName(caption);
        for (const std::string& option : options)
            box->addItem(QString::fromStdString(option));
        label->setBuddy(box);
        pickers->addWidget(box);
        pickers->addSpacing(12);
        return box;
    };
    domain_ = picker("Domain", ProgrammeViewModel::domainOptions(), "programme-domain");
    stage_ = picker("Show", ProgrammeViewModel::stageOptions(), "programme-stage");
    pickers->addStretch(1);
    content->addLayout(pickers);
    // textActivated fires on a user's choice but not on setCurrentText(), so showModel() can write
    // the model's value back without calling the model again.
    connect(domain_, &QComboBox::textActivated, this, [this](const QString& t) { model_.setDomain(t.toStdString()); });
    connect(stage_, &QComboBox::textActivated, this, [this](const QString& t) { model_.setFilter(t.toStdString()); });

    search_ = new QLineEdit(programmeContent_);
    search_->setObjectName("programme-search");
    search_->setAccessibleName("Find a function or setting");
    search_->setPlaceholderText("Find a function or setting");
    search_->setFont(A50Visual::font(14));
    // textEdited is likewise silent on setText(), which keeps the redraw from looking like typing.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) { model_.setSearch(t.toStdString()); });
    content->addWidget(search_);
    message_ = SheetLook::label(programmeContent_, 13);
    SheetLook::inkLabel(message_, A50Visual::warning());
    message_->setObjectName("programme-message");
    content->addWidget(message_);

    auto* scroll = new QScrollArea(programmeContent_);
    scroll->setObjectName("programme-scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget(scroll);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 8, 0);
    listLayout->setSpacing(14);
    music_ = new Disclosure("", list);
    music_->setObjectName("programme-music");
    music_->toggle()->setObjectName("programme-music-toggle");
    connect(music_, &Disclosure::expandedChanged, this, [this](bool e) { model_.setShowingMusic(e); });
    listLayout->addWidget(music_);
    heading_ = SheetLook::label(list, 15, QFont::DemiBold);
    heading_->setContentsMargins(0, 8, 0, 0);
    listLayout->addWidget(heading_);
    // The cards have a widget and layout of their own, so rebuildCards() can empty that layout
    // without touching the music group or the heading.
    cards_ = new QWidget(list);
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(14);
    listLayout->addWidget(cards_);
    listLayout->addStretch(1);
    scroll->setWidget(list);
    SheetLook::whiteScroll(scroll->viewport(), list);
    content->addWidget(scroll, 1);
    layout->addWidget(programmeContent_, 1);

    connect(&model_, &ViewModel::changed, this, &ProgrammeView::showModel);
    // Draws the state before the first snapshot, since no changed signal has been sent yet.
    showModel();
}

// An empty function hides the button again.
void ProgrammeView::setPresetReference(std::function<void()> show) {
    showReference_ = std::move(show);
    reference_->setVisible(static_cast<bool>(showReference_));
}

// Equal data returns early, with one exception: packs that are not empty but have given no
// programme go to the model again even when unchanged. Before any snapshot, empty packs and empty
// evidence count as unchanged.
void ProgrammeView::setSnapshot(const std::vector<ContentPack>& packs, const std::vector<LearningEvidence>& evidence) {
    if (model_.packs() == packs && model_.evidence() == evidence && (model_.hasProgramme() || packs.empty()))
        return;
    model_.setSnapshot(packs, evidence);
    // An open report holds its own copy of the evidence, so it must be told separately. Its task,
    // programme and packs stay those it was opened with.
    if (report_)
        report_->model().setEvidence(evidence);
}

void ProgrammeView::showModel() {
    const bool has = model_.hasProgramme();
    unavailable_->setVisible(!has);
    programmeContent_->setVisible(has);
    counts_->setText(QString::fromStdString(model_.retainedCountsLine()));
    summary_->setText(QString::fromStdString(model_.summaryLine()));
    route_->setText(QString::fromStdString(model_.routeLine().value_or("")));
    route_->setVisible(model_.routeLine().has_value());
    // The model changes the domain by itself when a search is typed, so the box has to follow it
    // here.
    domain_->setCurrentText(QString::fromStdString(model_.domain()));
    stage_->setCurrentText(QString::fromStdString(model_.filter()));
    // Writing the text moves the cursor to the end, so it is left alone while it already matches;
    // otherwise typing in the middle of a word would throw the cursor forward.
    if (search_->text().toStdString() != model_.search())
        search_->setText(QString::fromStdString(model_.search()));
    message_->setText(QString::fromStdString(model_.message().value_or("")));
    message_->setVisible(model_.message().has_value());
    music_->setTitle(QString::fromStdString(model_.musicGroupTitle()));
    music_->setExpanded(model_.showingMusic());
    heading_->setText(QString::fromStdString(model_.functionsHeading()));
    // Whole rows are compared, so one changed status or recall line redraws the group, while a
    // change elsewhere leaves its buttons and keyboard focus alone.
    if (shownBriefs_ != model_.briefs())
        rebuildBriefs();
    if (shownCards_ != model_.visibleFunctions())
        rebuildCards();
    presentReport();
}

void ProgrammeView::rebuildBriefs() {
    // The copy is both what the loop reads and what the next comparison in showModel() uses.
    shownBriefs_ = model_.briefs();
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(14);
    for (const ProgrammeBriefRow& brief : shownBriefs_) {
        auto* row = new WashCard(7, rows);
        row->setObjectName(QString::fromStdString("brief-" + brief.taskID));
        row->layout()->addLayout(titleLine(row, brief.title, brief.statusLabel));
        if (brief.recallLine)
            row->layout()->addWidget(captionLine(row, brief.recallLine, false));
        auto* buttons = new QHBoxLayout;
        auto* refresh = cardButton(row, "Refresh the taught lesson",
                                   QString::fromStdString("brief-refresh-" + brief.taskID));
        // The ID is captured by value because brief refers into shownBriefs_, which the next
        // rebuild replaces while the button may still exist.
        connect(refresh, &QPushButton::clicked, this, [this, id = brief.taskID] { model_.refreshTaughtLesson(id); });
        buttons->addWidget(refresh);
        auto* recall = cardButton(row, "Recall this brief", QString::fromStdString("brief-recall-" + brief.taskID));
        // A locked brief disables recall only; the taught lesson stays open to refresh.
        recall->setEnabled(brief.recallEnabled);
        connect(recall, &QPushButton::clicked, this, [this, id = brief.taskID] { model_.recallBrief(id); });
        buttons->addWidget(recall);
        buttons->addStretch(1);
        row->layout()->addLayout(buttons);
        layout->addWidget(row);
    }
    music_->setContent(rows);
}

void ProgrammeView::rebuildCards() {
    shownCards_ = model_.visibleFunctions();
    // takeAt() hands over the item, and deleting a layout item does not delete its widget, so both
    // are deleted here. The widget goes first because it is reached through the item.
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ProgrammeFunctionCard& function : shownCards_) {
        auto* card = new WashCard(8, cards_);
        card->setObjectName(QString::fromStdString("function-" + function.functionID));
        card->layout()->addLayout(titleLine(card, function.title, function.statusLabel));
        card->layout()->addWidget(captionLine(card, function.routeLabel, true));
        auto* buttons = new QHBoxLayout;
        auto* guided =
            cardButton(card, "Guided application", QString::fromStdString("function-guided-" + function.functionID));
        connect(guided, &QPushButton::clicked, this,
                [this, id = function.functionID] { model_.openGuidedApplication(id); });
        buttons->addWidget(guided);
        // Functions whose independent task is played on the instrument carry no brief ID; those
        // tasks are recalled from the music group instead.
        if (function.briefTaskID) {
            auto* brief = cardButton(card, "Independent / recall brief",
                                     QString::fromStdString("function-brief-" + function.functionID));
            brief->setEnabled(function.briefEnabled);
            connect(brief, &QPushButton::clicked, this, [this, id = *function.briefTaskID] { model_.chooseBrief(id); });
            buttons->addWidget(brief);
        }
        buttons->addStretch(1);
        card->layout()->addLayout(buttons);
        if (function.recallLine)
            card->layout()->addWidget(captionLine(card, function.recallLine, true));
        card->layout()->addWidget(captionLine(card, function.sourceLine, true));
        cardsLayout_->addWidget(card);
    }
}

// Runs at the end of each redraw, so it must do nothing while a report is open. report_ is a
// QPointer and turns null when the dialog is deleted, which allows the next report.
void ProgrammeView::presentReport() {
    const auto& chosen = model_.chosenTask();
    if (chosen && !report_ && model_.programme()) {
        report_ = new ProgrammeOperationView(*chosen, *model_.programme(), model_.packs(), model_.evidence(), store_,
                                             controller_, onSaved_, this);
        report_->setAttribute(Qt::WA_DeleteOnClose);
        // Clearing the choice when the report finishes matters: with the task still chosen and
        // report_ null, the next model change would open the same report again.
        connect(report_, &QDialog::finished, this, [this] { model_.closeReport(); });
        // open() returns at once, unlike exec(), so the redraw that led here completes while the
        // report is on screen.
        report_->open();
    }
}

void ProgrammeView::paintEvent(QPaintEvent*) { SheetLook::paintSheet(this); }

} // namespace tonemoor
