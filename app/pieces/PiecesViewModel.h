#pragma once

// The Pieces page without its widgets: the curated library and the course pieces in one grid
// with a search and three filters, the detail of the selected piece, and what the page's
// controls do. Everything that lasts goes through the practice coordinator, its playback
// engine or the host's callbacks. Statuses are remembered until the library, the packs or the
// evidence change, so a redraw for an unrelated publish costs nothing. GUI thread; QtCore only.

#include "app/pieces/CoursePieces.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/ui/toolkit/ViewModel.h"
#include "core/libraries/CuratedMusicLibrary.h"

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

namespace PiecesTexts {
inline constexpr const char* title = "Pieces";
inline constexpr const char* subtitle = "Familiar melodies. Music of your own.";
inline constexpr const char* introduction = "Eight familiar themes and four original performances. Start a "
                                            "simple melody, or follow your course toward a complete piece.";
inline constexpr const char* searchPlaceholder = "Search title or composer";
inline constexpr const char* levelTitle = "Level";
inline constexpr const char* styleTitle = "Style";
inline constexpr const char* collectionTitle = "Collection";
inline constexpr const char* allLevels = "All levels";
inline constexpr const char* allStyles = "All styles";
inline constexpr const char* allMusic = "All music";
inline constexpr const char* familiarTunes = "Familiar tunes";
inline constexpr const char* originals = "Originals";
inline constexpr const char* growingConfidence = "Growing confidence";
inline constexpr const char* recoveryTitle = "Some music needs recovery";
inline constexpr const char* countSuffix = " pieces";
inline constexpr const char* countSuffixOne = " piece";
inline constexpr const char* emptyTitle = "No matching pieces";
inline constexpr const char* emptySymbol = "music.note";
inline constexpr const char* emptyDescription = "Try another title or composer, or clear your filters.";
inline constexpr const char* clearFilters = "Clear search and filters";
inline constexpr const char* allPieces = "All pieces";
inline constexpr const char* libraryPrefix = "library:";
inline constexpr const char* previewPrefix = "repertoire-preview:";
} // namespace PiecesTexts

// The lesson the dashboard offers to continue.
struct PiecesNextLesson {
    std::string key;
    std::string title;
    bool operator==(const PiecesNextLesson&) const = default;
};

// What the host hands the page on every update. The revisions tell the page when the packs,
// the evidence or the imported-MIDI library have changed.
struct PiecesInputs {
    std::vector<InstalledRepertoirePiece> pieces;
    std::vector<CuratedMusicPiece> curatedPieces;
    std::filesystem::path curatedDirectory;
    std::optional<std::string> catalogueIssue;
    // Shared, so that handing the same packs and evidence again copies nothing.
    std::shared_ptr<const std::vector<ContentPack>> packs;
    std::shared_ptr<const std::vector<LearningEvidence>> evidence;
    std::optional<PiecesNextLesson> nextLesson;
    std::uint64_t contentRevision = 0;
    std::uint64_t evidenceRevision = 0;
    std::uint64_t libraryRevision = 0;
    // Where the imported-MIDI library lives; curated statuses read it.
    std::filesystem::path importedLibraryFolder;
};

// The texts of a course piece's card.
struct CourseCard {
    std::string id;
    std::string colour;
    std::string title;
    std::string mood;     // "Tonemoor original · " + mood
    std::string hands;    // "Course performance · " + hands
    std::string duration; // "16 bars · about N sec"
    std::string status;
    bool operator==(const CourseCard&) const = default;
};

// The texts of a curated piece's card.
struct CuratedCard {
    std::string id; // the selection key, "library:" + the piece's ID
    std::string colour;
    std::string artwork;
    std::string title;
    std::string composer;
    std::string subtitle;
    std::string levelAndHands;
    std::string lengthAndStyle;
    std::string status;
    bool operator==(const CuratedCard&) const = default;
};

// A course piece's detail as drawn now.
struct CourseDetail {
    struct Section {
        std::string id;
        std::string title;
        std::string bars; // "Bars a–b"
        bool enabled = false;
        bool operator==(const Section&) const = default;
    };
    std::string title;
    std::string colour;
    std::string status;
    std::string summary; // mood · 16 bars · about N seconds
    std::string story;
    std::string listenTitle;
    std::string listenSymbol;
    std::string learnTitle;
    bool performEnabled = false;
    bool showsLockedCard = false;
    std::optional<std::string> continueTitle; // "Continue · " + the next lesson's title
    bool showsLessonNote = false;
    std::vector<Section> sections;
    std::string setup;
    std::string transition;
    std::string ending;
    std::string variation;
    std::string evidence; // the whole-take rule and the panel policy
    std::string attribution;
    bool operator==(const CourseDetail&) const = default;
};

