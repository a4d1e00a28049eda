/*
 * Shows one explorer topic as a window-modal dialog: a fixed header with the title and "Done",
 * above a scrolled column that can hold a display page, a connection page, a picker of controls
 * and a focused guide. The model, built from the topic and a control ID, decides which of these
 * appear. Pages and picker are laid out once; a new choice rebuilds the model and replaces only
 * the guide. On the connection page, signals from the MIDI service and the audio check refresh the
 * texts. Those refreshes write to labels that the page creates, so the page has to be built before
 * they run.
 */
#include "app/explorer/A50ExplorerDetail.h"

#include "app/explorer/ExplorerTexts.h"
#include "app/explorer/ExplorerWidgets.h"
#include "app/practice/engine/MacAudioCheck.h"
#include "app/practice/midi/MIDIService.h"
#include "app/ui/a50/A50FocusedGuide.h"
#include "app/ui/a50/A50InstrumentDrawing.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/DesignTexts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tonemoor {

using ExplorerWidgets::qText;

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(A50Visual::hairline().name()));
    return line;
}

} // namespace

// The MIDI service is used long after construction, by the signal connections and the refresh
// button, so it must outlive the dialog. The audio check function may be empty or return null, and
// both are handled: it is called with false as the connection page opens and with true when a tone
// is asked for.
A50ExplorerDetail::A50ExplorerDetail(A50ExplorerTopic topic, const std::string& controlID, MIDIService& midi,
                                     std::function<MacAudioCheck*(bool make)> audioCheck, QWidget* parent)
    : QDialog(parent), model_(A50ExplorerDetailModel::build(topic, controlID)), midi_(midi),
      audioCheck_(std::move(audioCheck)) {
    const QString title = qText(A50ExplorerTopics::title(topic));
    setObjectName("explorer-topic-sheet");
    setWindowTitle(title);
    setAccessibleName(title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(510, 450);
    setMaximumWidth(670);
    resize(610, 630);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->setSpacing(12);
    header->addWidget(
        new SymbolView(std::string(A50ExplorerTopics::symbol(topic)), 20, A50Visual::accent(), this));
    auto* heading = DesignKit::label(title, 23, QFont::DemiBold, A50Visual::ink(), this);
    heading->setObjectName("explorer-topic-title");
    header->addWidget(heading, 1);
    auto* done = ExplorerWidgets::pushButton(ExplorerTexts::done, "explorer-topic-done", this);
    // As the default button, "Done" also answers Return while no other button has the focus.
    done->setDefault(true);
    // Escape rejects the dialog, as "Done" does.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    frame->addLayout(header);
    frame->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("explorer-topic-scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A scroll bar that is always there keeps the column's width steady when a guide of another
    // height is chosen, so the texts do not wrap anew.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName("explorer-topic-body");
    ExplorerWidgets::fill({scroll->viewport(), body}, A50Visual::canvas());
    content_ = new QVBoxLayout(body);
    content_->setContentsMargins(24, 24, 24, 24);
    content_->setSpacing(20);
    content_->setAlignment(Qt::AlignTop);
    if (model_.showsDisplayPage)
        content_->addWidget(displayPage(body));
    if (model_.showsConnectionPage)
        content_->addWidget(connectionPage(body));
    if (model_.showsPicker()) {
        auto* pickerRow = new QHBoxLayout;
        pickerRow->setSpacing(8);
        auto* label = DesignKit::label(ExplorerTexts::pickerLabel, 13, QFont::Normal, A50Visual::ink(), body);
        label->setWordWrap(false);
        pickerRow->addWidget(label);
        picker_ = new QComboBox(body);
        picker_->setObjectName("explorer-topic-picker");
        picker_->setAccessibleName(ExplorerTexts::pickerLabel);
        picker_->setFont(A50Visual::font(13));
        for (const auto& option : model_.pickerOptions)
            picker_->addItem(qText(option.label), qText(option.controlID));
        // A control without a guide shows no current choice.
        picker_->setCurrentIndex(picker_->findData(qText(model_.controlID)));
        // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
        // chooseControl can set the index without being called again.
        connect(picker_, &QComboBox::activated, this,
                [this](int index) { chooseControl(picker_->itemData(index).toString().toStdString()); });
        pickerRow->addWidget(picker_);
        pickerRow->addStretch(1);
        content_->addLayout(pickerRow);
    }
    // The first guide goes to the end of the column, so this has to come before the stretch is
    // added; the guide then stands directly below the pages and the picker.
    showGuide();
    content_->addStretch(1);
    scroll->setWidget(body);
    frame->addWidget(scroll, 1);

    if (model_.showsConnectionPage) {
        connect(&midi_, &MIDIService::isConnectedChanged, this, &A50ExplorerDetail::showConnection);
        connect(&midi_, &MIDIService::midiSystemAvailableChanged, this, &A50ExplorerDetail::showConnection);
        // The two signals tell only of changes, so the state at opening is read here once.
        showConnection();
        // A problem the check still has is shown from the start, not only after a press.
        observe(audioCheck_ ? audioCheck_(false) : nullptr);
    }
}

// Choosing the control already shown returns early and leaves its guide widget in place. Otherwise
// the topic stays and the model is rebuilt for the new control; the picker keeps the entries it
// was first filled with.
void A50ExplorerDetail::chooseControl(const std::string& controlID) {
    if (controlID == model_.controlID)
        return;
    model_ = A50ExplorerDetailModel::build(model_.topic, controlID);
    if (picker_)
        picker_->setCurrentIndex(picker_->findData(qText(controlID)));
    showGuide();
}

// Swaps the guide in place. The old guide's index is taken before it is removed: with a picker row
// at 0, the guide at 1 and the stretch at 2, the new guide goes in at 1 and the stretch stays
// last. A model without a guide only takes the old one away.
void A50ExplorerDetail::showGuide() {
    const int at = guide_ ? content_->indexOf(guide_) : content_->count();
    if (guide_) {
        content_->removeWidget(guide_);
        // Deletion waits for the event loop, so the pointer is cleared at once and the next call
        // does not look for a widget on its way out.
        guide_->deleteLater();
        guide_ = nullptr;
    }
    if (!model_.focusedGuide)
        return;
    guide_ = new A50FocusedGuide(*model_.focusedGuide, content_->parentWidget());
    content_->insertWidget(at, guide_);
}

QWidget* A50ExplorerDetail::displayPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("explorer-display-page");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(
        DesignKit::label(ExplorerTexts::displayTitle, 17, QFont::DemiBold, A50Visual::ink(), page));
    column->addWidget(
        DesignKit::label(ExplorerTexts::displayText, 13, QFont::Normal, A50Visual::ink(), page));
    A50InstrumentDrawing drawing;
    drawing.highlight = A50ExplorerTopic::display;
    auto* picture = new A50InstrumentDrawingView(drawing, page);
    picture->setObjectName("explorer-display-drawing");
    column->addWidget(picture);
    for (const auto& line : A50ExplorerDetailModel::displayLines()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Aligned to the top, the symbol stays beside the first line when its text wraps.
        row->addWidget(new SymbolView(line.symbol, 15, A50Visual::accent(), page), 0, Qt::AlignTop);
        row->addWidget(DesignKit::label(line.text, 15, QFont::Normal, A50Visual::ink(), page), 1);
        column->addLayout(row);
    }
    return page;
}

// Creates the title, the MIDI warning and the audio error without their final state: the title is
// empty and the other two are hidden until showConnection and showAudioError set them.
QWidget* A50ExplorerDetail::connectionPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName("explorer-connection-page");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    connectionTitle_ = DesignKit::label({}, 15, QFont::Bold, A50Visual::ink(), page);
    connectionTitle_->setObjectName("explorer-connection-title");
    column->addWidget(connectionTitle_);
    midiSystemOff_ = DesignKit::label(qText(DesignTexts::midiSystemOffExplanation()), 15, QFont::Normal,
                                      A50Visual::warning(), page);
    midiSystemOff_->setObjectName("explorer-midi-system-off");
    midiSystemOff_->hide();
    column->addWidget(midiSystemOff_);
    column->addWidget(
        DesignKit::label(qText(ExplorerTexts::connectionText()), 15, QFont::Normal, A50Visual::ink(), page));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* tone = ExplorerWidgets::pushButton(qText(ExplorerTexts::playTone()), "explorer-play-tone", page);
    connect(tone, &QPushButton::clicked, this, &A50ExplorerDetail::playTone);
    buttons->addWidget(tone);
    auto* refresh =
        ExplorerWidgets::pushButton(ExplorerTexts::refreshConnection, "explorer-refresh-connection", page);
    connect(refresh, &QPushButton::clicked, this, [this] { midi_.refreshSources(); });
    buttons->addWidget(refresh);
    buttons->addStretch(1);
    column->addLayout(buttons);
    audioError_ = DesignKit::label({}, 15, QFont::Normal, A50Visual::danger(), page);
    audioError_->setObjectName("explorer-audio-error");
    audioError_->hide();
    column->addWidget(audioError_);
    column->addWidget(
        DesignKit::label(ExplorerTexts::silentHint, 15, QFont::Normal, A50Visual::secondaryInk(), page));
    column->addWidget(divider(page));
    return page;
}

