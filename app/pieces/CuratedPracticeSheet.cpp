/*
 * Builds the practice sheet for one curated piece and keeps its choice panel in step with the
 * practice setup. The sheet creates the MIDI screen first, then lays the panel over that screen's
 * model inside a holder widget the screen was given. Control runs in a loop: a click or a pick in
 * a combo box calls the panel's model, and the model's changed signal runs refresh, which reads
 * the setup again and rewrites the widgets. The widgets hold no practice state of their own, so
 * the setup remains the one source for what they show.
 */
#include "app/pieces/CuratedPracticeSheet.h"

#include "app/imports/ImportWidgets.h"
#include "app/pieces/PiecesWidgets.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/SheetFit.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tonemoor {

using ImportWidgets::qText;

namespace {

// Pairs each bar's label with its number, so 5 becomes "Bar 5" carrying 5. The number is stored as
// qlonglong because std::int64_t is a different type, long, on some platforms; the selected values
// in refresh are wrapped the same way and the pick handlers read them back with toLongLong.
std::vector<std::pair<QString, QVariant>> barItems(const std::vector<std::int64_t>& bars) {
    std::vector<std::pair<QString, QVariant>> items;
    for (const std::int64_t bar : bars)
        items.emplace_back(QString("Bar %1").arg(bar), QVariant::fromValue<qlonglong>(bar));
    return items;
}

} // namespace

