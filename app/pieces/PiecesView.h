#pragma once

// The Pieces page: the grid of curated and course pieces with its search and filters, or the
// detail of the selected piece, over the page model; and the section rehearsal sheet while the
// coordinator holds a rehearsal. Updated in place on every change of the model.

#include "app/pieces/PiecesViewModel.h"
#include "app/workspace/PracticeEnvironment.h"

#include <QPointer>
#include <QScrollArea>

#include <optional>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tonemoor {

class A50PageHeader;
class A50StatusBanner;
class CourseCardButton;
class CourseDetailView;
class CuratedLibraryCard;
class CuratedLibraryDetail;
class Placeholder;
class RepertoireRehearsalView;

namespace PiecesLayout {
// Two columns of cards from this page width on.
inline constexpr int twoColumnWidth = 760;
// Below this page width the page is inset and spaced less.
inline constexpr int roomyWidth = 700;
inline constexpr int maximumContentWidth = 1150;
int columns(int pageWidth);
int inset(int pageWidth);
int spacing(int pageWidth);
} // namespace PiecesLayout

class PiecesView final : public QScrollArea {
    Q_OBJECT

public:
    // Without an environment the page cannot show a falling view, and presents no rehearsal.
    PiecesView(PiecesViewModel& model, std::optional<PracticeEnvironment> environment,
               QWidget* parent = nullptr);
    ~PiecesView() override;

    PiecesViewModel& model() { return model_; }
    QLineEdit* searchField() const { return search_; }
    QComboBox* levelPicker() const { return level_; }
    QComboBox* stylePicker() const { return style_; }
    QComboBox* collectionPicker() const { return collection_; }
    QLabel* countLabel() const { return count_; }
    QWidget* gridPage() const { return grid_; }
    CourseDetailView* courseDetail() const { return courseDetail_; }
    CuratedLibraryDetail* curatedDetail() const { return curatedDetail_; }
    QWidget* emptyState() const { return empty_; }
    QLabel* messageLabel() const { return message_; }
    RepertoireRehearsalView* rehearsalSheet() const;
    // The cards in the order shown: curated first, then course.
    std::vector<QWidget*> cards() const;
    int gridColumns() const { return columns_; }

    void refresh();
    // Places a control of the window's under the page's title, on the grid.
    void addGridAction(QWidget* action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshGrid();
    // Scrolls the page so that `control`, just given the focus, is in view.
    void revealFocus(QWidget& control);
    void placeCards();
    void presentRehearsal();

    PiecesViewModel& model_;
    std::optional<PracticeEnvironment> environment_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QWidget* grid_;
    QVBoxLayout* gridLayout_;
    QLineEdit* search_;
    QComboBox* level_;
    QComboBox* style_;
    QComboBox* collection_;
    A50StatusBanner* banner_;
    QLabel* count_;
    QWidget* cardArea_;
    QGridLayout* cardGrid_;
    std::vector<CuratedLibraryCard*> curatedCards_;
    std::vector<CourseCardButton*> courseCards_;
    QWidget* empty_;
    CourseDetailView* courseDetail_;
    CuratedLibraryDetail* curatedDetail_;
    QLabel* message_;
    QPointer<RepertoireRehearsalView> rehearsal_;
    // The control a detail was opened from, where the focus returns with the grid.
    QPointer<QWidget> openedFrom_;
    int columns_ = 0;
};

} // namespace tonemoor
