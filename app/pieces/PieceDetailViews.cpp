/*
 * Builds the two detail pages and keeps them in step with the page model. Each constructor lays
 * out a fixed frame of labels, cards and buttons, and the matching showDetail later fills that
 * frame from a value struct. Presses go the other way: each action button calls the model, and the
 * view changes when a new detail is handed in. Both views keep the last detail in shown_ so that
 * an equal one costs nothing, and they remake only the rows whose number varies, the sections and
 * the suggested lessons. The model is held by reference, so it has to outlive both views.
 */
#include "app/pieces/PieceDetailViews.h"

#include "app/imports/ImportWidgets.h"
#include "app/pieces/PieceArtwork.h"
#include "app/pieces/PiecesWidgets.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/design/Symbols.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/RowOrColumn.h"
#include "core/base/PlatformWords.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tonemoor {

namespace {

using PiecesWidgets::qText;
using PiecesWidgets::setTitle;

// Makes an empty label whose text can be selected and copied with the mouse. Callers fill it later
// through setLabel or setText, so it carries no text of its own.
QLabel* text(int size, QFont::Weight weight, const QColor& colour, QWidget* parent) {
    auto* label = DesignKit::label({}, size, weight, colour, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// "All pieces" with its chevron, borderless.
QPushButton* allPiecesButton(const QString& objectName, QWidget* parent) {
    // The caller connects the click, because the two details leave through different calls on the
    // model.
    auto* button = ImportWidgets::plainButton(QString::fromUtf8(PiecesTexts::allPieces), objectName, parent);
    button->setIcon(Symbols::icon("chevron.left", A50Visual::accent(), 16));
    // The grid shows in the detail's place (the button acts once per gesture).
    return button;
}

// A card of the kit holding a headline over wrapping text; the text label is returned.
QLabel* infoCard(const QString& title, QVBoxLayout* into, QWidget* parent) {
    // The card is parented to the given widget and added to the given column, so the caller needs
    // to keep just the returned body label. The headline is fixed here and cannot be changed
    // afterwards through what is returned.
    auto* card = new A50Surface(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0); // the card pads itself
    column->setSpacing(7);
    column->addWidget(DesignKit::label(title, 15, QFont::DemiBold, A50Visual::ink(), card));
    QLabel* body = text(14, QFont::Normal, A50Visual::ink(), card);
    column->addWidget(body);
    into->addWidget(card);
    return body;
}

// A collapsed group whose content is one wrapping text with 8 points above and below.
QLabel* disclosureText(const QString& title, const QString& objectName, QVBoxLayout* into, QWidget* parent) {
    // The object name goes on the disclosure itself, not on the label that is returned. Later
    // updates touch the label's text alone, so whether the group is open stays as the learner left
    // it.
    auto* group = new Disclosure(title, parent);
    group->setObjectName(objectName);
    auto* content = new QWidget(group);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    QLabel* body = text(14, QFont::Normal, A50Visual::ink(), content);
    column->addWidget(body);
    group->setContent(content);
    into->addWidget(group);
    return body;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CourseDetailView::CourseDetailView(PiecesViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), artwork_(new CoursePieceArtwork({}, 180, this)),
      title_(text(34, QFont::Bold, A50Visual::ink(), this)),
      status_(text(15, QFont::Medium, A50Visual::accent(), this)),
      summary_(text(14, QFont::Normal, A50Visual::secondaryInk(), this)),
      story_(text(18, QFont::Normal, A50Visual::ink(), this)) {
    // The labels from the initialiser list already belong to this widget; the body decides where
    // they stand, from top to bottom. Texts that depend on the piece stay empty until showDetail
    // runs.
    setObjectName("course-piece-detail");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    auto* back = allPiecesButton("course-detail-all-pieces", this);
    connect(back, &QPushButton::clicked, this, [this] { model_.courseAllPieces(); });
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addWidget(artwork_);
    // The title takes all the spare width and wraps, while the status keeps to one line at its
    // natural width. Aligning both on the baseline keeps the small status text level with the much
    // larger title.
    auto* titleRow = DesignKit::row(12);
    title_->setWordWrap(true);
    titleRow->addWidget(title_, 1, Qt::AlignBaseline);
    status_->setWordWrap(false);
    status_->setObjectName("course-detail-status");
    titleRow->addWidget(status_, 0, Qt::AlignBaseline);
    column->addLayout(titleRow);
    column->addWidget(summary_);
    column->addWidget(story_);

    // The three actions share a container of their own because RowOrColumnLayout arranges a whole
    // widget, not a part of the page's column.
    auto* actions = new QWidget(this);
    auto* actionLayout = new RowOrColumnLayout(actions, 12, 10);
    listen_ = new A50BorderedButton("Listen", "play.fill", 13, actions);
    listen_->setObjectName("course-detail-listen");
    // "Listen" gives way to "Stop listening": a quick second stroke is no press on it.
    new PressGate(*listen_);
    // This title is a starting value: showDetail replaces it with the one in the detail. The title
    // of "Perform" stays fixed, and only its enabled state follows the piece.
    learn_ = new A50PrimaryButton("Learn / continue", actions);
    learn_->setObjectName("course-detail-learn");
    learn_->setIcon(Symbols::icon("book", Qt::white, 16));
    perform_ = new A50BorderedButton("Perform", "checkmark.seal", 13, actions);
    perform_->setObjectName("course-detail-perform");
    perform_->setAccessibleName("Perform");
    actionLayout->addWidget(listen_);
    actionLayout->addWidget(learn_);
    actionLayout->addWidget(perform_);
    column->addWidget(actions);
    connect(listen_, &QPushButton::clicked, this, [this] { model_.listenToCoursePiece(); });
    connect(learn_, &QPushButton::clicked, this, [this] { model_.learnCoursePiece(); });
    connect(perform_, &QPushButton::clicked, this, [this] { model_.performCoursePiece(); });

    // The card is built for every piece and shown or hidden by showDetail. The local pointer keeps
    // the surface type for building; the member needs no more than a plain widget to switch
    // visibility.
    auto* locked = new A50Surface(this);
    lockedCard_ = locked;
    locked->setObjectName("course-detail-locked");
    auto* lockedColumn = new QVBoxLayout(locked);
    lockedColumn->setContentsMargins(0, 0, 0, 0); // the card pads itself
    lockedColumn->setSpacing(10);
    lockedColumn->addWidget(DesignKit::label("Build toward this piece", 15, QFont::DemiBold, A50Visual::ink(), locked));
    lockedColumn->addWidget(DesignKit::label(
        "Learn the preceding worlds first. They give you the shapes, coordination and controls this performance "
        "uses. Listening is always available.",
        14, QFont::Normal, A50Visual::ink(), locked));
    // The button starts without a title because its wording comes from the detail's optional
    // continueTitle. With no such title the button is hidden, while "See this piece's lesson"
    // stays in the card.
    continue_ = new A50PrimaryButton({}, locked);
    continue_->setObjectName("course-detail-continue");
    lockedColumn->addWidget(continue_, 0, Qt::AlignLeft);
    auto* seeLesson = ImportWidgets::plainButton(QString::fromUtf8("See this piece\u2019s lesson"),
                                                 "course-detail-see-lesson", locked);
    lockedColumn->addWidget(seeLesson, 0, Qt::AlignLeft);
    column->addWidget(locked);
    connect(continue_, &QPushButton::clicked, this, [this] { model_.continueNextLesson(); });
    connect(seeLesson, &QPushButton::clicked, this, [this] { model_.seeCoursePieceLesson(); });

    // The note's wording is the same for every piece, so it is set once here and showDetail
    // switches nothing but its visibility.
    lessonNote_ = text(14, QFont::Normal, A50Visual::secondaryInk(), this);
    lessonNote_->setText(QString::fromUtf8(PiecesViewModel::lessonNote()));
    column->addWidget(lessonNote_);

    column->addWidget(DesignKit::label("A performance in four chapters", 22, QFont::Bold, A50Visual::ink(), this));
    // The section container starts empty. Its rows depend on the piece, so showDetail makes them
    // and places them in sectionColumn_.
    sections_ = new QWidget(this);
    sectionColumn_ = DesignKit::column(12, sections_);
    column->addWidget(sections_);

    // Each helper adds its card or group to the column at once, so the order of these calls is the
    // order on the page. The labels they return are what showDetail writes to.
    setup_ = infoCard("Sound and setup", column, this);
    transition_ = infoCard("The turn to practise", column, this);
    ending_ = infoCard("Give the ending space", column, this);
    variation_ = disclosureText("A modest variation", "course-detail-variation", column, this);
    evidence_ = disclosureText("Performance and evidence", "course-detail-evidence", column, this);
    attribution_ = text(12, QFont::Normal, A50Visual::secondaryInk(), this);
    column->addWidget(attribution_);
}

// Gives null for an ID that has no row. A returned button lives until showDetail meets a different
// list of section IDs and remakes the rows, so a caller should look it up again and not store it.
QPushButton* CourseDetailView::practiseButton(const std::string& sectionID) const {
    const auto found = practise_.find(sectionID);
    return found == practise_.end() ? nullptr : found->second;
}

// Brings the page in line with the detail. An equal detail returns at once, which makes it cheap
// to call on every change of the model. Otherwise all texts and states are written again, but the
// widgets stay the same apart from the section rows, which are replaced when their IDs change.
void CourseDetailView::showDetail(const CourseDetail& detail) {
    if (shown_ == detail)
        return;
    shown_ = detail;
    artwork_->setColour(detail.colour);
    PiecesWidgets::setLabel(title_, detail.title);
    PiecesWidgets::setLabel(status_, detail.status);
    PiecesWidgets::setLabel(summary_, detail.summary);
    PiecesWidgets::setLabel(story_, detail.story);
    setTitle(listen_, detail.listenTitle);
    listen_->setSymbol(detail.listenSymbol);
    setTitle(learn_, detail.learnTitle);
    perform_->setEnabled(detail.performEnabled);
    lockedCard_->setVisible(detail.showsLockedCard);
    // The title is touched only when there is one. Without it the button is hidden, so an old
    // title left on it does no harm.
    continue_->setVisible(detail.continueTitle.has_value());
    if (detail.continueTitle)
        setTitle(continue_, *detail.continueTitle);
    lessonNote_->setVisible(detail.showsLessonNote);

    // Rows are made again only when the piece's sections differ.
    std::vector<std::string> ids;
    // The IDs are compared in order, so a section added, removed or moved remakes the rows. If the
    // IDs go from "a", "b" to "a", "c", both rows are replaced; if only the bars of "b" change,
    // both rows stay and the loop further down writes the new text.
    for (const auto& section : detail.sections)
        ids.push_back(section.id);
    if (ids != sectionIDs_) {
        sectionIDs_ = ids;
        // Both maps hold plain pointers into the rows, so they are emptied before the rows are
        // deleted.
        practise_.clear();
        sectionLabels_.clear();
        // takeAt gives null once the column is empty, which ends the loop. It hands over the
        // layout item, and a layout does not own the widgets it arranges, so the row and its item
        // are deleted separately. Deleting the row takes its labels and button with it.
        while (QLayoutItem* item = sectionColumn_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const auto& section : detail.sections) {
            auto* row = new A50Surface(sections_);
            auto* layout = new QHBoxLayout(row);
            // The padding sits on the row, not on its layout: the sides keep the usual surface
            // padding while top and bottom are set to 14. The layout's own margins are zero so
            // that the two do not add up.
            layout->setContentsMargins(0, 0, 0, 0);
            row->setContentsMargins(A50Surface::padding, 14, A50Surface::padding, 14);
            layout->setSpacing(16);
            auto* labels = DesignKit::column(5);
            // Title and bars are made empty, because the loop after this block fills new and kept
            // rows alike.
            auto* title = DesignKit::label({}, 15, QFont::DemiBold, A50Visual::ink(), row);
            auto* bars = DesignKit::label({}, 12, QFont::Normal, A50Visual::secondaryInk(), row);
            labels->addWidget(title);
            labels->addWidget(bars);
            layout->addLayout(labels, 1);
            auto* practise = ImportWidgets::borderedButton("Practise", qText("section-practise-" + section.id), row);
            practise->setAccessibleName(qText("Practise " + section.title));
            layout->addWidget(practise, 0, Qt::AlignVCenter);
            // The ID is copied because the connection lives on after this loop, when the reference
            // to the section is no longer valid.
            const std::string id = section.id;
            connect(practise, &QPushButton::clicked, this, [this, id] { model_.practiseSection(id); });
            sectionColumn_->addWidget(row);
            // The ID is the key for both maps, so it must be unique within a piece: emplace keeps
            // the first entry and ignores a later one with the same key.
            practise_.emplace(id, practise);
            sectionLabels_.emplace(id, std::pair{title, bars});
        }
    }
    // Runs whether the rows were just made or kept. The lookups with at() find their entry,
    // because the rows on hand were made from this same list of IDs.
    for (const auto& section : detail.sections) {
        const auto& [title, bars] = sectionLabels_.at(section.id);
        PiecesWidgets::setLabel(title, section.title);
        PiecesWidgets::setLabel(bars, section.bars);
        practise_.at(section.id)->setEnabled(section.enabled);
    }
    PiecesWidgets::setLabel(setup_, detail.setup);
    PiecesWidgets::setLabel(transition_, detail.transition);
    PiecesWidgets::setLabel(ending_, detail.ending);
    PiecesWidgets::setLabel(variation_, detail.variation);
    PiecesWidgets::setLabel(evidence_, detail.evidence);
    PiecesWidgets::setLabel(attribution_, detail.attribution);
}

// ---------------------------------------------------------------------------------------------

CuratedLibraryDetail::CuratedLibraryDetail(PiecesViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), artwork_(new CuratedArtwork({}, {}, 180, this)),
      title_(text(30, QFont::Bold, A50Visual::ink(), this)),
      byline_(text(14, QFont::Normal, A50Visual::secondaryInk(), this)),
      facts_(text(15, QFont::Normal, A50Visual::ink(), this)) {
    // Follows the same pattern as the course detail: a fixed frame now, with the piece's own texts
    // left empty for showDetail. The curated page has neither section rows nor a locked card.
    setObjectName("curated-piece-detail");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* back = allPiecesButton("curated-detail-all-pieces", this);
    connect(back, &QPushButton::clicked, this, [this] { model_.curatedAllPieces(); });
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addWidget(artwork_);
    column->addWidget(title_);
    column->addWidget(byline_);
    column->addWidget(facts_);

    // The stretch at the end takes up the spare width, so both buttons stay together on the left
    // at their natural size.
    auto* buttons = DesignKit::row(12);
    listen_ = new A50BorderedButton("Listen", "play.fill", 13, this);
    listen_->setObjectName("curated-detail-listen");
    // "Listen" gives way to "Stop listening": a quick second stroke is no press on it.
    new PressGate(*listen_);
    start_ = new A50PrimaryButton("Start / continue practising", this);
    start_->setObjectName("curated-detail-start");
    start_->setAccessibleName("Start / continue practising");
    start_->setIcon(Symbols::icon("pianokeys", Qt::white, 16));
    buttons->addWidget(listen_, 0, Qt::AlignVCenter);
    buttons->addWidget(start_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(listen_, &QPushButton::clicked, this, [this] { model_.listenToCuratedPiece(); });
    connect(start_, &QPushButton::clicked, this, [this] { model_.startCuratedPractice(); });

    column->addWidget(DesignKit::label("Ready when you are. These library arrangements are optional; your course "
                                       "progress stays separate.",
                                       15, QFont::Normal, A50Visual::secondaryInk(), this));

    auto* preparationCard = new A50Surface(this);
    auto* preparationColumn = new QVBoxLayout(preparationCard);
    preparationColumn->setContentsMargins(0, 0, 0, 0); // the card pads itself
    preparation_ = text(14, QFont::Normal, A50Visual::ink(), preparationCard);
    preparationColumn->addWidget(preparation_);
    column->addWidget(preparationCard);

    auto* guideCard = new A50Surface(this);
    auto* guideColumn = new QVBoxLayout(guideCard);
    guideColumn->setContentsMargins(0, 0, 0, 0); // the card pads itself
    guideColumn->setSpacing(10);
    guideColumn->addWidget(DesignKit::label("Learn it a phrase at a time", 15, QFont::DemiBold, A50Visual::ink(), guideCard));
    guide_ = text(14, QFont::Normal, A50Visual::ink(), guideCard);
    guideColumn->addWidget(guide_);
    guideColumn->addWidget(DesignKit::label(
        "Open practice for exact bars, hands, 50/75/100% speed and a whole take. Learn mode waits for each key; "
        "Perform hides target notes.",
        14, QFont::Normal, A50Visual::secondaryInk(), guideCard));
    // The heading is kept as a member because showDetail hides it when the detail asks for none.
    // The container below it starts empty and gets one button per suggested lesson.
    lessonHeading_ = DesignKit::label("Useful earlier lessons", 15, QFont::DemiBold, A50Visual::ink(), guideCard);
    guideColumn->addWidget(lessonHeading_);
    lessons_ = new QWidget(guideCard);
    lessonColumn_ = DesignKit::column(4, lessons_);
    guideColumn->addWidget(lessons_);
    column->addWidget(guideCard);

    // The content is built in full even while the group is closed, so showDetail can write to its
    // labels and links at any time.
    about_ = new Disclosure("About this arrangement", this);
    about_->setObjectName("curated-detail-about");
    auto* aboutContent = new QWidget(about_);
    auto* aboutColumn = new QVBoxLayout(aboutContent);
    aboutColumn->setContentsMargins(0, 10, 0, 0);
    aboutColumn->setSpacing(10);
    attribution_ = text(14, QFont::Normal, A50Visual::ink(), aboutContent);
    changes_ = text(14, QFont::Normal, A50Visual::ink(), aboutContent);
    source_ = ImportWidgets::plainButton({}, "curated-detail-source", aboutContent);
    licence_ = ImportWidgets::plainButton({}, "curated-detail-licence", aboutContent);
    aboutColumn->addWidget(attribution_);
    aboutColumn->addWidget(changes_);
    aboutColumn->addWidget(source_, 0, Qt::AlignLeft);
    aboutColumn->addWidget(licence_, 0, Qt::AlignLeft);
    aboutColumn->addWidget(DesignKit::label(QString::fromStdString(std::string(PlatformWords::computerCapitalised) +
                                                                   " previews use simple synthesis. No source "
                                                                   "recording is included."),
                                            12, QFont::Normal, A50Visual::secondaryInk(), aboutContent));
    about_->setContent(aboutContent);
    column->addWidget(about_);
    // Only web addresses are opened; the model gives none for anything else.
    connect(source_, &QPushButton::clicked, this, [this] {
        // The address is read from shown_ at the moment of the press, not when the connection is
        // made. One connection therefore serves every piece shown here, and it does nothing when
        // the current one has no address.
        if (shown_.source.url)
            QDesktopServices::openUrl(QUrl(qText(*shown_.source.url)));
    });
    connect(licence_, &QPushButton::clicked, this, [this] {
        if (shown_.licence.url)
            QDesktopServices::openUrl(QUrl(qText(*shown_.licence.url)));
    });

    // Stands last in the column and uses the warning colour; showDetail passes it the detail's
    // message on each change.
    message_ = text(14, QFont::Normal, A50Visual::warning(), this);
    message_->setObjectName("curated-detail-message");
    column->addWidget(message_);
}

// The colour and artwork come as separate arguments and are not part of the compared detail. They
// are applied before the early return, so a new picture is shown even when the detail itself is
// equal to the last one.
void CuratedLibraryDetail::showDetail(const CuratedDetail& detail, const std::string& colour,
                                      const std::string& artwork) {
    artwork_->setPiece(colour, artwork);
    if (shown_ == detail)
        return;
    shown_ = detail;
    PiecesWidgets::setLabel(title_, detail.title);
    PiecesWidgets::setLabel(byline_, detail.byline);
    PiecesWidgets::setLabel(facts_, detail.facts);
    setTitle(listen_, detail.listenTitle);
    PiecesWidgets::setLabel(preparation_, detail.preparation);
    PiecesWidgets::setLabel(guide_, detail.practiceGuide);
    lessonHeading_->setVisible(detail.showsLessonHeading);
    // Unlike the course sections, these rows have no in-place update: title and lesson ID are
    // built into each button. Any difference in the list therefore replaces them all, and an equal
    // list keeps them, along with any focus they hold.
    if (detail.lessons != lessonRows_) {
        lessonRows_ = detail.lessons;
        // As with the section rows, the button and its layout item are two separate objects, and
        // both have to be deleted.
        while (QLayoutItem* item = lessonColumn_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const auto& row : detail.lessons) {
            auto* button = ImportWidgets::plainButton(qText(row.title), qText("suggested-lesson-" + row.lessonID),
                                                      lessons_);
            // A copy of the ID, since the row it comes from belongs to the detail and may be gone
            // by the time the button is pressed.
            const std::string id = row.lessonID;
            connect(button, &QPushButton::clicked, this, [this, id] { model_.openSuggestedLesson(id); });
            lessonColumn_->addWidget(button, 0, Qt::AlignLeft);
        }
    }
    PiecesWidgets::setLabel(attribution_, detail.attribution);
    PiecesWidgets::setLabel(changes_, detail.changes);
    setTitle(source_, detail.source.title);
    // A link without an address still shows its title but cannot be pressed, and its tooltip is
    // empty. With an address the tooltip shows where the link leads before it is opened.
    source_->setEnabled(detail.source.url.has_value());
    source_->setToolTip(qText(detail.source.url.value_or("")));
    setTitle(licence_, detail.licence.title);
    licence_->setEnabled(detail.licence.url.has_value());
    licence_->setToolTip(qText(detail.licence.url.value_or("")));
    ImportWidgets::showText(message_, detail.message);
}

} // namespace tonemoor
