/*
 * Builds the whole A50 page once and then keeps its widgets in step with the model. User actions
 * go to the model's setters; the model's changed signal leads to refresh(), which copies the state
 * back into the widgets and opens, replaces or closes the one topic sheet. Two paths are shorter:
 * held keys go straight to the picture, and typing in the search filters the guide list at once.
 * The three tabs exist side by side and refresh() shows one of them. Because refresh() uses
 * widgets from every part, it must first run after all of them are built.
 */
#include "app/explorer/A50ExplorerView.h"

#include "app/explorer/A50ExplorerDetail.h"
#include "app/explorer/A50GuideList.h"
#include "app/explorer/A50InstrumentView.h"
#include "app/explorer/A50ReferenceView.h"
#include "app/explorer/ExplorerTexts.h"
#include "app/explorer/ExplorerWidgets.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/CardButton.h"
#include "app/ui/design/FocusRing.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/AdaptiveGrid.h"
#include "app/ui/toolkit/Placeholder.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/RowOrColumn.h"
#include "app/workspace/A50LayoutSelector.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>


namespace tonemoor {

using ExplorerWidgets::qText;

namespace {

// A rounded panel of one fill behind its children.
class Panel final : public QWidget {
public:
    Panel(QColor fill, qreal radius, QWidget* parent) : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill_);
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    QColor fill_;
    qreal radius_;
};

// The header's chip: a dot in the connection's colour, its words and a chevron, on the
// sidebar's colour.
class ConnectionChip final : public QAbstractButton {
public:
    explicit ConnectionChip(QWidget* parent) : QAbstractButton(parent) {
        setObjectName("explorer-connection-chip");
        setFont(A50Visual::font(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The width depends on the words, hence updateGeometry(). The explicit update() matters when
    // the words stay the same and only the dot's colour changes.
    void setConnected(bool connected, const QString& text) {
        connected_ = connected;
        setText(text);
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        // Left to right: margin 12, dot 7, gap 7, words, gap 7, chevron 9, margin 12. Words 60
        // wide give 114. paintEvent places its parts by the same numbers, so change both together.
        return {12 + 7 + 7 + fontMetrics().horizontalAdvance(text()) + 7 + 9 + 12, 9 + fontMetrics().height() + 9};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = A50Visual::sidebar();
        fill.setAlphaF(0.7f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The half-pixel inset keeps the smoothed edge inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        FocusRing::paintIfFocused(painter, *this, 10);
        // Set again in case the focus ring left a pen behind, which would outline the dot.
        painter.setPen(Qt::NoPen);
        painter.setBrush(connected_ ? A50Visual::success() : A50Visual::secondaryInk());
        const double middle = height() / 2.0;
        // Half the dot's 7 is taken off the middle: in a chip 34 high the dot runs from 13.5 to
        // 20.5. The chevron below does the same with half of its 9.
        painter.drawEllipse(QRectF(12, middle - 3.5, 7, 7));
        painter.setPen(A50Visual::ink());
        painter.setFont(font());
        const int textLeft = 12 + 7 + 7;
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // The box is 2 wider than the measured words so that rounding does not clip the last
        // letter. The chevron is placed from the measured width, without the 2.
        painter.drawText(QRect(textLeft, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        Symbols::draw(painter, QRectF(textLeft + textWidth + 7, middle - 4.5, 9, 9), "chevron.right", A50Visual::ink());
    }

private:
    bool connected_ = false;
};

// A symbol centred on a small rounded wash.
class SymbolBadge final : public QWidget {
public:
    SymbolBadge(std::string symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(A50Visual::accentWash());
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        // An 18 symbol in a 32 badge leaves 7 on each side.
        Symbols::draw(painter, QRectF(7, 7, 18, 18), symbol_, A50Visual::accent());
    }

private:
    std::string symbol_;
};

// Passing the owner installs the layout on it, so call this once per widget. The margins start at
// zero instead of the style's default; callers that want padding set it afterwards.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

A50ExplorerView::A50ExplorerView(MIDIService& midi, Clock* clock, A50ExplorerActions actions, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<A50ExplorerModel>(midi)), actions_(std::move(actions)) {
    setObjectName("explorer-page");
    setAccessibleName("A50");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("explorer-scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the page's width the same when a taller or shorter tab is
    // shown.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(scroll);
    auto* canvas = new QWidget(scroll);
    ExplorerWidgets::fill({scroll->viewport(), canvas}, A50Visual::canvas());
    // One column at most 1320 wide, centred.
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(28, 28, 28, 28);
    auto* body = new QWidget(canvas);
    // The canvas margins of 28 on each side make up the other 56, so the body itself stops at
    // 1264. In a wider window the layout centres it in the space left.
    body->setMaximumWidth(1320 - 56);
    centring->addWidget(body, 1);
    auto* items = column(body, 26);

    items->addWidget(header(body));
    // The tab picker, at most 485 wide and centred.
    auto* picker = new QWidget(body);
    picker->setObjectName("explorer-tabs");
    picker->setAccessibleName(ExplorerTexts::tabPickerLabel);
    picker->setMaximumWidth(485);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the one before.
    auto* group = new QButtonGroup(this);
    for (const A50ExplorerTab tab : allCases<A50ExplorerTab>()) {
        const QString name = tab == A50ExplorerTab::keyboard ? "keyboard" : tab == A50ExplorerTab::guide ? "guide" : "sounds";
        auto* segment = ExplorerWidgets::segment(qText(A50ExplorerTabs::title(tab)), "explorer-tab-" + name, picker);
        group->addButton(segment);
        // On the check, not the click: a screen reader's toggle checks a tab without clicking it.
        connect(segment, &QToolButton::toggled, this, [this, tab](bool on) {
            // A switch of tabs fires toggled twice, off for the old segment and on for the new;
            // the off is ignored because it does not say which tab comes next.
            if (on)
                model_->setTab(tab);
        });
        segments->addWidget(segment);
        tabButtons_[tab] = segment;
    }
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addStretch(1);
    // The large stretch gives the picker nearly the whole row until it reaches 485; beyond that
    // the two equal side stretches share the rest.
    pickerRow->addWidget(picker, 100);
    pickerRow->addStretch(1);
    items->addLayout(pickerRow);

    // Must exist before keyboardTab(), which moves it into its tab.
    picture_ = new A50InstrumentView(clock, body);
    tabs_[A50ExplorerTab::keyboard] = keyboardTab(body);
    tabs_[A50ExplorerTab::guide] = guideTab(body);
    tabs_[A50ExplorerTab::sounds] = soundsTab(body);
    // All the pages go into the same column. Hidden widgets take no room in a layout, so the page
    // shown sits right under the picker whatever the order here.
    for (const auto& [tab, page] : tabs_)
        items->addWidget(page);
    items->addWidget(learnRow(body));
    items->addStretch(1);
    // Called once the canvas has its layout: QScrollArea does not show a widget whose layout is
    // added later.
    scroll->setWidget(canvas);

    connect(picture_, &A50InstrumentView::topicChosen, this, [this](A50ExplorerTopic topic) { model_->openTopic(topic); });
    connect(model_.get(), &ViewModel::changed, this, &A50ExplorerView::refresh);
    // Playing changes the held keys often, so this path relights the picture without a full
    // refresh().
    connect(model_.get(), &A50ExplorerModel::heldKeysChanged, this,
            [this] { picture_->setHeldIndices(model_->heldKeys()); });
    refresh();
}

// The sheet's parent is the window, not this page, so it would outlive the page if it were not
// deleted here. This runs before the members go, while the model is still alive.
A50ExplorerView::~A50ExplorerView() {
    if (sheet_)
        delete sheet_.data();
}

A50ExplorerDetail* A50ExplorerView::sheet() const {
    return sheet_;
}

QWidget* A50ExplorerView::header(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName("explorer-header");
    auto* arrangement = new RowOrColumnLayout(header, 24, 12);
    arrangement->setRowAlignedToTop(true);
    auto* titleBlock = new QWidget(header);
    auto* titles = column(titleBlock, 7);
    auto* title = DesignKit::label(ExplorerTexts::pageTitle, 30, QFont::Bold, A50Visual::ink(), titleBlock);
    // Named as every page's title is, so the window lines the pages' titles up.
    title->setObjectName("page-title");
    titles->addWidget(title);
    titles->addWidget(
        DesignKit::label(ExplorerTexts::pageSubtitle, 15, QFont::Normal, A50Visual::secondaryInk(), titleBlock));
    arrangement->addWidget(titleBlock, 1);
    auto* chip = new ConnectionChip(header);
    connect(chip, &QAbstractButton::clicked, this, [this] { model_->openConnection(); });
    chip_ = chip;
    arrangement->addWidget(chip);
    return header;
}

QWidget* A50ExplorerView::keyboardTab(QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("explorer-keyboard-tab");
    auto* items = column(tab, 26);
    // The picture was made as a child of the page body; as a child of the tab it hides and shows
    // with it.
    picture_->setParent(tab);
    picture_->setContentsMargins(0, 8, 0, 0);
    items->addWidget(picture_);

    auto* row = new QHBoxLayout;
    noteNames_ = new QCheckBox(ExplorerTexts::noteNames, tab);
    noteNames_->setObjectName("explorer-note-names");
    noteNames_->setAccessibleName(ExplorerTexts::noteNames);
    noteNames_->setFont(A50Visual::font(12));
    // One quick gesture sets a toggle once, not on and back off.
    new PressGate(*noteNames_);
    // This also fires when refresh() sets the box, but then it hands the model the value it
    // already has.
    connect(noteNames_, &QCheckBox::toggled, this, [this](bool on) { model_->setShowNames(on); });
    row->addWidget(noteNames_);
    row->addStretch(1);
    layoutButton_ = new QPushButton(tab);
    layoutButton_->setObjectName("explorer-layout-button");
    layoutButton_->setFlat(true);
    layoutButton_->setCursor(Qt::PointingHandCursor);
    layoutButton_->setFont(A50Visual::font(12));
    layoutButton_->setIcon(Symbols::icon("pianokeys", A50Visual::accent(), 14));
    layoutButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px; }")
                                     .arg(A50Visual::accent().name()));
    connect(layoutButton_, &QPushButton::clicked, this, [this] { model_->toggleLayout(); });
    // It shows the layout panel or hides it again: a quick second stroke is no second press.
    new PressGate(*layoutButton_);
    row->addWidget(layoutButton_);
    items->addLayout(row);

    layoutPanel_ = new Panel(A50Visual::surface(), 13, tab);
    layoutPanel_->setObjectName("explorer-layout-panel");
    auto* panel = column(layoutPanel_, 12);
    // Replaces the zero margins that column() set.
    panel->setContentsMargins(20, 20, 20, 20);
    panel->addWidget(DesignKit::label(ExplorerTexts::layoutTitle, 13, QFont::Bold, A50Visual::ink(), layoutPanel_));
    panel->addWidget(
        DesignKit::label(ExplorerTexts::layoutText, 14, QFont::Normal, A50Visual::secondaryInk(), layoutPanel_));
    selector_ = new A50LayoutSelector(layoutPanel_);
    // A choice changes the model's edited layout and nothing else: the picture keeps the confirmed
    // or default mapping until the edit is confirmed.
    connect(selector_, &A50LayoutSelector::mappingChosen, this,
            [this](const A50PanelMapping& mapping) { model_->setLayout(mapping); });
    panel->addWidget(selector_, 0, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    confirm_ = ExplorerWidgets::pushButton(ExplorerTexts::confirmLayout, "explorer-confirm-layout", layoutPanel_);
    connect(confirm_, &QPushButton::clicked, this, [this] { model_->confirmLayout(); });
    buttons->addWidget(confirm_);
    forget_ = ExplorerWidgets::pushButton(ExplorerTexts::settingsChanged, "explorer-settings-changed", layoutPanel_);
    connect(forget_, &QPushButton::clicked, this, [this] { model_->forgetLayout(); });
    buttons->addWidget(forget_);
    buttons->addStretch(1);
    panel->addLayout(buttons);
    items->addWidget(layoutPanel_);

    // This tab offers a card for every topic, while the sounds tab picks its own subsets.
    std::vector<A50ExplorerTopic> all(allCases<A50ExplorerTopic>().begin(), allCases<A50ExplorerTopic>().end());
    items->addWidget(topicGrid("controls", ExplorerTexts::controlsGrid, all, tab));

    auto* hint = new Panel(A50Visual::accentWash(), 12, tab);
    hint->setObjectName("explorer-hint");
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(16, 16, 16, 16);
    hintRow->setSpacing(8);
    hintRow->addWidget(new SymbolView("lightbulb", 14, A50Visual::accent(), hint));
    hintRow->addWidget(DesignKit::label(ExplorerTexts::hint, 13, QFont::Normal, A50Visual::secondaryInk(), hint), 1);
    items->addWidget(hint);
    return tab;
}

QWidget* A50ExplorerView::guideTab(QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("explorer-guide-tab");
    auto* items = column(tab, 20);
    search_ = new QLineEdit(tab);
    search_->setObjectName("explorer-search");
    search_->setAccessibleName(ExplorerTexts::searchPlaceholder);
    search_->setPlaceholderText(ExplorerTexts::searchPlaceholder);
    search_->setFont(A50Visual::font(13));
    search_->setMaximumWidth(480);
    search_->setClearButtonEnabled(true);
    // textEdited fires for the user's edits and not for setText(), so refresh() can write to the
    // field without sending the text back to the model.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Must come before filterGuides(), which reads the search from the model. The refresh()
        // that follows then finds the list up to date and leaves it alone.
        model_->setSearch(text.toStdString());
        // Each keystroke filters at once, without waiting for the model's turn.
        filterGuides();
    });
    items->addWidget(search_);

    guides_ = new A50GuideList(tab);
    connect(guides_, &A50GuideList::controlChosen, this, [this](const std::string& id) { model_->openControl(id); });
    items->addWidget(guides_);
    // Starts without texts; filterGuides() fills them in when a search finds nothing.
    noResults_ = new Placeholder("magnifyingglass", {}, {}, tab);
    noResults_->setObjectName("explorer-no-results");
    items->addWidget(noResults_);
    return tab;
}

QWidget* A50ExplorerView::soundsTab(QWidget* parent) {
    auto* tab = new QWidget(parent);
    tab->setObjectName("explorer-sounds-tab");
    auto* items = column(tab, 26);
    items->addWidget(DesignKit::label(ExplorerTexts::soundsTitle, 22, QFont::DemiBold, A50Visual::ink(), tab));
    launcher_ = new A50PresetReferenceLauncher(tab);
    items->addWidget(launcher_, 0, Qt::AlignLeft);
    items->addWidget(DesignKit::label(ExplorerTexts::soundsText, 15, QFont::Normal, A50Visual::secondaryInk(), tab));
    using T = A50ExplorerTopic;
    items->addWidget(topicGrid("sound", ExplorerTexts::soundGrid, {T::voice, T::arpeggio, T::motion, T::sustain, T::phrase, T::tempo},
                               tab));
    items->addWidget(topicGrid("settings", ExplorerTexts::settingsGrid, {T::octave, T::shift, T::display, T::speaker}, tab));
    return tab;
}

// The key goes into the object names, because one topic can have a card in several grids: Tempo
// has one under "controls" and another under "sound", and the key keeps their names apart.
QWidget* A50ExplorerView::topicGrid(const char* key, const char* title, const std::vector<A50ExplorerTopic>& topics,
                                   QWidget* parent) {
    auto* grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("explorer-grid-%1").arg(key));
    auto* items = column(grid, 14);
    items->addWidget(DesignKit::label(title, 20, QFont::DemiBold, A50Visual::ink(), grid));
    auto* cards = new QWidget(grid);
    auto* layout = new AdaptiveGridLayout(170, 280, 12, cards);
    for (const A50ExplorerTopic topic : topics) {
        auto* card = new CardButton(13, cards);
        const QString topicTitle = qText(A50ExplorerTopics::title(topic));
        card->setObjectName(QStringLiteral("explorer-card-%1-%2").arg(key, qText(toRaw(topic))));
        card->setAccessibleName(topicTitle);
        card->setToolTip(ExplorerTexts::explorePrefix + topicTitle);
        card->setMinimumHeight(125);
        auto* content = column(card, 11);
        content->setContentsMargins(15, 15, 15, 15);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(8);
        heading->addWidget(new SymbolBadge(std::string(A50ExplorerTopics::symbol(topic)), card));
        heading->addWidget(DesignKit::label(topicTitle, 13, QFont::DemiBold, A50Visual::ink(), card), 1);
        content->addLayout(heading);
        content->addWidget(
            DesignKit::label(qText(A50ExplorerTopics::summary(topic)), 12, QFont::Normal, A50Visual::secondaryInk(), card));
        // Takes up the spare height of a card taller than its content, so the heading and summary
        // stay at the top.
        content->addStretch(1);
        card->finish();
        // The topic is captured by value, since the loop variable is gone by the time of a click.
        // No control is named, so the sheet opens on the topic's first one.
        connect(card, &QAbstractButton::clicked, this, [this, topic] { model_->openTopic(topic); });
        layout->addWidget(card);
    }
    items->addWidget(cards);
    return grid;
}

QWidget* A50ExplorerView::learnRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName("explorer-learn-row");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    line->addWidget(new SymbolView("book.closed", 18, A50Visual::accent(), row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(DesignKit::label(ExplorerTexts::learnTitle, 14, QFont::DemiBold, A50Visual::ink(), row));
    texts->addWidget(DesignKit::label(ExplorerTexts::learnText, 13, QFont::Normal, A50Visual::secondaryInk(), row));
    line->addLayout(texts, 1);
    auto* open = new A50BorderedButton(ExplorerTexts::openLearn, "", 13, row);
    open->setObjectName("explorer-open-learn");
    connect(open, &QPushButton::clicked, this, [this] {
        // Without a learn action the button does nothing.
        if (actions_.learn)
            actions_.learn();
    });
    line->addWidget(open);
    return row;
}

void A50ExplorerView::filterGuides() {
    // refresh() comes here on every model change, so an unchanged search must not rebuild the
    // list. This holds as long as the sections depend on nothing but the search; if another input
    // is added, it has to be compared here too.
    if (listedSearch_ == model_->search())
        return;
    listedSearch_ = model_->search();
    const auto sections = model_->sections();
    guides_->setSections(sections);
    // Either the list or the placeholder is visible, never both.
    guides_->setVisible(!sections.empty());
    noResults_->setVisible(sections.empty());
    // The text quotes the search, so it is set anew for each different search that finds nothing.
    if (sections.empty())
        noResults_->setContent("magnifyingglass", ExplorerTexts::noResultsTitle,
                               qText(ExplorerTexts::noResultsText(model_->search())));
}

// Safe to run at any time and any number of times: it writes the model's whole state, and where
// writing an equal value could disturb the user or echo back, it compares first.
void A50ExplorerView::refresh() {
    A50ExplorerModel& model = *model_;
    for (const auto& [tab, page] : tabs_) {
        page->setVisible(tab == model.tab());
        // The checked button of an exclusive group ignores setChecked(false). Going from keyboard
        // to guide, the keyboard segment lets go when the guide segment is checked, so the order
        // of the loop does not matter.
        tabButtons_[tab]->setChecked(tab == model.tab());
    }
    // The cast holds because header() puts a ConnectionChip into chip_.
    static_cast<ConnectionChip*>(chip_)->setConnected(model.isConnected(), qText(model.chipText()));
    picture_->setMapping(model.pictureMapping());
    picture_->setShowNames(model.showNames());
    picture_->setHeldIndices(model.heldKeys());
    if (noteNames_->isChecked() != model.showNames())
        noteNames_->setChecked(model.showNames());
    layoutButton_->setText(qText(model.layoutButtonText()));
    layoutButton_->setAccessibleName(layoutButton_->text());
    layoutPanel_->setVisible(model.showLayout());
    if (selector_->mapping() != model.layout())
        selector_->setMapping(model.layout());
    confirm_->setEnabled(model.canConfirmLayout());
    forget_->setVisible(model.showsSettingsChanged());
    // setText() moves the cursor to the end and drops the undo history. While the user types, the
    // two texts are equal and the field is left alone.
    if (search_->text().toStdString() != model.search())
        search_->setText(qText(model.search()));
    filterGuides();
    presentSheet();
}

// Brings the sheet in line with the selection. With none selected and no sheet open, it falls
// through and returns. A new selection opens a sheet, and later calls with the same ID return at
// once. When the user closes the sheet, finished clears the selection; the empty ID then differs
// from sheetID_ and the old sheet is cleared away.
void A50ExplorerView::presentSheet() {
    const auto& selection = model_->selection();
    const std::string id = selection ? selection->id() : std::string();
    if (sheet_ && id == sheetID_)
        return;
    if (sheet_) {
        // Replaced or dismissed: the old sheet goes without telling the model again.
        QObject::disconnect(sheet_, nullptr, this, nullptr);
        // The disconnect has to come first: close() makes the dialog emit finished, and
        // dismissSheet() would then wipe out the selection that is about to be shown.
        sheet_->close();
        // Deleted later and not at once, because this can run while the sheet is still inside its
        // own finished signal.
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    sheetID_ = id;
    if (!selection)
        return;
    // The parent is the whole window, so the sheet covers more than this page; the destructor
    // deletes it for that reason.
    sheet_ = new A50ExplorerDetail(selection->topic, A50ExplorerPage::initialControlID(*selection), model_->midi(),
                                   actions_.audioCheck, window());
    connect(sheet_, &QDialog::finished, this, [this] { model_->dismissSheet(); });
    // open() returns at once, unlike exec(), so refresh() can finish while the sheet is up. The
    // result comes back through finished.
    sheet_->open();
}

} // namespace tonemoor
