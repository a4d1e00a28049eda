/*
 * Checks an audit that looks for accessible names a screen reader would read out badly. One test
 * feeds single texts to problem(), which returns a value for a bad name and nothing for a good
 * one; the other builds a small window and lets walk() collect its elements and problems.
 */
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/AccessibilityAudit.h"

#include <QHBoxLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// Dots alone do not make a name bad: "a50.curriculum.beginning 1.0.0" passes, while "music.note"
// is caught even in the middle of a sentence. A lead-in with nothing after it, as in "Key: ", is a
// problem, but an empty text is not.
TEST(AccessibilityAudit, NamesThatReadWronglyAreFoundAndPlainWordsPass) {
    struct Case {
        const char* text;
        bool reads;
    };
    for (const Case& c :
         std::initializer_list<Case>{{"pianokeys", false},
                                     {"testtube.2", false},
                                     {"Open music.note now", false},
                                     {"checkmark.seal.fill", false},
                                     {"Right hand. Highlighted: .", false},
                                     {"Result for .", false},
                                     {"Key: ", false},
                                     {"Follow the example on the Mac.", false},
                                     {"Power", true},
                                     {"A book of pieces", true},
                                     {"Right hand, viewed from above. Highlighted: 1, 5.", true},
                                     {"a50.curriculum.beginning 1.0.0", true},
                                     {"", true}})
        EXPECT_EQ(!AccessibilityAudit::problem(QString::fromUtf8(c.text)).has_value(), c.reads) << c.text;
}

TEST(AccessibilityAudit, TheWalkReachesNamedElementsAndPassesOverDecorativeSymbols) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new SymbolView("pianokeys", 20, Qt::black, &window));
    auto* meaningful = new SymbolView("checkmark.circle.fill", 20, Qt::black, &window);
    // The meaning is what sets this symbol apart from the one above: it is listed under these
    // words, while the symbol without a meaning is left out of the report.
    meaningful->setMeaning("Practised");
    row->addWidget(meaningful);
    auto* label = new QLabel("Welcome", &window);
    row->addWidget(label);
    window.show();

    const auto report = AccessibilityAudit::walk(&window);
    // front() is evaluated just when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
    const auto mentions = [&](const std::string& text) {
        return std::any_of(report.elements.begin(), report.elements.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(mentions("\"Practised\""));
    EXPECT_TRUE(mentions("\"Welcome\""));
    EXPECT_FALSE(mentions("pianokeys"));

    // A symbol named by its table name is a problem the walk reports.
    label->setText("music.note");
    // The shown text and the accessible name are both bad now, yet the element counts as one
    // problem.
    label->setAccessibleName("music.note");
    EXPECT_EQ(AccessibilityAudit::walk(&window).problems.size(), 1u);
}

} // namespace
} // namespace tonemoor
