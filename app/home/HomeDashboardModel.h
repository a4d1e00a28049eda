#pragma once

// Everything the home page shows, decided without a window: texts, what is shown, and which
// action each button calls. The widget only lays it out and paints it.

#include "app/home/DashboardSnapshot.h"
#include "app/state/InstalledRepertoirePiece.h"
#include "core/base/Calendar.h"
#include "core/libraries/CuratedMusicLibrary.h"

#include <QLocale>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// The actions a home-page button calls; the host supplies one closure for each.
enum class HomeAction { continueLesson, learn, practice, pieces, a50, library, backup, openPiece };

// The page's arrangement at one width of the whole page.
struct HomeDashboardLayout {
    static constexpr int maximumContentWidth = 1160;

    int padding = 28;
    bool featureCardsSideBySide = true;
    // The tilted drawing beside the hero text, else a small drawing above it.
    bool heroPictureBeside = true;

    bool operator==(const HomeDashboardLayout&) const = default;

    static HomeDashboardLayout forWidth(int pageWidth);
};

struct HomeDashboardModel {
    struct CurrentWorld {
        std::string caption; // "3 of 5 required skills cleared"
        std::int64_t cleared = 0;
        std::int64_t total = 0;
        bool operator==(const CurrentWorld&) const = default;
    };

    struct Hero {
        std::string eyebrow;
        std::string title;
        std::string body;
        std::optional<std::string> minutes; // "About 5 min", only with a next lesson
        std::string button;
        HomeAction action = HomeAction::library;
        std::string lessonKey; // what the continue button hands on
        // What the button opens, for assistive technology: its own words do not name the lesson.
        std::string buttonDescription;
        bool operator==(const Hero&) const = default;
    };

    // Opens a lesson whose saved run needs recovery, wherever its world stands.
    struct Recovery {
        std::string button;
        std::string accessibleName;
        std::string lessonKey; // what the continue action receives
        bool operator==(const Recovery&) const = default;
    };

    struct PieceTile {
        enum class Kind { curated, course };
        Kind kind = Kind::curated;
        std::string title;
        std::string caption;
        std::string pieceID; // what openPiece receives
        std::string colour;  // the artwork's colour name
        bool operator==(const PieceTile&) const = default;
    };

    struct FeatureCard {
        std::string symbol;
        std::string title;
        std::string subtitle;
        HomeAction action = HomeAction::pieces;
        std::string buttonAccessibleName;
        bool operator==(const FeatureCard&) const = default;
    };

    struct WorldRow {
        std::string id;
        std::string symbol; // "checkmark.circle.fill", "circle" or "lock"
        std::string title;
        std::string count; // "2/4 skills"
        // What a screen reader says after the title: the state the symbol shows and the count,
        // "Locked, 0/4 skills".
        std::string accessibleDescription;
        bool operator==(const WorldRow&) const = default;
    };

    struct DayMark {
        Instant date;
        std::string weekday; // the narrow weekday symbol
        bool practised = false;
        std::string accessibleName; // "14 Dec 2026: practised"
        bool operator==(const DayMark&) const = default;
    };

    static constexpr const char* title = "Tonemoor";
    static constexpr const char* menuAccessibleName = "Library and backup options";
    static constexpr const char* libraryMenuEntry = "Content library";
    static constexpr const char* backupMenuEntry = "Backup and recovery";
    static constexpr const char* issueTitle = "Saved data needs attention";
    static constexpr const char* recoveryButton = "Open recovery actions";
    static constexpr const char* heroCaption = "Your PSS-A50. A new place to explore.";
    static constexpr const char* piecesHeading = "Music to make your own";
    static constexpr const char* allPieces = "All pieces";
    static constexpr const char* practiceButton = "Choose a practice session";
    static constexpr const char* journeyHeading = "Your journey";
    static constexpr const char* journeyButton = "Learn";
    static constexpr const char* activityHeading = "A little practice, often";
    static constexpr const char* featureButton = "Open";
    static constexpr std::size_t courseTileLimit = 2;

    std::string subtitle;
    std::vector<std::string> issues;
    std::optional<Recovery> recovery; // under the issues
    std::optional<CurrentWorld> currentWorld;
    Hero hero;
    std::vector<PieceTile> pieceTiles; // empty: no pieces section
    std::string learningRecord;
    std::vector<FeatureCard> featureCards;
    std::optional<std::string> worldsPlaceholder; // shown instead of world rows
    std::vector<WorldRow> worlds;
    std::vector<DayMark> days;

    bool operator==(const HomeDashboardModel&) const = default;

    using RepertoireStatus = std::function<std::string(const InstalledRepertoirePiece&)>;
    // The caption of a course piece when the host gives no status of its own.
    static std::string defaultRepertoireStatus(const InstalledRepertoirePiece&) {
        return "Working toward it";
    }

    using CuratedStatus = std::function<std::string(const CuratedMusicPiece&)>;
    // A curated piece's status when the host gives none: the Pieces page's word for a piece
    // never practised.
    static std::string defaultCuratedStatus(const CuratedMusicPiece&) { return "Ready to practise"; }

    // Dates are shown as local days of `calendar`, in the words of `locale`.
    static HomeDashboardModel build(const DashboardSnapshot& snapshot,
                                    const std::vector<CuratedMusicPiece>& curatedPicks,
                                    const std::vector<InstalledRepertoirePiece>& repertoire,
                                    const RepertoireStatus& repertoireStatus, const Calendar& calendar,
                                    const QLocale& locale, const CuratedStatus& curatedStatus = {});

    // The curated pieces the home page offers, in catalogue order.
    static std::vector<CuratedMusicPiece> curatedPicks(const std::optional<CuratedMusicLibrary>& catalogue);
};

} // namespace tonemoor
