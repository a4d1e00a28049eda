#pragma once

// The two details that take the grid's place on the Pieces page: a course piece's and a
// curated piece's. Each is built once and updated in place from the page model, so open
// disclosures and focus survive a refresh.

#include "app/pieces/PiecesViewModel.h"

#include <QWidget>

#include <map>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tonemoor {

class A50BorderedButton;
class CoursePieceArtwork;
class CuratedArtwork;
class Disclosure;

class CourseDetailView final : public QWidget {
    Q_OBJECT

public:
    explicit CourseDetailView(PiecesViewModel& model, QWidget* parent = nullptr);
    void showDetail(const CourseDetail& detail);

    A50BorderedButton* listenButton() const { return listen_; }
    QPushButton* learnButton() const { return learn_; }
    QPushButton* performButton() const { return perform_; }
    // The "Practise" button of each section row, by section ID.
    QPushButton* practiseButton(const std::string& sectionID) const;

private:
    PiecesViewModel& model_;
    CourseDetail shown_;
    CoursePieceArtwork* artwork_;
    QLabel* title_;
    QLabel* status_;
    QLabel* summary_;
    QLabel* story_;
    A50BorderedButton* listen_;
    QPushButton* learn_;
    QPushButton* perform_;
    QWidget* lockedCard_;
    QPushButton* continue_;
    QLabel* lessonNote_;
    QWidget* sections_;
    QVBoxLayout* sectionColumn_;
    std::vector<std::string> sectionIDs_;
    std::map<std::string, QPushButton*> practise_;
    std::map<std::string, std::pair<QLabel*, QLabel*>> sectionLabels_;
    QLabel* setup_;
    QLabel* transition_;
    QLabel* ending_;
    QLabel* variation_;
    QLabel* evidence_;
    QLabel* attribution_;
};

class CuratedLibraryDetail final : public QWidget {
    Q_OBJECT

public:
    explicit CuratedLibraryDetail(PiecesViewModel& model, QWidget* parent = nullptr);
    void showDetail(const CuratedDetail& detail, const std::string& colour, const std::string& artwork);

    QPushButton* listenButton() const { return listen_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* sourceLink() const { return source_; }
    QPushButton* licenceLink() const { return licence_; }
    Disclosure* about() const { return about_; }

private:
    PiecesViewModel& model_;
    CuratedDetail shown_;
    CuratedArtwork* artwork_;
    QLabel* title_;
    QLabel* byline_;
    QLabel* facts_;
    QPushButton* listen_;
    QPushButton* start_;
    QLabel* preparation_;
    QLabel* guide_;
    QLabel* lessonHeading_;
    QWidget* lessons_;
    QVBoxLayout* lessonColumn_;
    std::vector<CuratedDetail::LessonRow> lessonRows_;
    Disclosure* about_;
    QLabel* attribution_;
    QLabel* changes_;
    QPushButton* source_;
    QPushButton* licence_;
    QLabel* message_;
};

} // namespace tonemoor
