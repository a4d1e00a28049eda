/*
 * Shows the review of an imported file as a column of cards: the file and its parts, the original
 * sound, the A50 version and what to practise. build() makes the fixed widgets once; refresh()
 * asks MIDIImportContent::review for the state of the model and writes it into them, and it has to
 * run after a change of the model for the page to show it. The learner's choices go straight to
 * MIDIImportModel, and the page keeps no copy of them to decide by. Values written by refresh()
 * must not come back as choices, so the controls listen to signals of the user's own actions or
 * are silenced while they are filled. Lists of changing length are left to WidgetList, and the
 * note lanes are made when there are notes for them.
 */
#include "app/imports/FileReviewView.h"

#include "app/imports/ImportTexts.h"
#include "app/imports/ImportWidgets.h"
#include "app/platform/Tasks.h"
#include "app/ui/design/A50Components.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/Placeholder.h"
#include "app/workspace/TrackTimingLane.h"
#include "core/engine/notation/TrackPartSelector.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

using namespace ImportWidgets;
namespace MC = MIDIImportContent;

using DesignKit::row;

// A layout can't be hidden, a widget can: wrapping a row this way lets the whole row be shown or
// hidden at once.
QWidget* holder(QLayout* layout, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setLayout(layout);
    return widget;
}

// The value behind each title is the role's number, which the picker's handler casts back to
// ImportedPartRole.
std::vector<std::pair<QString, QVariant>> roleItems() {
    std::vector<std::pair<QString, QVariant>> items;
    for (const ImportedPartRole role : {ImportedPartRole::ignore, ImportedPartRole::melody,
                                        ImportedPartRole::support, ImportedPartRole::backing})
        items.emplace_back(qText(MC::roleTitle(role)), static_cast<int>(role));
    return items;
}

// The hand picker's values: -1 for no hand, else the hand.
std::vector<std::pair<QString, QVariant>> handItems() {
    // -1 works as the mark for no hand because the handler takes any negative value that way, so
    // no NoteHand may have a negative value.
    return {{qText(MC::handTitle(std::nullopt)), -1},
            {qText(MC::handTitle(NoteHand::left)), static_cast<int>(NoteHand::left)},
            {qText(MC::handTitle(NoteHand::right)), static_cast<int>(NoteHand::right)}};
}