// Creates and wires the widgets once, while the values that can change are filled in by refresh. A
// new control therefore needs both halves: its connection here and its update there.
CuratedPanelView::CuratedPanelView(MIDIImportModel& screen, CuratedMusicPiece piece, QWidget* parent)
    : QWidget(parent), model_(screen, std::move(piece)) {
    setObjectName("curated-panel");
    auto* column = DesignKit::column(20, this);
    // The piece parameter was moved into model_ by the initialiser list and must not be read any
    // more, so its texts come from model_.piece().
    column->addWidget(
        ImportWidgets::label(qText(model_.piece().preparation), 14, QFont::Normal, false, this));
    column->addWidget(
        ImportWidgets::label(qText(model_.piece().practiceGuide), 14, QFont::Normal, true, this));

    auto* listenRow = DesignKit::row(12);
    listen_ = ImportWidgets::borderedButton(CuratedPanelTexts::listen, "curated-listen", this);
    listenRow->addWidget(listen_, 0, Qt::AlignVCenter);
    listenRow->addWidget(
        ImportWidgets::label(qText(CuratedPanelTexts::listenCaption()), 12, QFont::Normal, true, this), 1,
        Qt::AlignVCenter);
    column->addLayout(listenRow);
    // The same button starts and stops the guide. The handler doesn't touch the title; refresh
    // takes it from the model's listenTitle.
    connect(listen_, &QPushButton::clicked, this, [this] { model_.toggleGuidePlayback(); });

    // card() fills this pointer through its argument, so it is null until the next statement has
    // run. The card widget is then recovered as the parent of its layout and becomes the parent of
    // the controls inside.
    QVBoxLayout* choices = nullptr;
    column->addWidget(ImportWidgets::card("curated-choices", 12, choices, this));
    QWidget* card = choices->parentWidget();
    choices->addWidget(ImportWidgets::heading(CuratedPanelTexts::choicesTitle, 18, card));
    const auto passage = ImportWidgets::picker(CuratedPanelTexts::passage, "curated-passage", 380, card);
    passage_ = passage.box;
    choices->addWidget(passage.group);
    // activated is emitted only when the user picks an item, not when code changes the current
    // index. Refresh can therefore refill the pickers without its own update coming back as a new
    // choice; currentIndexChanged would not give that guarantee.
    connect(passage_, &QComboBox::activated, this,
            [this](int index) { model_.choosePassage(passage_->itemData(index).toString() == "whole"); });

    // Both bar pickers sit in one wrapper so that refresh can hide or show them with a single call
    // when the passage switches between whole and custom.
    barRange_ = new QWidget(card);
    barRange_->setMaximumWidth(500);
    auto* range = DesignKit::row(12, barRange_);
    const auto from = ImportWidgets::picker(CuratedPanelTexts::from, "curated-from", 200, barRange_);
    const auto through = ImportWidgets::picker(CuratedPanelTexts::through, "curated-through", 200, barRange_);
    from_ = from.box;
    through_ = through.box;
    range->addWidget(from.group);
    range->addWidget(through.group);
    choices->addWidget(barRange_);
    connect(from_, &QComboBox::activated, this,
            [this](int index) { model_.chooseFrom(from_->itemData(index).toLongLong()); });
    connect(through_, &QComboBox::activated, this,
            [this](int index) { model_.chooseThrough(through_->itemData(index).toLongLong()); });

    auto* speedAndHands = new QWidget(card);
    speedAndHands->setMaximumWidth(500);
    auto* speedRow = DesignKit::row(12, speedAndHands);
    const auto speed = ImportWidgets::picker(CuratedPanelTexts::speed, "curated-speed", 200, speedAndHands);
    const auto hands = ImportWidgets::picker(CuratedPanelTexts::hands, "curated-hands", 200, speedAndHands);
    speed_ = speed.box;
    hands_ = hands.box;
    handsGroup_ = hands.group;
    speedRow->addWidget(speed.group);
    speedRow->addWidget(hands.group);
    choices->addWidget(speedAndHands);
    connect(speed_, &QComboBox::activated, this,
            [this](int index) { model_.chooseSpeed(speed_->itemData(index).toDouble()); });
    // The part travels through the item data as an int and is cast back here, so refresh must
    // store the items with the same static_cast<int>. The item's position is never used as the
    // part, since handOptions decides which entries exist and in what order.
    connect(hands_, &QComboBox::activated, this, [this](int index) {
        model_.choosePart(static_cast<PracticePart>(hands_->itemData(index).toInt()));
    });

    const auto mode = ImportWidgets::picker(CuratedPanelTexts::mode, "curated-mode", 380, card);
    mode_ = mode.box;
    choices->addWidget(mode.group);
    std::vector<std::pair<QString, QVariant>> modes;
    for (const AssessmentMode value :
         {AssessmentMode::learn, AssessmentMode::practice, AssessmentMode::perform})
        modes.emplace_back(qText(CuratedPanelModel::modeTitle(value)), static_cast<int>(value));
    ImportWidgets::showItems(mode_, modes, static_cast<int>(screen.setup().sessionMode()));
    // As with the hands, the enum value is restored from the item data, not from the index, so
    // reordering the list of modes would not change what a pick means.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        model_.chooseMode(static_cast<AssessmentMode>(mode_->itemData(index).toInt()));
    });

    openPlayer_ = new A50PrimaryButton(CuratedPanelTexts::openPlayer, card);
    openPlayer_->setObjectName("curated-open-player");
    openPlayer_->setAccessibleName(CuratedPanelTexts::openPlayer);
    // The player opens in the page's place.
    ImportWidgets::actsOncePerGesture(*openPlayer_);
    choices->addWidget(openPlayer_, 0, Qt::AlignLeft);
    connect(openPlayer_, &QPushButton::clicked, this, [this] { model_.openPlayer(); });
    // This caption and the held note below are both created here and hidden or shown by refresh,
    // depending on whether the player can be opened.
    partialCaption_ = ImportWidgets::label(CuratedPanelTexts::partialCaption, 12, QFont::Normal, true, card);
    choices->addWidget(partialCaption_);
    heldNote_ = ImportWidgets::label(CuratedPanelTexts::heldNote, 13, QFont::Normal, false, card);
    ImportWidgets::setWarning(heldNote_, true);
    choices->addWidget(heldNote_);
    auto* prepare =
        ImportWidgets::borderedButton(CuratedPanelTexts::prepareWhole, "curated-prepare-whole", card);
    prepare->setAccessibleName(CuratedPanelTexts::prepareWhole);
    choices->addWidget(prepare, 0, Qt::AlignLeft);
    connect(prepare, &QPushButton::clicked, this, [this] { model_.prepareWholePerformance(); });
    choices->addWidget(ImportWidgets::label(CuratedPanelTexts::wholeCaption, 12, QFont::Normal, true, card));

    auto* phrases = new QWidget(this);
    auto* phraseColumn = DesignKit::column(10, phrases);
    phraseColumn->addWidget(ImportWidgets::heading(CuratedPanelTexts::phrasesTitle, 15, phrases));
    // The phrase buttons are built once from the piece, which stays the same for the life of the
    // panel, so refresh has nothing to do for them.
    for (const auto& phrase : CuratedPanelModel::phrases(model_.piece())) {
        auto* button =
            ImportWidgets::borderedButton(qText(phrase.title), qText("curated-phrase-" + phrase.id), phrases);
        button->setAccessibleName(qText(phrase.title));
        // The phrase is captured by value because the list being looped over is a temporary that
        // is gone after the loop, long before a click can arrive.
        connect(button, &QPushButton::clicked, this, [this, phrase] { model_.choosePhrase(phrase); });
        phraseColumn->addWidget(button, 0, Qt::AlignLeft);
    }
    column->addWidget(phrases);

    history_ = new Disclosure(CuratedPanelTexts::historyTitle, this);
    history_->setObjectName("curated-history");
    historyRows_ = ImportWidgets::label({}, 12, QFont::Normal, false, history_);
    historyRows_->setContentsMargins(0, 8, 0, 0);
    history_->setContent(historyRows_);
    column->addWidget(history_);

    // The connection covers later changes only, so the direct call that follows gives the widgets
    // their first values and visibility.
    connect(&model_, &CuratedPanelModel::changed, this, &CuratedPanelView::refresh);
    refresh();
}

