#pragma once

// Numbers and searches as the screens show them to the learner. Texts for data and identifiers
// never come from here: they do not depend on the locale (core/base/NumberText.h).

#include <QLocale>
#include <QString>

namespace tonemoor::DisplayText {

// A fraction as a whole percentage and a percent sign ("75%"): cut toward zero, or rounded
// with halves away from zero (core/base/NumberText.h says how).
QString truncatedPercent(double fraction);
QString roundedPercent(double fraction);

// Exactly `decimals` decimals in the locale's number format ("3.0", "3,0").
QString fixedDecimals(double value, int decimals, const QLocale& locale = QLocale());
// At most `decimals` decimals, without trailing zeros ("0.25", "8", "0.5").
QString decimalsUpTo(double value, int decimals, const QLocale& locale = QLocale());

// Whether a search query occurs in a text in the locale's sense: case and accents ignored
// ("Émile" contains "emil"), or case alone ignored. An empty query occurs nowhere.
bool containsIgnoringCaseAndAccents(const QString& text, const QString& query, const QLocale& locale = QLocale());
bool containsIgnoringCase(const QString& text, const QString& query, const QLocale& locale = QLocale());

} // namespace tonemoor::DisplayText