// A curated piece's detail as drawn now.
struct CuratedDetail {
    struct LessonRow {
        std::string lessonID;
        std::string title;
        bool operator==(const LessonRow&) const = default;
    };
    // A link of the source: opened only when `url` is an http or https address.
    struct Link {
        std::string title;
        std::optional<std::string> url;
        bool operator==(const Link&) const = default;
    };
    std::string title;
    std::string byline;
    std::string facts;
    std::string listenTitle;
    std::string preparation;
    std::string practiceGuide;
    bool showsLessonHeading = false;
    std::vector<LessonRow> lessons;
    std::string attribution;
    std::string changes;
    Link source;
    Link licence;
    std::optional<std::string> message;
    bool operator==(const CuratedDetail&) const = default;
};

class PiecesViewModel final : public ViewModel {
    Q_OBJECT

public:
    enum class Display { grid, curatedDetail, courseDetail };

    static const std::vector<std::string>& levelOptions();
    static const std::vector<std::string>& collectionOptions();
    static std::vector<std::string> searchWords(const std::string& search);
    // Seconds shown whole, halves away from zero.
    static std::int64_t wholeSeconds(double seconds);
    // An address the page may hand to the browser: http or https with a host; none otherwise.
    static std::optional<std::string> openableURL(const std::string& address);
    static const char* wholeTakeRule();
    // What the detail says while the lesson is open but the performance is not.
    static const char* lessonNote();

    // `openLesson` asks the host to open a lesson by its key; `select` tells the host the new
    // selection, which it hands back through setSelectedID.
    PiecesViewModel(PracticeSessionController& controller, std::function<void(const std::string&)> openLesson,
                    std::function<void(const std::optional<std::string>&)> select, QObject* parent = nullptr);

    PracticeSessionController& controller() const { return *controller_; }
    void setInputs(PiecesInputs inputs);
    const PiecesInputs& inputs() const { return inputs_; }
    const std::vector<ContentPack>& packs() const;
    const std::vector<LearningEvidence>& evidence() const;
    void setSelectedID(const std::optional<std::string>& id);
    const std::optional<std::string>& selectedID() const { return selectedID_; }

    // ---- View state
    const std::string& search() const { return search_; }
    const std::string& level() const { return level_; }
    const std::string& style() const { return style_; }
    const std::string& collection() const { return collection_; }
    const std::optional<std::string>& message() const { return message_; }
    void setSearch(const std::string& search);
    void setLevel(const std::string& level);
    void setStyle(const std::string& style);
    void setCollection(const std::string& collection);
    void clearSearchAndFilters();

    // ---- The grid
    std::vector<const CuratedMusicPiece*> filteredCuratedPieces() const;
    std::vector<const InstalledRepertoirePiece*> filteredCoursePieces() const;
    std::vector<std::string> styleOptions() const;
    std::string countText() const;
    bool showsEmptyState() const;
    std::vector<CuratedCard> curatedCards();
    std::vector<CourseCard> courseCards();
    const std::string& curatedStatus(const CuratedMusicPiece& piece);
    const std::string& courseStatus(const InstalledRepertoirePiece& piece);
    void selectCurated(const std::string& pieceID);
    void selectCourse(const std::string& pieceID);

    // ---- Which piece is shown
    Display display() const;
    const InstalledRepertoirePiece* selectedCoursePiece() const;
    const CuratedMusicPiece* selectedCuratedPiece() const;

    // ---- The course piece's detail
    std::optional<CourseDetail> courseDetail();
    void courseAllPieces();
    void listenToCoursePiece();
    void learnCoursePiece();
    void performCoursePiece();
    void continueNextLesson();
    void seeCoursePieceLesson();
    void practiseSection(const std::string& sectionID);

    // ---- The curated piece's detail
    std::optional<CuratedDetail> curatedDetail();
    void curatedAllPieces();
    void listenToCuratedPiece();
    void startCuratedPractice();
    void openSuggestedLesson(const std::string& lessonID);

    // ---- The rehearsal sheet
    bool showsRehearsal() const { return controller_->repertoireRehearsal().has_value(); }
    void rehearsalDismissed();

    // How many statuses were computed rather than remembered, for tests.
    std::int64_t statusComputations() const;

private:
    void setMessage(std::optional<std::string> message);
    bool previewing(const std::string& pieceKey) const;
    std::string courseLessonKey(const InstalledRepertoirePiece& piece) const;
    bool performUnlocked(const InstalledRepertoirePiece& piece) const;
    void buildLessonTables();
    bool selectionIs(const std::optional<std::string>& id) const;

    QPointer<PracticeSessionController> controller_;
    std::function<void(const std::string&)> openLesson_;
    std::function<void(const std::optional<std::string>&)> select_;
    PiecesInputs inputs_;
    std::optional<std::string> selectedID_;
    std::string search_;
    std::string level_ = PiecesTexts::allLevels;
    std::string style_ = PiecesTexts::allStyles;
    std::string collection_ = PiecesTexts::allMusic;
    std::optional<std::string> message_;
    std::optional<std::string> curatedMessage_;

    CoursePieceStatuses courseStatuses_;
    std::optional<std::pair<std::uint64_t, std::int64_t>> curatedRevision_;
    std::map<std::string, std::string> curatedStatuses_;
    std::int64_t curatedComputations_ = 0;
    std::map<std::string, std::string> lessonKeys_;
    std::map<std::string, std::string> lessonTitles_;
};

} // namespace tonemoor