// Copies the whole state of the model into the widgets, whichever part of it changed. It only
// reads the setup, so running it again with nothing changed leaves the same values on show.
void CuratedPanelView::refresh() {
    const MIDIPieceSetup& setup = model_.screen().setup();
    const QString listen = qText(model_.listenTitle());
    // It starts the guide and becomes its Stop: a press acts on the title the learner has seen.
    if (listen != listen_->text())
        if (auto* gate = listen_->findChild<PressGate*>())
            gate->changed();
    // Must stay after the comparison above, which needs the old text to tell whether the button's
    // meaning has changed.
    listen_->setText(listen);
    listen_->setAccessibleName(listen);
    ImportWidgets::showItems(passage_,
                             {{CuratedPanelTexts::whole, "whole"}, {CuratedPanelTexts::custom, "custom"}},
                             setup.wholePiece() ? "whole" : "custom");
    // With the whole piece chosen the range is hidden, yet its pickers are still filled below, so
    // they are up to date when the user switches to selected bars.
    barRange_->setVisible(!setup.wholePiece());
    ImportWidgets::showItems(from_, barItems(model_.fromBars()),
                             QVariant::fromValue<qlonglong>(setup.selectedBar()));
    ImportWidgets::showItems(through_, barItems(model_.throughBars()),
                             QVariant::fromValue<qlonglong>(setup.selectedEndBar()));
    std::vector<std::pair<QString, QVariant>> speeds;
    for (const auto& [title, value] : model_.speedOptions())
        speeds.emplace_back(qText(title), value);
    // The current speed is passed as a double, like the item values. The model adds a stored speed
    // outside its usual three to the options, so there is an item for it to match.
    ImportWidgets::showItems(speed_, speeds, setup.speed());
    std::vector<std::pair<QString, QVariant>> hands;
    for (const auto& [title, part] : model_.handOptions())
        hands.emplace_back(qText(title), static_cast<int>(part));
    ImportWidgets::showItems(hands_, hands, static_cast<int>(setup.practicePart()));
    std::vector<std::pair<QString, QVariant>> modes;
    for (const AssessmentMode value :
         {AssessmentMode::learn, AssessmentMode::practice, AssessmentMode::perform})
        modes.emplace_back(qText(CuratedPanelModel::modeTitle(value)), static_cast<int>(value));
    ImportWidgets::showItems(mode_, modes, static_cast<int>(setup.sessionMode()));

    // One answer drives three widgets. When it is true the button shows, and the caption too if
    // the model asks for it; when false only the held note shows. The button and the note are thus
    // never offered together.
    const bool player = model_.showsOpenPlayer();
    openPlayer_->setVisible(player);
    partialCaption_->setVisible(player && model_.showsPartialCaption());
    heldNote_->setVisible(!player);

    // With no saved results the whole disclosure disappears, title included, instead of opening
    // onto an empty label. Rows are formatted with the application's default locale at the time of
    // the refresh.
    const auto rows = model_.history(QLocale());
    history_->setVisible(!rows.empty());
    historyRows_->setText(ImportWidgets::joinLines(rows));
}

// The close callback is handed straight to the base class, which runs it once; nothing in this
// body calls it.
CuratedPracticeSheet::CuratedPracticeSheet(const CuratedPracticeRequest& request,
                                           PracticeSessionController& controller,
                                           PracticeEnvironment environment, std::function<void()> close,
                                           QWidget* window)
    : CloseOnceSheet(std::move(close), window) {
    const QString title = qText(request.piece.title);
    ImportWidgets::prepareSheet(this, "curated-practice-sheet", title);
    // A practice sheet: the falling notes get whatever room the window has.
    SheetFit::apply(this, QSize(sheetMinimumWidth, sheetMinimumHeight), SheetFit::Growth::withTheWindow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    auto* heading = new QLabel(title, this);
    heading->setObjectName("curated-practice-title");
    heading->setFont(A50Visual::font(15, QFont::DemiBold));
    header->addWidget(heading);
    header->addStretch(1);
    return_ = new QPushButton("Return to Pieces", this);
    return_->setObjectName("curated-practice-return");
    return_->setAccessibleName("Return to Pieces");
    A50WorkspaceSecondaryStyle::apply(return_);
    // Returning goes through the dialog's own accept, so the button closes the sheet by the
    // ordinary dialog route and needs no call to the close callback.
    connect(return_, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(return_);
    column->addLayout(header);

    // The screen owns its model; the panel is made over it once the screen exists.
    auto* panelHolder = new QWidget;
    auto* holderColumn = DesignKit::column(0, panelHolder);
    // The screen wants its piece area at construction, but the panel needs the screen's model. The
    // empty holder breaks that circle: it goes in first and receives the panel afterwards. The
    // panel keeps a reference to the model, so the model must outlive it.
    screen_ = new MIDIImportView({request.fileID, request.piece, false}, controller, environment, nullptr,
                                 panelHolder, this);
    panel_ = new CuratedPanelView(screen_->model(), request.piece, panelHolder);
    holderColumn->addWidget(panel_);
    // The stretch of 1 gives the screen all height left over by the header, which keeps its
    // natural size as the window grows.
    column->addWidget(screen_, 1);
}

void CuratedPracticeSheet::paintEvent(QPaintEvent*) {
    PiecesWidgets::paintSheet(*this);
}

} // namespace tonemoor
