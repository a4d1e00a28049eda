/*
 * Checks the text helpers for percentages, decimals and searches. The decimal and search tests
 * send each table row through two related functions, so a row shows where the two agree and where
 * they part.
 */
#include "app/ui/toolkit/DisplayText.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

const QLocale british(QLocale::English, QLocale::UnitedKingdom);
const QLocale german(QLocale::German, QLocale::Germany);

TEST(DisplayText, PercentagesCarryTheSignAfterTheWholeNumber) {
    EXPECT_EQ(DisplayText::truncatedPercent(0.75), "75%");
    EXPECT_EQ(DisplayText::truncatedPercent(0.996), "99%");
    EXPECT_EQ(DisplayText::roundedPercent(0.996), "100%");
    EXPECT_EQ(DisplayText::roundedPercent(0.125), "13%");
    // 0.29 * 100 comes out just below 29 in binary floating point, so dropping the fraction would
    // give 28%.
    EXPECT_EQ(DisplayText::roundedPercent(0.29), "29%");
}

TEST(DisplayText, DecimalsFollowTheLocale) {
    struct Case {
        double value;
        int decimals;
        const QLocale& locale;
        const char* fixed;
        const char* upTo;
    };
    // The fixed text pads to the asked decimals; the other drops trailing zeros and then a bare
    // separator, so 8.0 gives 8.00 and 8. Rounding -0.001 to two places leaves zero, whose sign
    // only the fixed text keeps.
    const std::vector<Case> cases{
        {3.0, 1, british, "3.0", "3"},
        {2.5, 1, german, "2,5", "2,5"},
        {0.25, 2, british, "0.25", "0.25"},
        {8.0, 2, british, "8.00", "8"},
        {0.5, 2, german, "0,50", "0,5"},
        {12.375, 2, british, "12.38", "12.38"},
        {-0.001, 2, british, "-0.00", "0"},
        {1234.5, 2, british, "1,234.50", "1,234.5"},
        {-1.10, 2, british, "-1.10", "-1.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayText::fixedDecimals(c.value, c.decimals, c.locale), c.fixed) << c.value;
        EXPECT_EQ(DisplayText::decimalsUpTo(c.value, c.decimals, c.locale), c.upTo) << c.value;
    }
}

TEST(DisplayText, SearchesIgnoreCaseAndAccentsOrCaseAlone) {
    struct Case {
        const char* text;
        const char* query;
        bool ignoringAccents;
        bool ignoringCase;
    };
    // Accents still count when case alone is ignored: emil misses Émile there, while ÉMILE finds
    // it. An empty query finds nothing in either search.
    for (const Case& c : std::vector<Case>{
             {"Émile's Waltz", "emil", true, false},
             {"Émile's Waltz", "ÉMILE", true, true},
             {"Für Elise", "fur", true, false},
             {"Für Elise", "FÜR", true, true},
             {"Ode to Joy", "joy", true, true},
             {"Ode to Joy", "", false, false},
             {"Ode to Joy", "grace", false, false},
         }) {
        EXPECT_EQ(DisplayText::containsIgnoringCaseAndAccents(c.text, c.query, british), c.ignoringAccents)
            << c.text << " / " << c.query;
        EXPECT_EQ(DisplayText::containsIgnoringCase(c.text, c.query, british), c.ignoringCase)
            << c.text << " / " << c.query;
    }
}

} // namespace
} // namespace tonemoor