void A50ExplorerDetail::showConnection() {
    connectionTitle_->setText(
        qText(A50ExplorerDetailModel::connectionTitle(midi_.isConnected(), midi_.isMIDISystemAvailable())));
    // An accessible name set explicitly does not follow the label's text, so it is renewed with
    // each change.
    connectionTitle_->setAccessibleName(connectionTitle_->text());
    midiSystemOff_->setVisible(!midi_.isMIDISystemAvailable());
}

void A50ExplorerDetail::playTone() {
    MacAudioCheck* check = audioCheck_ ? audioCheck_(true) : nullptr;
    if (!check)
        return;
    // Observed before the tone starts, so that an error reported while starting it already reaches
    // the label.
    observe(check);
    check->playTestTone();
}

// Connects to a check only when it differs from the one observed, since a second connection would
// run the slot twice for each change. Null keeps the check observed so far; the label is refreshed
// in either case.
void A50ExplorerDetail::observe(MacAudioCheck* check) {
    if (check && check != observedCheck_) {
        observedCheck_ = check;
        connect(check, &MacAudioCheck::errorMessageChanged, this, &A50ExplorerDetail::showAudioError);
    }
    showAudioError();
}

void A50ExplorerDetail::showAudioError() {
    // The conditional yields a temporary optional, which the const reference keeps alive to the
    // end of the method. Without a check it is empty, which clears and hides the label.
    const auto& message = observedCheck_ ? observedCheck_->errorMessage() : std::optional<std::string>();
    audioError_->setText(qText(message.value_or("")));
    audioError_->setVisible(message.has_value());
}

// Fills the dialog's own area, seen behind the header; the scrolled part gets the same colour
// through its viewport and body.
void A50ExplorerDetail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), A50Visual::canvas());
}

} // namespace tonemoor
