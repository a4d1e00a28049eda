/*
 * Formats percentages and decimals for display and passes text searches on to the core functions.
 * The decimals follow the given locale, while the percentages use plain digits whatever the
 * locale.
 */
#include "app/ui/toolkit/DisplayText.h"

#include "core/base/NumberText.h"
#include "core/base/Text.h"

namespace tonemoor::DisplayText {

QString truncatedPercent(double fraction) {
    // The namespace must be spelled out: inside DisplayText the bare name finds this function and
    // not the core one.
    return QString::number(tonemoor::truncatedPercent(fraction)) + u'%';
}

QString roundedPercent(double fraction) {
    return QString::number(tonemoor::roundedPercent(fraction)) + u'%';
}

QString fixedDecimals(double value, int decimals, const QLocale& locale) {
    return locale.toString(value, 'f', decimals);
}

// Formats with all the decimals, then cuts: with two, 0.5 goes from "0.50" to "0.5", and 8 from
// "8.00" through "8." to "8".
QString decimalsUpTo(double value, int decimals, const QLocale& locale) {
    QString text = locale.toString(value, 'f', decimals);
    const QString point = locale.decimalPoint();
    const int pointAt = text.lastIndexOf(point);
    // Without a decimal point the zeros belong to the whole number, and cutting them would turn
    // 100 into 1.
    if (pointAt < 0)
        return text;
    const QString zero = locale.zeroDigit();
    while (text.endsWith(zero) && text.size() > pointAt + point.size())
        text.chop(zero.size());
    if (text.size() == pointAt + point.size())
        text.chop(point.size());
    // "-0" from a small negative value is zero.
    if (text == locale.negativeSign() + zero)
        text = zero;
    return text;
}

bool containsIgnoringCaseAndAccents(const QString& text, const QString& query, const QLocale& locale) {
    // The core search works on UTF-8 and takes the locale by name, such as "de_DE".
    return Text::localizedStandardContains(text.toStdString(), query.toStdString(), locale.name().toStdString());
}

bool containsIgnoringCase(const QString& text, const QString& query, const QLocale& locale) {
    return Text::localizedCaseInsensitiveContains(text.toStdString(), query.toStdString(),
                                                  locale.name().toStdString());
}

} // namespace tonemoor::DisplayText
