/*
 * Checks Calendar against the daylight-saving and date-line changes of real time zones. Inputs and
 * expected results are built by utc as instants, and the calendar helper makes the Calendar under
 * test, so a table row reads as a UTC time, a zone and a result. The tests go from zone names
 * through local days, starts of days, day arithmetic and weeks to values out of range. The last
 * one changes the process environment and puts it back.
 */
#include "core/base/Calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tonemoor {
namespace {

// The instant of a UTC date and time.
Instant utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    // The parts are added to midnight, so they carry over as durations; the fields are UTC and no
    // zone rule applies.
    const auto unix = date.time_since_epoch() + hours{hour} + minutes{minute} + seconds{second};
    return Instant::fromUnix(static_cast<double>(duration_cast<seconds>(unix).count()));
}

// An unknown zone fails the test here but the helper goes on in UTC, so the caller still gets a
// calendar and its own checks also report.
Calendar calendar(const char* zone, Weekday firstWeekday = Weekday::monday) {
    const auto found = Calendar::named(zone, firstWeekday);
    EXPECT_TRUE(found) << zone;
    return found.value_or(*Calendar::named("UTC"));
}

TEST(Calendar, KnowsTheSystemZones) {
    for (const char* zone :
         {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/Sao_Paulo", "Pacific/Apia"})
        EXPECT_TRUE(Calendar::isKnownZone(zone)) << zone;
    // Names must match exactly: a wrong case, a trailing newline, an empty name or a path that
    // leaves the zone folder is refused.
    for (const char* zone :
         {"", "Mars/Olympus_Mons", "europe/berlin", "Europe/Berlin\n", "../../etc/passwd", "/"})
        EXPECT_FALSE(Calendar::isKnownZone(zone)) << zone;
    EXPECT_EQ(calendar("Europe/Berlin").zoneIdentifier(), "Europe/Berlin");
}

// The offset in force at the instant decides the date. 23:30 UTC on 1 March is 00:30 in Berlin, so
// the local day is already the 2nd.
TEST(Calendar, LocalDayFollowsTheZone) {
    struct Case {
        const char* zone;
        Instant instant;
        const char* day;
    };
    // Rows on both sides of a change pin the exact second at which the date turns. The two rows
    // around Instant zero show that fractions round down: -0.5 is still 31 December 2000, where
    // rounding toward zero would give 1 January 2001.
    const Case cases[] = {
        {"Europe/Berlin", utc(2025, 3, 1, 23, 30), "2025-03-02"},
        {"UTC", utc(2024, 12, 31, 23, 59, 59), "2024-12-31"},
        {"Asia/Tokyo", utc(2024, 12, 31, 23, 59, 59), "2025-01-01"},
        {"Europe/London", utc(2024, 3, 30, 23, 30), "2024-03-30"},       // GMT
        {"Europe/London", utc(2024, 6, 30, 23, 30), "2024-07-01"},       // BST
        {"Australia/Lord_Howe", utc(2024, 10, 5, 13, 15), "2024-10-05"}, // 23:45 at +10:30
        {"Australia/Lord_Howe", utc(2024, 10, 5, 13, 45), "2024-10-06"}, // 00:15
        {"America/Sao_Paulo", utc(2018, 11, 4, 2, 59, 59), "2018-11-03"},
        {"America/Sao_Paulo", utc(2018, 11, 4, 3), "2018-11-04"}, // 01:00, midnight skipped
        {"Pacific/Apia", utc(2011, 12, 30, 9, 59, 59), "2011-12-29"},
        {"Pacific/Apia", utc(2011, 12, 30, 10), "2011-12-31"}, // the 30th never happened
        {"UTC", Instant{0.999}, "2001-01-01"},
        {"UTC", Instant{-0.5}, "2000-12-31"},
        {"UTC", utc(1, 1, 1), "0001-01-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendar(c.zone).localDay(c.instant), c.day) << c.zone << " " << c.day;
}

// The start of a day need not be 00:00. Where the clocks jump over midnight, it is the first
// instant that carries the date.
TEST(Calendar, StartOfDayIsTheEarliestInstantOfTheDate) {
    struct Case {
        const char* zone;
        Instant instant;
        Instant start;
    };
    // Starts are in UTC, so London days in summer time begin at 23:00 the evening before. 27
    // October 2024 runs from 23:00 on the 26th to 00:00 on the 28th, which is 25 hours.
    const Case cases[] = {
        {"Europe/London", utc(2024, 3, 31, 12), utc(2024, 3, 31, 0)},        // GMT midnight, a 23-hour day
        {"Europe/London", utc(2024, 4, 1, 12), utc(2024, 3, 31, 23)},        // BST midnight
        {"Europe/London", utc(2024, 10, 27, 23, 59), utc(2024, 10, 26, 23)}, // a 25-hour day
        {"Australia/Lord_Howe", utc(2024, 10, 5, 20), utc(2024, 10, 5, 13, 30)},
        {"Australia/Lord_Howe", utc(2024, 4, 7, 0), utc(2024, 4, 6, 13)},
        {"America/Sao_Paulo", utc(2018, 11, 4, 15), utc(2018, 11, 4, 3)}, // 01:00, when the clocks jump
        {"America/Sao_Paulo", utc(2018, 11, 3, 15), utc(2018, 11, 3, 3)},
        {"Pacific/Apia", utc(2011, 12, 30, 22), utc(2011, 12, 30, 10)},
        {"Pacific/Apia", utc(2011, 12, 30, 9), utc(2011, 12, 29, 10)},
    };
    for (const auto& c : cases) {
        const auto start = calendar(c.zone).startOfDay(c.instant);
        ASSERT_TRUE(start) << c.zone;
        EXPECT_EQ(*start, c.start) << c.zone << " " << c.instant.unixSeconds();
        // Together these two checks prove the start without the table: it lies on the wanted date,
        // and one second earlier lies on another.
        EXPECT_EQ(calendar(c.zone).localDay(*start), calendar(c.zone).localDay(c.instant));
        EXPECT_NE(calendar(c.zone).localDay(start->advanced(-1)), calendar(c.zone).localDay(c.instant));
    }
}

// The day offset of startOfDay moves to another date first and then finds that date's own start.
// Adding days to an existing start would carry its odd wall time along.
TEST(Calendar, StartOfALaterDayIsAStartOfDayEvenAfterAMissingMidnight) {
    const Calendar saoPaulo = calendar("America/Sao_Paulo");
    const Instant sunday = utc(2018, 11, 4, 15);                    // that day began at 01:00
    EXPECT_EQ(saoPaulo.startOfDay(sunday, 1), utc(2018, 11, 5, 2)); // Monday 00:00 at -2
    // Keeping Sunday's 01:00 gives 03:00 UTC on Monday, an hour after the day's real start at
    // 02:00 UTC.
    EXPECT_EQ(saoPaulo.addingDays(1, *saoPaulo.startOfDay(sunday)), utc(2018, 11, 5, 3)); // 01:00
    // Saturday was still at -3, so its midnight is 03:00 UTC, although the count starts from a day
    // at -2.
    EXPECT_EQ(saoPaulo.startOfDay(sunday, -1), utc(2018, 11, 3, 3));
    EXPECT_EQ(saoPaulo.startOfDay(utc(2018, 11, 5, 12), -1), utc(2018, 11, 4, 3));
    const Calendar apia = calendar("Pacific/Apia");
    // Offsets count calendar dates, including the one that was skipped, so offsets 1 and 2 both
    // arrive at the jump where the 31st begins.
    EXPECT_EQ(apia.startOfDay(utc(2011, 12, 29, 22), 1), utc(2011, 12, 30, 10)); // the 30th: the jump
    EXPECT_EQ(apia.startOfDay(utc(2011, 12, 29, 22), 2), utc(2011, 12, 30, 10));
    // Five million days are about 13,700 years, past the last year the calendar represents.
    EXPECT_EQ(calendar("UTC").startOfDay(Instant{0}, 5000000), std::nullopt);
}

// A day is a step on the calendar and not 86,400 seconds, so the elapsed time varies when the
// offset changes in between.
TEST(Calendar, AddingDaysKeepsTheWallTime) {
    struct Case {
        const char* zone;
        Instant instant;
        std::int64_t days;
        Instant result;
    };
    // A wall time that the target day skips moves forward by the length of the gap: 01:30 becomes
    // 02:30 in London, and 02:15 becomes 02:45 on Lord Howe, where the gap is half an hour. A wall
    // time that occurs twice resolves to its first occurrence. In the 24.5-hour row, 10:00 at +11
    // is followed by 10:00 at +10:30, so the UTC time moves from 23:00 to 23:30.
    const Case cases[] = {
        {"Europe/London", utc(2024, 3, 30, 10), 1, utc(2024, 3, 31, 9)},   // 10:00 GMT → 10:00 BST
        {"Europe/London", utc(2024, 10, 26, 9), 1, utc(2024, 10, 27, 10)}, // 10:00 BST → 10:00 GMT
        {"Europe/London", utc(2024, 4, 1, 9), -2, utc(2024, 3, 30, 10)},
        {"Europe/London", utc(2024, 3, 30, 1, 30), 1, utc(2024, 3, 31, 1, 30)}, // 01:30 is skipped: 02:30 BST
        {"Europe/London", utc(2024, 10, 26, 0, 30), 1, utc(2024, 10, 27, 0, 30)}, // 01:30 twice: the first
        {"Europe/London", utc(2024, 3, 1, 10), 30, utc(2024, 3, 31, 9)},
        {"Australia/Lord_Howe", utc(2024, 4, 5, 23), 1, utc(2024, 4, 6, 23, 30)},       // 24.5 hours
        {"Australia/Lord_Howe", utc(2024, 10, 4, 15, 45), 1, utc(2024, 10, 5, 15, 45)}, // 02:15 → 02:45
        {"America/Sao_Paulo", utc(2018, 11, 3, 3), 1,
         utc(2018, 11, 4, 3)}, // midnight → start of the next day
        {"Pacific/Apia", utc(2011, 12, 29, 22), 1, utc(2011, 12, 30, 22)}, // the 30th is skipped: the 31st
        {"Pacific/Apia", utc(2011, 12, 29, 22), 2, utc(2011, 12, 30, 22)},
        {"Pacific/Apia", utc(2011, 12, 29, 22), 3, utc(2011, 12, 31, 22)},
        {"UTC", Instant{100.25}, 1, Instant{86500.25}}, // the fraction of a second stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendar(c.zone).addingDays(c.days, c.instant), c.result)
            << c.zone << " " << c.instant.unixSeconds() << " + " << c.days;
}

// A week runs from the start of its first weekday to the start of the same weekday a week later,
// so its length follows the zone's changes.
TEST(Calendar, WeekIntervalStartsOnTheFirstWeekday) {
    struct Case {
        const char* zone;
        Weekday firstWeekday;
        Instant instant;
        DateInterval week;
    };
    // The London week of the spring change lasts from 00:00 on the 25th to 23:00 UTC on the 31st,
    // 167 hours. In Apia, Monday 26 December began at 10:00 UTC at -10 and Monday 2 January at
    // 10:00 UTC on the 1st at +14, six days later.
    const Case cases[] = {
        // Wednesday 12 June 2024 and Sunday 16 June 2024, London summer time.
        {"Europe/London", Weekday::monday, utc(2024, 6, 12, 12), {utc(2024, 6, 9, 23), utc(2024, 6, 16, 23)}},
        {"Europe/London", Weekday::sunday, utc(2024, 6, 12, 12), {utc(2024, 6, 8, 23), utc(2024, 6, 15, 23)}},
        {"Europe/London", Weekday::monday, utc(2024, 6, 16, 12), {utc(2024, 6, 9, 23), utc(2024, 6, 16, 23)}},
        {"Europe/London",
         Weekday::sunday,
         utc(2024, 6, 16, 12),
         {utc(2024, 6, 15, 23), utc(2024, 6, 22, 23)}},
        // The week holding the spring change is an hour short.
        {"Europe/London", Weekday::monday, utc(2024, 3, 31, 12), {utc(2024, 3, 25), utc(2024, 3, 31, 23)}},
        {"UTC", Weekday::monday, utc(2025, 1, 1), {utc(2024, 12, 30), utc(2025, 1, 6)}},
        {"UTC", Weekday::saturday, utc(2025, 1, 1), {utc(2024, 12, 28), utc(2025, 1, 4)}},
        // A week that begins on a day without midnight.
        {"America/Sao_Paulo", Weekday::sunday, utc(2018, 11, 6), {utc(2018, 11, 4, 3), utc(2018, 11, 11, 2)}},
        // Six days long: 30 December 2011 was skipped.
        {"Pacific/Apia",
         Weekday::monday,
         utc(2011, 12, 29, 22),
         {utc(2011, 12, 26, 10), utc(2012, 1, 1, 10)}},
        {"Pacific/Apia",
         Weekday::friday,
         utc(2011, 12, 31, 12),
         {utc(2011, 12, 30, 10), utc(2012, 1, 5, 10)}},
    };
    for (const auto& c : cases) {
        const auto week = calendar(c.zone, c.firstWeekday).weekInterval(c.instant);
        // Stops before the empty optional would be dereferenced below.
        ASSERT_TRUE(week) << c.zone;
        EXPECT_EQ(week->start, c.week.start) << c.zone << " " << toRaw(c.firstWeekday);
        EXPECT_EQ(week->end, c.week.end) << c.zone << " " << toRaw(c.firstWeekday);
    }
}

// Every operation must answer with no value, since converting NaN, an infinity or 1e300 to an
// integer is undefined behaviour in C++.
TEST(Calendar, UnrepresentableInstantsYieldNoValue) {
    const Calendar utcCalendar = calendar("UTC");
    // The last two are finite but off the calendar: counted from 2001, 3e11 seconds lead about
    // 9,500 years ahead, beyond 9999, and -7e10 about 2,200 years back, before year 1.
    for (const double seconds :
         {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300, 3e11, -7e10}) {
        EXPECT_EQ(utcCalendar.localDay(Instant{seconds}), std::nullopt) << seconds;
        EXPECT_EQ(utcCalendar.startOfDay(Instant{seconds}), std::nullopt) << seconds;
        EXPECT_EQ(utcCalendar.addingDays(1, Instant{seconds}), std::nullopt) << seconds;
        EXPECT_EQ(utcCalendar.weekInterval(Instant{seconds}), std::nullopt) << seconds;
    }
    // The extreme counts would overflow if they were added unchecked. Three million days fit the
    // integer but end some 8,200 years after 2001.
    for (const std::int64_t days : {std::numeric_limits<std::int64_t>::max(),
                                    std::numeric_limits<std::int64_t>::min(), std::int64_t{3000000}})
        EXPECT_EQ(utcCalendar.addingDays(days, Instant{0}), std::nullopt) << days;
    // Here the instant itself is valid and just the result falls outside.
    EXPECT_EQ(utcCalendar.addingDays(1, utc(9999, 12, 31)), std::nullopt);
}

TEST(Calendar, FirstWeekdayComesFromTheLocale) {
    // The region decides, whether it follows an underscore or a hyphen and with or without an
    // encoding suffix.
    const std::pair<const char*, Weekday> cases[] = {
        {"en_US", Weekday::sunday},       {"en_US.UTF-8", Weekday::sunday}, {"en_GB", Weekday::monday},
        {"de_DE.UTF-8", Weekday::monday}, {"fr-FR", Weekday::monday},       {"ar_EG", Weekday::saturday},
    };
    for (const auto& [locale, weekday] : cases)
        EXPECT_EQ(Calendar::firstWeekdayOfLocale(locale), weekday) << locale;
}

TEST(Calendar, CurrentCalendarFollowsTheEnvironment) {
    // A null old value means the variable was not set, which differs from set but empty, so it is
    // removed again.
    const auto restore = [](const char* name, const char* old) {
        if (old)
            setenv(name, old, 1);
        else
            unsetenv(name);
    };
    const char* oldTZ = std::getenv("TZ");
    const char* oldLCAll = std::getenv("LC_ALL");
    // The text is copied because setenv may invalidate what getenv returned. Afterwards the old
    // pointers serve just to tell set from unset.
    const std::string savedTZ = oldTZ ? oldTZ : "";
    const std::string savedLCAll = oldLCAll ? oldLCAll : "";

    // The leading colon is the POSIX form for a zone file name and must not become part of the
    // identifier.
    setenv("TZ", ":Pacific/Apia", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(Calendar::systemZoneIdentifier(), "Pacific/Apia");
    EXPECT_EQ(Calendar::current(), *Calendar::named("Pacific/Apia", Weekday::sunday));
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    EXPECT_EQ(Calendar::current().firstWeekday(), Weekday::monday);
    // An unknown zone in TZ must still lead to some zone that Calendar accepts; which one depends
    // on the machine.
    setenv("TZ", "Nowhere/Special", 1);
    EXPECT_TRUE(Calendar::isKnownZone(Calendar::systemZoneIdentifier()));

    restore("TZ", oldTZ ? savedTZ.c_str() : nullptr);
    restore("LC_ALL", oldLCAll ? savedLCAll.c_str() : nullptr);
}

} // namespace
} // namespace tonemoor
