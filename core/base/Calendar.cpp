/*
 * Answers calendar questions about instants in one time zone, using the date library for zones and
 * ICU only for a locale's first weekday. Each operation cuts the instant to whole seconds,
 * converts it to local time, counts in local days and converts back with the offset valid there.
 * The supported range is checked on the instant and again on the resulting local day, because the
 * zone's offset or the day count can move a day across the limit.
 */
#include "core/base/Calendar.h"

#include <date/tz.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tonemoor {
namespace {

using date::days;
using date::local_days;
using date::local_seconds;
using date::sys_seconds;
using std::chrono::seconds;

// 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z: the years a four-digit day text can name.
constexpr double earliestUnixSeconds = -62135596800.0;
// Exclusive, unlike the lower bound.
constexpr double endUnixSeconds = 253402300800.0;
constexpr std::int64_t maximumDayOffset = 3652425; // ten thousand Gregorian years

std::optional<sys_seconds> wholeSeconds(Instant instant) {
    const double unix = instant.unixSeconds();
    if (!std::isfinite(unix) || unix < earliestUnixSeconds || unix >= endUnixSeconds)
        return std::nullopt;
    // Rounds down, also before 1970: -0.5 becomes -1, where a plain cast would give 0 and could
    // land on the next day.
    return sys_seconds(seconds(static_cast<std::int64_t>(std::floor(unix))));
}

Instant instantAt(sys_seconds time) {
    return Instant::fromUnix(static_cast<double>(time.time_since_epoch().count()));
}

bool isSupported(local_days day) {
    const date::year year = date::year_month_day(day).year();
    return year >= date::year(1) && year <= date::year(9999);
}

// The earliest instant of a local date: where its midnight falls into a gap, the moment the
// clocks jump; where midnight occurs twice, its first occurrence.
sys_seconds startOfLocalDate(const date::time_zone& zone, local_days day) {
    const local_seconds midnight(day);
    const date::local_info info = zone.get_info(midnight);
    // The second period begins when the clocks jump, which is the first moment this date has.
    if (info.result == date::local_info::nonexistent)
        return info.second.begin;
    // With midnight repeated as the clocks go from +2 to +1, the first offset gives 22:00 UTC and
    // not 23:00, the earlier of the two.
    return sys_seconds((midnight - info.first.offset).time_since_epoch());
}

std::string localeForDates() {
    // The first variable that is set and not empty wins, so LC_ALL overrides the others.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

} // namespace

std::optional<Calendar> Calendar::named(std::string_view zoneIdentifier, Weekday firstWeekday) {
    try {
        // locate_zone throws for a name it does not know; that becomes no value here.
        return Calendar(date::locate_zone(zoneIdentifier), firstWeekday);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Calendar Calendar::current() {
    if (auto calendar = named(systemZoneIdentifier(), firstWeekdayOfLocale({})))
        return *calendar;
    return *named("UTC", firstWeekdayOfLocale({}));
}

bool Calendar::isKnownZone(std::string_view zoneIdentifier) {
    return named(zoneIdentifier).has_value();
}

std::string Calendar::systemZoneIdentifier() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr) {
        std::string_view name(tz);
        if (name.starts_with(':'))
            name.remove_prefix(1);
        // A TZ value the database does not know, such as the rule CET-1CEST, is passed over in
        // favour of the system's zone.
        if (auto calendar = named(name))
            return calendar->zoneIdentifier();
    }
    try {
        return date::current_zone()->name();
    } catch (const std::exception&) {
        return "UTC";
    }
}

Weekday Calendar::firstWeekdayOfLocale(std::string_view localeIdentifier) {
    const std::string name = localeIdentifier.empty() ? localeForDates() : std::string(localeIdentifier);
    const icu::Locale locale =
        name.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(name.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // A fixed zone keeps ICU's own zone data out of this.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    // Any failure in ICU falls back to Monday, so callers always get a weekday.
    if (U_FAILURE(status) || !calendar)
        return Weekday::monday;
    const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    if (U_FAILURE(status) || first < UCAL_SUNDAY || first > UCAL_SATURDAY)
        return Weekday::monday;
    // ICU counts Sunday as 1 and Weekday counts it as 0.
    return static_cast<Weekday>(first - UCAL_SUNDAY);
}

const std::string& Calendar::zoneIdentifier() const {
    return zone_->name();
}

std::optional<std::string> Calendar::localDay(Instant instant) const {
    const auto time = wholeSeconds(instant);
    if (!time)
        return std::nullopt;
    const local_days day = date::floor<days>(zone_->to_local(*time));
    // An instant within range can still fall on an unsupported day: 9999-12-31 23:30 UTC is
    // already in year 10000 at +1.
    if (!isSupported(day))
        return std::nullopt;
    const date::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return std::string(text);
}

std::optional<Instant> Calendar::startOfDay(Instant instant, std::int64_t dayOffset) const {
    const auto time = wholeSeconds(instant);
    // The offset is limited before it is added, which keeps the sum within the years the date
    // library can represent.
    if (!time || dayOffset > maximumDayOffset || dayOffset < -maximumDayOffset)
        return std::nullopt;
    const local_days day = date::floor<days>(zone_->to_local(*time)) + days(dayOffset);
    if (!isSupported(day))
        return std::nullopt;
    return instantAt(startOfLocalDate(*zone_, day));
}

std::optional<Instant> Calendar::addingDays(std::int64_t dayCount, Instant instant) const {
    const auto time = wholeSeconds(instant);
    if (!time || dayCount > maximumDayOffset || dayCount < -maximumDayOffset)
        return std::nullopt;
    const local_seconds local = zone_->to_local(*time);
    const local_days day = date::floor<days>(local);
    const local_days target = day + days(dayCount);
    if (!isSupported(target))
        return std::nullopt;
    // Only the date moves; the time of day is carried over. If 02:00 to 03:00 is skipped and the
    // offset before it is +1, then 02:30 becomes 01:30 UTC, which reads 03:30 on the changed
    // clock.
    const local_seconds wallTime = target + (local - day);
    // Interpreting the wall time with the offset in force before any change at it moves a
    // skipped time forward by the gap and picks the first of a repeated time.
    const sys_seconds result((wallTime - zone_->get_info(wallTime).first.offset).time_since_epoch());
    // Moving by the difference keeps the instant's fraction of a second.
    return instant.advanced(static_cast<double>((result - *time).count()));
}

std::optional<DateInterval> Calendar::weekInterval(Instant instant) const {
    const auto time = wholeSeconds(instant);
    if (!time)
        return std::nullopt;
    const local_days day = date::floor<days>(zone_->to_local(*time));
    const unsigned weekday = date::weekday(day).c_encoding(); // 0 is Sunday, as in Weekday
    // Steps back to the first weekday: for weeks from Monday (1), Wednesday (3) goes back (3 + 7 -
    // 1) % 7 = 2 days and Sunday (0) goes back 6. Adding 7 keeps the unsigned difference from
    // wrapping.
    const local_days first = day - days((weekday + 7 - static_cast<unsigned>(firstWeekday_)) % 7);
    const local_days next = first + days(7);
    // Both ends must be supported, so an instant close to either limit can have a local day and
    // yet no week.
    if (!isSupported(first) || !isSupported(next))
        return std::nullopt;
    // Each end is found separately, so a week with a clock change lasts more or less than 168
    // hours.
    return DateInterval{instantAt(startOfLocalDate(*zone_, first)),
                        instantAt(startOfLocalDate(*zone_, next))};
}

} // namespace tonemoor
