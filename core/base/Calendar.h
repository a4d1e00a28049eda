#pragma once

#include "core/base/EnumTable.h"
#include "core/base/Instant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace tonemoor {

enum class Weekday { sunday, monday, tuesday, wednesday, thursday, friday, saturday };
template <>
inline constexpr EnumTable<Weekday, 7> enumTable<Weekday>{
    {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"}};

// A half-open span of time: from start, up to but not including end.
struct DateInterval {
    Instant start;
    Instant end;

    bool operator==(const DateInterval&) const = default;
};

// The Gregorian calendar in one named time zone of the system's tz database, with the
// weekday on which its weeks begin. Day arithmetic is on local calendar days, never on
// multiples of 86,400 seconds.
//
// Instants are supported from year 1 to year 9999; outside that range, or for a non-finite
// instant, the operations yield no value.
class Calendar {
public:
    // No value when the system's tz database does not know the zone.
    static std::optional<Calendar> named(std::string_view zoneIdentifier,
                                         Weekday firstWeekday = Weekday::monday);
    // The system's zone with the first weekday of the user's locale.
    static Calendar current();

    static bool isKnownZone(std::string_view zoneIdentifier);
    // The zone set for this process ($TZ), else the system's, else "UTC".
    static std::string systemZoneIdentifier();
    // The weekday on which a locale's weeks begin ("en_US" Sunday, "en_GB" Monday). POSIX
    // names such as "de_DE.UTF-8" are accepted; an empty identifier means the user's locale
    // for dates ($LC_ALL, $LC_TIME, $LANG).
    static Weekday firstWeekdayOfLocale(std::string_view localeIdentifier);

    const std::string& zoneIdentifier() const;
    Weekday firstWeekday() const { return firstWeekday_; }

    // The local calendar day of the instant as "YYYY-MM-DD".
    std::optional<std::string> localDay(Instant instant) const;
    // The earliest instant of the instant's local day. Where midnight does not exist (a
    // daylight-saving change at 00:00), the day starts when the clocks jump. With a day
    // offset: the start of the local day that many days later (or earlier), which stays a
    // start of day even where adding days to one would keep a wall time after midnight.
    std::optional<Instant> startOfDay(Instant instant, std::int64_t dayOffset = 0) const;
    // The same wall-clock time a whole number of local days later (or earlier). A wall time
    // that the clocks skip is moved forward by the length of the gap; one that occurs twice
    // is its earlier occurrence.
    std::optional<Instant> addingDays(std::int64_t days, Instant instant) const;
    // The week that holds the instant: from the start of its first day to the start of the
    // first day of the next week.
    std::optional<DateInterval> weekInterval(Instant instant) const;

    bool operator==(const Calendar& other) const {
        return zone_ == other.zone_ && firstWeekday_ == other.firstWeekday_;
    }

private:
    Calendar(const date::time_zone* zone, Weekday firstWeekday) : zone_(zone), firstWeekday_(firstWeekday) {}

    const date::time_zone* zone_;
    Weekday firstWeekday_;
};

} // namespace tonemoor
