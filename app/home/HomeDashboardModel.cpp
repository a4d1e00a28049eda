/*
 * Turns a dashboard snapshot and the piece lists into the finished texts, symbols and actions of
 * the home page, so that the view has no wording left to decide. HomeDashboardModel::build fills
 * the model section by section through the small helpers above it, which depend on nothing but
 * their arguments. The order of worlds, days and pieces is taken over as given. The same snapshot
 * also decides which of the alternative headings and placeholders appear.
 */
#include "app/home/HomeDashboardModel.h"

#include "app/ui/toolkit/DisplayText.h"

#include <QDate>

#include <array>

namespace tonemoor {
namespace {

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// "1 skill", "0 skills", "3 skills".
std::string counted(std::int64_t value, const char* one, const char* many) {
    return number(value) + " " + (value == 1 ? one : many);
}

std::string subtitleFor(const std::optional<DashboardNextLesson>& next) {
    if (!next)
        return "Your keyboard journey starts here";
    // Goes by the beginning of the title, so "World 0: Setup" matches and "World 10" does not.
    // Changing how that world is titled changes this subtitle.
    if (next->worldTitle.starts_with("World 0"))
        return "Before you begin";
    return next->worldTitle;
}

// Three cases in order of preference: a lesson to continue or resume, no worlds at all, and worlds
// without a lesson to offer. The lesson key is set in the first case alone, together with the
// continueLesson action that goes with it.
HomeDashboardModel::Hero heroFor(const DashboardSnapshot& snapshot) {
    HomeDashboardModel::Hero hero;
    if (const auto& next = snapshot.next) {
        hero.eyebrow = next->resuming ? "Resume your session" : "Next up";
        hero.title = next->title;
        hero.body = next->objective;
        hero.minutes = "About " + number(next->minutes) + " min";
        hero.button = next->resuming ? "Resume lesson" : "Continue";
        hero.buttonDescription = next->title;
        hero.action = HomeAction::continueLesson;
        hero.lessonKey = next->key;
        return hero;
    }
    hero.eyebrow = "Ready when you are";
    if (snapshot.worlds.empty()) {
        hero.title = "Make room for your first world";
        hero.body = "Install an authored content pack to begin. You can already listen to curated pieces or "
                    "explore your A50.";
        hero.button = "Open content library";
        hero.action = HomeAction::library;
    } else {
        hero.title = "Choose your next step";
        hero.body =
            "Open your journey to review completed runs and required skills, or choose a practice session.";
        hero.button = "Choose practice";
        hero.action = HomeAction::practice;
    }
    return hero;
}

// The first world in order that is open and unfinished. Locked worlds are passed over, and so is
// one that requires no skills, since 0 is not less than 0.
std::optional<HomeDashboardModel::CurrentWorld> currentWorldFor(const std::vector<DashboardWorld>& worlds) {
    for (const auto& world : worlds)
        if (world.available && world.cleared < world.total)
            return HomeDashboardModel::CurrentWorld{number(world.cleared) + " of " + number(world.total) +
                                                        " required skills cleared",
                                                    world.cleared, world.total};
    return std::nullopt;
}

// Without the test on total, a world that requires nothing would show as cleared, because 0 equals
// 0.
bool worldCleared(const DashboardWorld& world) {
    return world.total > 0 && world.cleared == world.total;
}

// Cleared is tested before available, so a world whose skills are all ready shows the tick even
// while it is locked. worldDescription must test in the same order, or the spoken words would
// contradict the symbol.
std::string worldSymbol(const DashboardWorld& world) {
    if (worldCleared(world))
        return "checkmark.circle.fill";
    return world.available ? "circle" : "lock";
}

// The words for the symbol, which a screen reader cannot see; an open world says only its count.
std::string worldDescription(const DashboardWorld& world, const std::string& count) {
    if (worldCleared(world))
        return "Cleared, " + count;
    return world.available ? count : "Locked, " + count;
}

// The locale's narrow weekday name. The C locale, the default on many machines, has none and
// gives the day's number instead: the English letter stands in for it.
std::string weekdayLetter(int dayOfWeek, const QLocale& locale) {
    // Qt numbers the days from 1 for Monday to 7 for Sunday. The name is parsed just for the flag
    // that tells whether it is a number; the value itself is thrown away.
    const QString narrow = locale.dayName(dayOfWeek, QLocale::NarrowFormat);
    bool isNumber = false;
    (void)narrow.toInt(&isNumber);
    if (!narrow.isEmpty() && !isNumber)
        return narrow.toStdString();
    static constexpr std::array<const char*, 7> letters{"M", "T", "W", "T", "F", "S", "S"};
    // The letters start on Monday, so day 1 takes index 0 and day 7 index 6. A day outside that
    // range gives an empty text instead of reading past the array.
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? letters[static_cast<std::size_t>(dayOfWeek - 1)] : "";
}

HomeDashboardModel::DayMark dayMark(Instant day, const DashboardActivity& activity, const Calendar& calendar,
                                    const QLocale& locale) {
    HomeDashboardModel::DayMark mark;
    mark.date = day;
    // An exact match of instants, so the days of the week and the active days must mark a day by
    // the same moment.
    mark.practised = activity.activeDays.contains(day);
    // The calendar decides which local day the instant belongs to, and the date is carried over as
    // ISO text. If there is no local day the text is empty and the date invalid: the weekday stays
    // blank and the spoken name keeps just its practice part.
    const QDate date = QDate::fromString(
        QString::fromStdString(calendar.localDay(day).value_or(std::string())), Qt::ISODate);
    if (date.isValid()) {
        mark.weekday = weekdayLetter(date.dayOfWeek(), locale);
        mark.accessibleName = DisplayText::abbreviatedDate(date, locale).toStdString();
    }
    mark.accessibleName += mark.practised ? ": practised" : ": no saved practice";
    return mark;
}

const std::vector<HomeDashboardModel::FeatureCard>& fixedFeatureCards() {
    static const std::vector<HomeDashboardModel::FeatureCard> cards{
        {"music.note", "Find your next piece",
         "Curated melodies and original performances · listen, learn, practise", HomeAction::pieces,
         "Open Pieces"},
        {"pianokeys", "Explore your A50", "37 keys · Voices · Arpeggios", HomeAction::a50, "Open A50"},
    };
    return cards;
}

} // namespace

// Each value has its own breakpoint. A width of 690 gives 16, true, false; 700 gives 28, true,
// false; the last one turns true at 851, since 850 itself is not enough.
HomeDashboardLayout HomeDashboardLayout::forWidth(int pageWidth) {
    return HomeDashboardLayout{pageWidth < 700 ? 16 : 28, pageWidth >= 680, pageWidth > 850};
}

// Either status function may be empty; the default wording is then used for that kind of piece.
HomeDashboardModel HomeDashboardModel::build(const DashboardSnapshot& snapshot,
                                             const std::vector<CuratedMusicPiece>& curatedPicks,
                                             const std::vector<InstalledRepertoirePiece>& repertoire,
                                             const RepertoireStatus& repertoireStatus,
                                             const Calendar& calendar, const QLocale& locale,
                                             const CuratedStatus& curatedStatus) {
    HomeDashboardModel model;
    model.subtitle = subtitleFor(snapshot.next);
    model.issues = snapshot.issues;
    // The longer text adds the lesson's title, because the button's own words are the same
    // whichever lesson needs recovery.
    if (snapshot.recovery)
        model.recovery =
            Recovery{recoveryButton, std::string(recoveryButton) + " for " + snapshot.recovery->title,
                     snapshot.recovery->key};
    model.currentWorld = currentWorldFor(snapshot.worlds);
    model.hero = heroFor(snapshot);

    // Curated tiles come first and are not limited in number here. Their "library:" prefix sets
    // them apart from course tiles, which put their plain piece ID in the same field.
    for (const auto& piece : curatedPicks)
        model.pieceTiles.push_back(PieceTile{PieceTile::Kind::curated, piece.title,
                                             (curatedStatus ? curatedStatus(piece) : defaultCuratedStatus(piece)) +
                                                 " · " + piece.handsLabel(),
                                             "library:" + piece.id, piece.colour});
    // Takes the first courseTileLimit pieces in the order given and leaves the rest out.
    for (std::size_t i = 0; i < repertoire.size() && i < courseTileLimit; ++i) {
        const auto& piece = repertoire[i];
        model.pieceTiles.push_back(
            PieceTile{PieceTile::Kind::course, piece.definition.title,
                      repertoireStatus ? repertoireStatus(piece) : defaultRepertoireStatus(piece), piece.id(),
                      piece.definition.colour});
    }

    // The sum over the worlds, which counts a skill required by two worlds twice; the snapshot's
    // count of distinct cleared skills is not what this line reports.
    std::int64_t clearedInWorlds = 0;
    for (const auto& world : snapshot.worlds)
        clearedInWorlds += world.cleared;
    model.learningRecord = "Your learning record · " + counted(clearedInWorlds, "skill", "skills") + " cleared · " +
                           counted(snapshot.activity.daysThisWeek, "practice day", "practice days") +
                           " this week";

    model.featureCards = fixedFeatureCards();

    if (snapshot.worlds.empty())
        model.worldsPlaceholder =
            "Worlds will appear here when you install content. Engineering examples stay in Content library.";
    for (const auto& world : snapshot.worlds) {
        // The same count is shown and spoken: a locked world with none of its four skills ready
        // shows "0/4 skills" and reads "Locked, 0/4 skills".
        const std::string count = number(world.cleared) + "/" + number(world.total) + " skills";
        model.worlds.push_back(
            WorldRow{world.id, worldSymbol(world), world.title, count, worldDescription(world, count)});
    }

    for (const Instant day : snapshot.activity.weekDays)
        model.days.push_back(dayMark(day, snapshot.activity, calendar, locale));
    return model;
}

// The picks follow the catalogue's order, not the order of the IDs in the condition. They are
// copies, so they outlast the catalogue; without a catalogue, or when neither ID is in it, the
// result is empty.
std::vector<CuratedMusicPiece>
HomeDashboardModel::curatedPicks(const std::optional<CuratedMusicLibrary>& catalogue) {
    std::vector<CuratedMusicPiece> picks;
    if (catalogue)
        for (const auto& piece : catalogue->pieces)
            if (piece.id == "ode_to_joy" || piece.id == "amazing_grace")
                picks.push_back(piece);
    return picks;
}

} // namespace tonemoor