// Track 2 with channel 9 gives "2-9", which ends object names such as "import-role-2-9" and keeps
// them apart from row to row.
QString sourceName(const MIDITrackChannel& source) {
    return QStringLiteral("%1-%2").arg(source.trackIndex).arg(source.channel);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One source's row: its name, role and hand, or its split.

class FileReviewView::PartRow final : public QWidget {
public:
    // Makes the controls with neutral values; the row belongs to no particular source until show()
    // gives it one.
    PartRow(MIDIImportModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(5);
        auto* header = row(10);
        label_ = ImportWidgets::label({}, 14, QFont::Medium, false, this);
        header->addWidget(label_, 1);
        role_ = new QComboBox(this);
        role_->setFont(A50Visual::font(13));
        role_->setFixedWidth(145);
        role_->setAccessibleName(QString::fromUtf8(ImportTexts::rolePicker));
        showItems(role_, roleItems(), 0);
        header->addWidget(role_);
        handCaption_ =
            ImportWidgets::label(QString::fromUtf8(ImportTexts::handPicker), 12, QFont::Normal, true, this);
        header->addWidget(handCaption_);
        hand_ = new QComboBox(this);
        hand_->setFont(A50Visual::font(13));
        hand_->setFixedWidth(145);
        hand_->setAccessibleName(QString::fromUtf8(ImportTexts::handPicker));
        showItems(hand_, handItems(), -1);
        header->addWidget(hand_);
        column->addLayout(header);

        auto* splitRow = row(10);
        splitLabel_ = ImportWidgets::label({}, 13, QFont::Normal, false, this);
        splitLabel_->setWordWrap(false);
        split_ = new QSpinBox(this);
        // The spin box clamps what it is given to 1 through 127, so a value outside would be shown
        // as the nearer end.
        split_->setRange(1, 127);
        split_->setFont(A50Visual::font(13));
        split_->setAccessibleName(QStringLiteral("Split pitch"));
        splitLabel_->setBuddy(split_);
        useOneHand_ = plainButton(QString::fromUtf8(ImportTexts::useOneHand), {}, this);
        splitRow->addWidget(splitLabel_);
        splitRow->addWidget(split_);
        splitRow->addWidget(useOneHand_);
        splitRow->addStretch(1);
        // Label, spin box and button are shown and hidden together through this one widget.
        splitControls_ = holder(splitRow, this);
        column->addWidget(splitControls_);
        splitCaption_ =
            ImportWidgets::label(QString::fromUtf8(ImportTexts::splitCaption), 12, QFont::Normal, true, this);
        column->addWidget(splitCaption_);
        suggest_ = plainButton(QString::fromUtf8(ImportTexts::suggestSplit), {}, this);
        suggest_->setFont(A50Visual::font(12, QFont::Medium));
        column->addWidget(suggest_);

        // `activated` comes from the user's choice and not from setting the index in code, so
        // filling the picker in show() doesn't call the model.
        connect(role_, &QComboBox::activated, this, [this](int index) {
            model_.setRole(source_, static_cast<ImportedPartRole>(role_->itemData(index).toInt()));
        });
        connect(hand_, &QComboBox::activated, this, [this](int index) {
            const int value = hand_->itemData(index).toInt();
            // Undoes the mapping of handItems: -1 becomes no hand, another value the hand itself.
            model_.setHand(source_, value < 0 ? std::nullopt : std::optional(static_cast<NoteHand>(value)));
        });
        // Each step is a choice of its own, saved as it is made.
        connect(split_, &QSpinBox::valueChanged, this, [this](int value) {
            // Unlike `activated`, valueChanged is also sent when code sets the value. Without this
            // test, showing a split pitch could save it as if the learner had chosen it.
            if (!showing_)
                model_.setSplitPitch(source_, value);
        });
        // The handlers read source_ when the click comes, so a row that has been given another
        // source acts on the one it shows now.
        connect(useOneHand_, &QPushButton::clicked, this, [this] { model_.useOneHand(source_); });
        connect(suggest_, &QPushButton::clicked, this, [this] { model_.applySplitSuggestion(source_); });
    }

    // A row can be filled again for another source, so everything that depends on the source is
    // set here, object names included. With these parameters it hides QWidget::show(); visibility
    // goes through setVisible.
    void show(const PartChoiceRow& content, bool enabled) {
        // Has to be set before the split pitch is touched, and is taken back at the end when the
        // row agrees with the model again.
        showing_ = true;
        source_ = content.source;
        const QString name = sourceName(content.source);
        setObjectName("import-part-" + name);
        role_->setObjectName("import-role-" + name);
        hand_->setObjectName("import-hand-" + name);
        split_->setObjectName("import-split-" + name);
        useOneHand_->setObjectName("import-one-hand-" + name);
        suggest_->setObjectName("import-suggest-split-" + name);
        label_->setText(qText(content.label));
        // The part's label is added so that a screen reader can tell the role picker of one row
        // from that of the next.
        role_->setAccessibleName(QString::fromUtf8(ImportTexts::rolePicker) + ", " + qText(content.label));
        showItems(role_, roleItems(), static_cast<int>(content.role));
        handCaption_->setVisible(content.showsHand);
        hand_->setVisible(content.showsHand);
        // The current value has to use the same mapping as handItems, with -1 for no hand.
        showItems(hand_, handItems(), content.hand ? static_cast<int>(*content.hand) : -1);
        splitControls_->setVisible(content.showsSplit);
        splitCaption_->setVisible(content.showsSplit);
        splitLabel_->setText(qText(content.splitLabel));
        {
            // Silences the spin box for this block. Otherwise a pitch of 0, clamped to 1 by the
            // range, would be reported as a change and could overwrite the stored one.
            const QSignalBlocker block(split_);
            split_->setValue(static_cast<int>(content.splitPitch));
        }
        suggest_->setVisible(content.offersSplitSuggestion);
        // The captions aren't in the list, so they stay readable while choices are locked.
        for (QWidget* control : std::initializer_list<QWidget*>{role_, hand_, split_, useOneHand_, suggest_})
            control->setEnabled(enabled);
        showing_ = false;
    }

    QComboBox* role() const { return role_; }
    QComboBox* hand() const { return hand_; }

private:
    MIDIImportModel& model_;
    // The source that the handlers pass to the model; it holds a default until the first show().
    MIDITrackChannel source_;
    bool showing_ = false;
    QLabel* label_;
    QComboBox* role_;
    QLabel* handCaption_;
    QComboBox* hand_;
    QWidget* splitControls_;
    QLabel* splitLabel_;
    QSpinBox* split_;
    QPushButton* useOneHand_;
    QLabel* splitCaption_;
    QPushButton* suggest_;
};

// One remedy for dropped notes: what it keeps, and the button that applies it.
class FileReviewView::RemedyRow final : public QWidget {
public:
    // The button reads remedy_ at the click, so it applies the remedy whose text stands beside it.
    RemedyRow(MIDIImportModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        auto* line = row(12);
        text_ = ImportWidgets::label({}, 13, QFont::Normal, false, this);
        apply_ = borderedButton({}, {}, this);
        line->addWidget(text_, 1);
        line->addWidget(apply_, 0, Qt::AlignVCenter);
        setLayout(line);
        connect(apply_, &QPushButton::clicked, this, [this] { model_.applyRemedy(remedy_); });
    }

    // The index serves just the object name, so names follow the place in the list and not the
    // remedy.
    void show(const RemedyOffer& offer, std::size_t index, bool enabled) {
        // A copy of its own: the offer belongs to the content that refresh() builds locally, which
        // is gone when the button is clicked.
        remedy_ = offer.remedy;
        text_->setText(qText(offer.text));
        apply_->setText(qText(offer.button));
        apply_->setAccessibleName(qText(offer.button));
        apply_->setObjectName(QStringLiteral("import-remedy-%1").arg(index));
        apply_->setEnabled(enabled);
    }

private:
    MIDIImportModel& model_;
    ArrangementRemedy remedy_;
    QLabel* text_;
    QPushButton* apply_;
};

// ---------------------------------------------------------------------------------------------

FileReviewView::FileReviewView(MIDIImportModel& model, DisplaySettings& display, QWidget* parent)
    : QWidget(parent), model_(model), display_(display) {
    // The model and the display settings are held by reference and have to outlive the view.
    setObjectName("import-review");
    // Must come before refresh(), which writes into the widgets made here without testing whether
    // they exist.
    build();
    refresh();
}

// Adds the cards in the order they appear on the page. Labels whose text depends on the model
// start empty and are filled by refresh().
void FileReviewView::build() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(20);

    empty_ = new Placeholder("music.note", QString::fromUtf8(ImportTexts::emptyTitle),
                             QString::fromUtf8(ImportTexts::emptyDescription), this);
    page->addWidget(empty_);

    // The file and its parts.
    QVBoxLayout* file = nullptr;
    // card() hands back the new card's layout through `file`; the other cards are made in the same
    // way.
    fileCard_ = card("import-file-card", 10, file, this);
    fileTitle_ = label({}, 22, QFont::Bold, false, fileCard_);
    file->addWidget(fileTitle_);
    auto* details = new Disclosure(QString::fromUtf8(ImportTexts::fileDetails), fileCard_);
    details->toggle()->setObjectName("import-file-details");
    formatLine_ = label({}, 12, QFont::Normal, true, details);
    details->setContent(formatLine_);
    file->addWidget(details);
    file->addSpacing(6);
    file->addWidget(heading(QString::fromUtf8(ImportTexts::listenHeading), 19, fileCard_));
    file->addWidget(label(QString::fromUtf8(ImportTexts::chooseParts), 14, QFont::Normal, true, fileCard_));
    // The rows have a column of their own, so their number can change without shifting the places
    // of what follows in the card.
    rowsColumn_ = new QVBoxLayout;
    rowsColumn_->setSpacing(0);
    file->addLayout(rowsColumn_);
    rows_ = std::make_unique<WidgetList<PartRow>>(*rowsColumn_);
    noTrack_ = label({}, 13, QFont::Normal, true, fileCard_);
    file->addWidget(noTrack_);
    preparing_ = label({}, 13, QFont::DemiBold, false, fileCard_);
    preparing_->setObjectName("import-preparing");
    file->addWidget(preparing_);
    page->addWidget(fileCard_);

    // The original sound.
    QVBoxLayout* original = nullptr;
    originalCard_ = card("import-original-card", 10, original, this);
    originalHeading_ = label({}, 22, QFont::Bold, false, originalCard_);
    original->addWidget(originalHeading_);
    auto* listenRow = row(10);
    listenOriginal_ = borderedButton({}, "import-listen-original", originalCard_);
    stopListening_ =
        borderedButton(QString::fromUtf8(ImportTexts::stopListening), "import-stop-listening", originalCard_);
    listenRow->addWidget(listenOriginal_);
    listenRow->addWidget(stopListening_);
    listenRow->addStretch(1);
    original->addLayout(listenRow);
    auto* range = new Disclosure(QString::fromUtf8(ImportTexts::originalDetails), originalCard_);
    range->toggle()->setObjectName("import-original-details");
    auto* rangeContent = new QWidget(range);
    auto* rangeColumn = new QVBoxLayout(rangeContent);
    rangeColumn->setContentsMargins(0, 0, 0, 0);
    rangeColumn->setSpacing(8);
    originalCounts_ = label({}, 13, QFont::Normal, true, rangeContent);
    rangeColumn->addWidget(originalCounts_);
    // Holds the place for the lane between the counts and the octave plan. It stays empty until
    // refreshLanes() has notes to show.
    originalLaneHolder_ = new QVBoxLayout;
    rangeColumn->addLayout(originalLaneHolder_);
    octavePlan_ = label({}, 12, QFont::Normal, true, rangeContent);
    rangeColumn->addWidget(octavePlan_);
    rangeColumn->addWidget(
        label(QString::fromUtf8(ImportTexts::rangeReportNote), 12, QFont::Normal, true, rangeContent));
    range->setContent(rangeContent);
    original->addWidget(range);
    page->addWidget(originalCard_);
    // The track is asked for at the click and not kept from an earlier refresh, so a track that
    // has gone meanwhile plays nothing.
    connect(listenOriginal_, &QPushButton::clicked, this, [this] {
        if (const auto& track = model_.importedPracticeTrack())
            model_.playTrackOnMac(*track);
    });
    // Stops the same playback as the preview's stop button: both call stopMacPlayback, and both
    // are shown by showsStop.
    connect(stopListening_, &QPushButton::clicked, this, [this] { model_.stopMacPlayback(); });

    // The A50 version.
    QVBoxLayout* a50 = nullptr;
    a50Card_ = card("import-a50-card", 10, a50, this);
    saveSetup_ = borderedButton(QString::fromUtf8(ImportTexts::saveSetup), "import-save-setup", a50Card_);
    a50->addWidget(saveSetup_);
    connect(saveSetup_, &QPushButton::clicked, this, [this] { model_.saveCurrentSetup(); });
    a50->addWidget(heading(QString::fromUtf8(ImportTexts::reviewHeading), 19, a50Card_));
    auto* modeRow = row(0);
    // The group holds the rule that one segment at most is checked, so choosing a mode unchecks
    // the one before.
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    for (const ArrangementMode mode :
         {ArrangementMode::easy, ArrangementMode::standard, ArrangementMode::fullA50}) {
        auto* segment = new QPushButton(qText(MC::modeTitle(mode)), a50Card_);
        segment->setCheckable(true);
        // data() passes no length, so the raw name has to end with a null character.
        segment->setObjectName(QStringLiteral("import-mode-%1").arg(QString::fromUtf8(toRaw(mode).data())));
        // Says the name of the whole choice before the mode, because a screen reader meets each
        // segment as a button of its own.
        segment->setAccessibleName(QString::fromUtf8(ImportTexts::arrangementPicker) + ": " +
                                   qText(MC::modeTitle(mode)));
        segment->setFont(A50Visual::font(13, QFont::Medium));
        segment->setCursor(Qt::PointingHandCursor);
        segment->setMinimumWidth(96);
        actsOncePerGesture(*segment);
        // arg() fills the places by position in one pass. A checked segment turns the usual
        // colours round: the accent, %4, is both its background and its border, and the surface
        // colour its text.
        segment->setStyleSheet(
            QStringLiteral(
                "QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 5px 12px; }"
                "QPushButton:checked { background: %4; color: %5; border-color: %4; }"
                "QPushButton:disabled { color: %6; }")
                .arg(A50Visual::surface().name(), A50Visual::ink().name(), A50Visual::hairline().name(),
                     A50Visual::accent().name(), A50Visual::surface().name(),
                     A50Visual::secondaryInk().name()));
        // The id is the mode's number. The toggle handler casts it back, and refresh() uses it to
        // find the segment of the saved mode.
        modes_->addButton(segment, static_cast<int>(mode));
        modeRow->addWidget(segment);
    }
    modeRow->addStretch(1);
    a50->addLayout(modeRow);
    // On the check, not the click: a screen reader's toggle checks a segment without clicking it.
    connect(modes_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // One change sends two toggles, one for the segment that goes off and one for the segment
        // that goes on. The first is ignored, so the model is called once.
        if (checked)
            model_.chooseArrangementMode(static_cast<ArrangementMode>(id));
    });
    previewIssue_ = label({}, 13, QFont::Normal, true, a50Card_);
    setWarning(previewIssue_, true);
    a50->addWidget(previewIssue_);
    handColumn_ = new QVBoxLayout;
    handColumn_->setSpacing(4);
    a50->addLayout(handColumn_);
    handLines_ = std::make_unique<WidgetList<QLabel>>(*handColumn_);
    lostHand_ = label({}, 13, QFont::DemiBold, true, a50Card_);
    setWarning(lostHand_, true);
    a50->addWidget(lostHand_);
    remedyColumn_ = new QVBoxLayout;
    remedyColumn_->setSpacing(6);
    a50->addLayout(remedyColumn_);
    remedies_ = std::make_unique<WidgetList<RemedyRow>>(*remedyColumn_);

    // Everything that needs an arranged track sits in this widget, so one setVisible in refresh()
    // covers the heading, the lane, the buttons and the list of changes.
    previewBlock_ = new QWidget(a50Card_);
    auto* preview = new QVBoxLayout(previewBlock_);
    preview->setContentsMargins(0, 6, 0, 0);
    preview->setSpacing(10);
    reviewed_ =
        borderedButton(QString::fromUtf8(ImportTexts::reviewedNotes), "import-reviewed", previewBlock_);
    preview->addWidget(reviewed_);
    connect(reviewed_, &QPushButton::clicked, this, [this] { model_.confirmRangeReviewed(); });
    previewHeading_ = label({}, 15, QFont::DemiBold, false, previewBlock_);
    preview->addWidget(previewHeading_);
    previewLaneHolder_ = new QVBoxLayout;
    preview->addLayout(previewLaneHolder_);
    auto* previewRow = row(10);
    listenA50_ =
        borderedButton(QString::fromUtf8(ImportTexts::listenA50), "import-listen-a50", previewBlock_);
    stopPreview_ =
        borderedButton(QString::fromUtf8(ImportTexts::stopPreview), "import-stop-preview", previewBlock_);
    previewRow->addWidget(listenA50_);
    previewRow->addWidget(stopPreview_);
    previewRow->addStretch(1);
    preview->addLayout(previewRow);
    connect(listenA50_, &QPushButton::clicked, this, [this] {
        // Plays the chain's base track, where the button in the card above plays the imported one.
        // The pointer can be null when no such track is there.
        if (const TrackDefinition* track = model_.chain().baseTrack())
            model_.playTrackOnMac(*track);
    });
    connect(stopPreview_, &QPushButton::clicked, this, [this] { model_.stopMacPlayback(); });
    preview->addWidget(label(qText(ImportTexts::previewCaption()), 12, QFont::Normal, true, previewBlock_));
    auto* changed = new Disclosure(QString::fromUtf8(ImportTexts::whatChanged), previewBlock_);
    changed->toggle()->setObjectName("import-what-changed");
    auto* changedContent = new QWidget(changed);
    auto* changedColumn = new QVBoxLayout(changedContent);
    changedColumn->setContentsMargins(0, 0, 0, 0);
    shiftLine_ = label({}, 13, QFont::Normal, true, changedContent);
    changeCounts_ = label({}, 13, QFont::Normal, true, changedContent);
    changedColumn->addWidget(shiftLine_);
    changedColumn->addWidget(changeCounts_);
    changedColumn->addWidget(
        label(QString::fromUtf8(ImportTexts::checksCaption), 12, QFont::Normal, true, changedContent));
    changed->setContent(changedContent);
    preview->addWidget(changed);
    a50->addWidget(previewBlock_);
    page->addWidget(a50Card_);

    // What to practise.
    QVBoxLayout* practice = nullptr;
    practiceCard_ = card("import-practice-card", 10, practice, this);
    practice->addWidget(heading(QString::fromUtf8(ImportTexts::practiseHeading), 19, practiceCard_));
    // The picker comes as a group, which goes into the layout, and its box, which is kept for
    // reading and filling.
    const auto rangePicker = ImportWidgets::picker(QString::fromUtf8(ImportTexts::rangePicker),
                                                   "import-practice-range", 220, practiceCard_);
    range_ = rangePicker.box;
    practice->addWidget(rangePicker.group);
    // The bars on offer aren't known yet; refresh() gives both bar pickers their limits and
    // values.
    fromBar_ = new BarPicker(
        QString::fromUtf8(ImportTexts::fromBar), "import-from-bar",
        [this](std::int64_t bar) { model_.chooseFromBar(bar); }, practiceCard_);
    practice->addWidget(fromBar_);
    throughBar_ = new BarPicker(
        QString::fromUtf8(ImportTexts::throughBar), "import-through-bar",
        [this](std::int64_t bar) { model_.chooseThroughBar(bar); }, practiceCard_);
    practice->addWidget(throughBar_);
    const auto speed = ImportWidgets::picker(QString::fromUtf8(ImportTexts::speedPicker), "import-speed", 220,
                                             practiceCard_);
    speed_ = speed.box;
    practice->addWidget(speed.group);
    timingNote_ = label({}, 12, QFont::Normal, true, practiceCard_);
    practice->addWidget(timingNote_);
    const auto mode = ImportWidgets::picker(QString::fromUtf8(ImportTexts::sessionModePicker),
                                            "import-session-mode", 300, practiceCard_);
    sessionMode_ = mode.box;
    practice->addWidget(mode.group);
    const auto hands = ImportWidgets::picker(QString::fromUtf8(ImportTexts::handsPicker), "import-hands", 220,
                                             practiceCard_);
    // The group is kept too, since refresh() hides the hands picker together with its caption when
    // there are no parts to choose from.
    handsGroup_ = hands.group;
    hands_ = hands.box;
    practice->addWidget(handsGroup_);
    oneHand_ = label(qText(ImportTexts::oneHandCaption()), 12, QFont::Normal, true, practiceCard_);
    practice->addWidget(oneHand_);
    practice->addSpacing(6);
    excerptHeading_ = label({}, 15, QFont::DemiBold, false, practiceCard_);
    practice->addWidget(excerptHeading_);
    openPlayer_ = new A50PrimaryButton(QString::fromUtf8(ImportTexts::openPlayer), practiceCard_);
    openPlayer_->setObjectName("import-open-player");
    // The player opens in the page's place.
    actsOncePerGesture(*openPlayer_);
    // Without the fixed policy the column could stretch the button to the card's full width.
    openPlayer_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    practice->addWidget(openPlayer_);
    connect(openPlayer_, &QPushButton::clicked, this, [this] { model_.openPlayer(); });
    practiceResult_ = label({}, 13, QFont::Normal, false, practiceCard_);
    practice->addWidget(practiceResult_);
    history_ = new Disclosure(QString::fromUtf8(ImportTexts::historyTitle), practiceCard_);
    history_->toggle()->setObjectName("import-history");
    historyText_ = label({}, 12, QFont::Normal, false, history_);
    history_->setContent(historyText_);
    practice->addWidget(history_);
    // Made without a title, because the title depends on the results; refresh() sets it before the
    // section has anything to show.
    earlier_ = new Disclosure({}, practiceCard_);
    earlier_->toggle()->setObjectName("import-earlier-results");
    earlierText_ = label({}, 12, QFont::Normal, true, earlier_);
    earlier_->setContent(earlierText_);
    practice->addWidget(earlier_);
    noExcerpt_ = label({}, 13, QFont::Normal, true, practiceCard_);
    practice->addWidget(noExcerpt_);
    page->addWidget(practiceCard_);

    // The value behind each entry is the answer to "whole piece?", so the handler can pass it on
    // as a bool.
    showItems(range_,
              {{QString::fromUtf8(ImportTexts::wholePiece), true},
               {QString::fromUtf8(ImportTexts::selectedBars), false}},
              true);
    // The speeds are listed once, here. refresh() merely moves the selection, unlike the modes and
    // parts, which it lists again each time.
    std::vector<std::pair<QString, QVariant>> speeds;
    for (const double value : MC::speeds())
        speeds.emplace_back(qText(MC::speedTitle(value)), value);
    showItems(speed_, speeds, 1.0);
    // These four pickers are connected to `activated`, so the values that refresh() puts into them
    // don't reach the model as choices.
    connect(range_, &QComboBox::activated, this,
            [this](int index) { model_.chooseWholePiece(range_->itemData(index).toBool()); });
    connect(speed_, &QComboBox::activated, this,
            [this](int index) { model_.chooseSpeed(speed_->itemData(index).toDouble()); });
    connect(sessionMode_, &QComboBox::activated, this, [this](int index) {
        model_.chooseSessionMode(static_cast<AssessmentMode>(sessionMode_->itemData(index).toInt()));
    });
    connect(hands_, &QComboBox::activated, this, [this](int index) {
        model_.choosePracticePart(static_cast<PracticePart>(hands_->itemData(index).toInt()));
    });
    // Takes up the spare height below, so the cards keep to the top of a tall page.
    page->addStretch(1);
}

// Writes one state of the model into the whole page. The content is taken once at the start, so
// nearly everything shown comes from the same moment; the lanes and the size of the timing note
// ask the model directly.
void FileReviewView::refresh() {
    const ReviewContent content = MC::review(model_);
    // The visibility of the cards is set before the early return, so without a review the cards
    // are still hidden and the empty state can show.
    empty_->setVisible(content.showsEmptyState);
    fileCard_->setVisible(content.showsReview);
    originalCard_->setVisible(content.showsOriginal);
    a50Card_->setVisible(content.showsA50Review);
    practiceCard_->setVisible(content.showsPracticeChoices);
    if (!content.showsReview)
        return;

    fileTitle_->setText(qText(content.fileTitle));
    formatLine_->setText(qText(content.formatLine));
    // The first function makes a row when one is lacking, the second fills a row with its part,
    // whether it is new or was there before.
    rows_->showItems(
        content.rows, [this] { return new PartRow(model_, this); },
        [&](PartRow& widget, const PartChoiceRow& row) { widget.show(row, content.choicesEnabled); });
    showText(noTrack_, content.noPracticeTrack);
    showText(preparing_, content.preparing);
    // What is shown below belongs to the choices before until the newest are ready.
    const bool ready = !content.preparing;
    // Saving, confirming, remedies and opening the player wait for `ready`. The pickers follow
    // choicesEnabled alone, so being busy with a preparation isn't in itself a reason to lock them
    // here.
    saveSetup_->setEnabled(ready);
    reviewed_->setEnabled(ready);

    originalHeading_->setText(qText(content.originalHeading));
    listenOriginal_->setText(qText(content.listenOriginal));
    listenOriginal_->setAccessibleName(qText(content.listenOriginal));
    listenOriginal_->setEnabled(content.listenEnabled);
    stopListening_->setVisible(content.showsStop);
    originalCounts_->setText(qText(content.originalCounts));
    octavePlan_->setText(qText(content.octavePlanLine.text));
    setWarning(octavePlan_, content.octavePlanLine.warning);

    // Finds the segment by the mode's number. A mode without a segment gives null and leaves the
    // selection as it was.
    if (QAbstractButton* mode = modes_->button(static_cast<int>(content.arrangementMode))) {
        // Showing the saved mode is no choice of the learner's: it must not be saved again.
        const QSignalBlocker quiet(modes_);
        // Just the group's signals are blocked. The group still unchecks the segment before, so
        // exactly the saved mode ends up checked.
        mode->setChecked(true);
    }
    for (QAbstractButton* mode : modes_->buttons())
        mode->setEnabled(content.choicesEnabled);
    showText(previewIssue_, content.previewIssue);
    handLines_->showItems(
        content.handLines,
        [this] {
            QLabel* line = label({}, 13, QFont::Normal, true, this);
            line->setObjectName("import-hand-line");
            return line;
        },
        [](QLabel& line, const ReviewLine& item) {
            line.setText(qText(item.text));
            setWarning(&line, item.warning);
        });
    showText(lostHand_, content.lostHandWarning);
    // Counts the offers as they are filled, which names the buttons "import-remedy-0",
    // "import-remedy-1" and so on. It starts again from 0 at each refresh.
    std::size_t index = 0;
    remedies_->showItems(
        content.remedies, [this] { return new RemedyRow(model_, this); },
        [&](RemedyRow& widget, const RemedyOffer& offer) {
            widget.show(offer, index++, content.choicesEnabled && ready);
        });
    previewBlock_->setVisible(content.hasPreviewTrack);
    previewHeading_->setText(qText(content.previewHeading));
    listenA50_->setEnabled(content.listenEnabled);
    stopPreview_->setVisible(content.showsStop);
    showText(shiftLine_, content.shiftLine);
    changeCounts_->setText(qText(content.changeCounts));
    // Comes before the return below, so the lanes follow the model even while there is nothing to
    // practise yet.
    refreshLanes();

    if (!content.showsPracticeChoices)
        return;
    showItems(range_,
              {{QString::fromUtf8(ImportTexts::wholePiece), true},
               {QString::fromUtf8(ImportTexts::selectedBars), false}},
              content.wholePiece);
    // Entry 1 is "selected bars" in the list just above; the two have to stay in step.
    setItemEnabled(range_, 1, content.selectedBarsEnabled);
    fromBar_->show(1, content.lastBar, content.fromBar, content.barsByNumber);
    // The last bar is chosen from the first bar on, so the passage can't end before it starts:
    // with bar 5 as the start in a piece of 32, the choice runs from 5 to 32.
    throughBar_->show(content.fromBar, content.lastBar, content.throughBar, content.barsByNumber);
    fromBar_->setVisible(!content.wholePiece);
    throughBar_->setVisible(!content.wholePiece);
    {
        const QSignalBlocker block(speed_);
        // findData gives -1 for a speed that isn't in the list, and the box then shows no
        // selection.
        speed_->setCurrentIndex(speed_->findData(content.speed));
    }
    // The old text is left in place when there is no note, as the label is hidden right after.
    // While the timing needs review the note is larger, 14 instead of 12.
    if (content.timingNote) {
        timingNote_->setText(qText(content.timingNote->text));
        timingNote_->setFont(A50Visual::font(model_.needsTimingReview() ? 14 : 12));
    }
    timingNote_->setVisible(content.timingNote.has_value());
    std::vector<std::pair<QString, QVariant>> modes;
    for (const AssessmentMode mode :
         {AssessmentMode::learn, AssessmentMode::practice, AssessmentMode::perform})
        modes.emplace_back(qText(MC::sessionModeTitle(mode)), static_cast<int>(mode));
    showItems(sessionMode_, modes, static_cast<int>(content.sessionMode));
    // Starts at 1 and so leaves out the first entry, learn, which stays open when the timed modes,
    // practice and perform, are not. It works by position, so the order of the list above matters.
    for (int i = 1; i < sessionMode_->count(); ++i)
        setItemEnabled(sessionMode_, i, content.timedModesEnabled);
    std::vector<std::pair<QString, QVariant>> parts;
    for (const PracticePart part : content.parts)
        parts.emplace_back(QString::fromUtf8(tonemoor::title(part).data()), static_cast<int>(part));
    showItems(hands_, parts, static_cast<int>(content.part));
    handsGroup_->setVisible(!content.parts.empty());
    oneHand_->setVisible(content.showsOneHandCaption);
    // Locks the practice pickers together, after they have been filled.
    for (QWidget* control :
         std::initializer_list<QWidget*>{range_, fromBar_, throughBar_, speed_, sessionMode_, hands_})
        control->setEnabled(content.choicesEnabled);

    excerptHeading_->setVisible(content.hasSelectedTrack);
    excerptHeading_->setText(qText(content.excerptHeading));
    openPlayer_->setVisible(content.hasSelectedTrack);
    // Needs both: the choices must be open, and the version to be played must belong to the newest
    // of them.
    openPlayer_->setEnabled(content.choicesEnabled && ready);
    showText(practiceResult_, content.practiceResult);
    history_->setVisible(!content.history.empty());
    historyText_->setText(joinLines(content.history));
    earlier_->setVisible(content.earlierTitle.has_value());
    // The title is left alone when there is none, since the section is hidden then.
    if (content.earlierTitle)
        earlier_->setTitle(qText(*content.earlierTitle));
    earlierText_->setText(joinLines(content.earlier));
    showText(noExcerpt_, content.noExcerpt);
}

// Gives both lanes the notes the chain holds now. The pointers are shared, so comparing them is
// enough to see whether a track has changed, and an unchanged lane isn't touched.
void FileReviewView::refreshLanes() {
    PracticeChain& chain = model_.chain();
    // The lanes are made when first needed and share the chain's tracks, which may be large:
    // a new choice hands them over without copying them.
    const auto place = [this](TrackTimingLane*& lane, QVBoxLayout* holder,
                              const std::shared_ptr<const TrackTimingLaneNotes>& notes,
                              const char* objectName) {
        // Without notes a lane that exists keeps what it has; with the same pointer there is
        // nothing new to draw.
        if (!notes || (lane && lane->notes() == notes))
            return;
        // The lane is kept and just given other notes, so its inputs and its place in the layout
        // stay as they were set when it was made.
        if (lane) {
            // The track shown before may be the last copy of a large one: it is freed on a worker.
            std::shared_ptr<const TrackTimingLaneNotes> shown = lane->notes();
            // The old notes have to be held before this call. Otherwise the lane could let go of
            // the last reference here, and the freeing would happen on the interface's thread.
            lane->setNotes(notes);
            // The task's body is empty on purpose: it owns the old notes through its capture, and
            // they are released when the task is destroyed. `shown` is moved so that no second
            // reference stays behind in this function.
            Tasks::startOnPool([shown = std::move(shown)] {});
            return;
        }
        // `lane` is a reference to the member's pointer, so this assignment is what makes the next
        // refresh find the lane and reuse it.
        lane = new TrackTimingLane(display_, notes, this);
        lane->setObjectName(objectName);
        TrackTimingLaneInputs inputs;
        inputs.showNames = true;
        inputs.showOctaves = true;
        lane->setInputs(inputs);
        holder->addWidget(lane);
    };
    place(originalLane_, originalLaneHolder_, chain.practiceLane(), "import-original-lane");
    place(previewLane_, previewLaneHolder_, chain.previewLane(), "import-preview-lane");
}

// Rows count from 0 in the order they are shown; a row past the end gives null, as it does in
// handPicker.
QComboBox* FileReviewView::rolePicker(std::size_t row) const {
    return row < rows_->widgets().size() ? rows_->widgets()[row]->role() : nullptr;
}

QComboBox* FileReviewView::handPicker(std::size_t row) const {
    return row < rows_->widgets().size() ? rows_->widgets()[row]->hand() : nullptr;
}

// Searches the whole page below this view and gives null when no button has the name. The names in
// part rows change with the source shown, so such a button should be looked up again after a
// refresh.
QPushButton* FileReviewView::button(const QString& objectName) const {
    return findChild<QPushButton*>(objectName);
}

// Reaches the pickers in the part rows as well as those for practice, by names such as
// "import-speed" or "import-role-2-9".
QComboBox* FileReviewView::picker(const QString& objectName) const {
    return findChild<QComboBox*>(objectName);
}

} // namespace tonemoor
