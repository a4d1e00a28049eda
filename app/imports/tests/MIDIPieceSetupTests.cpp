/*
 * Checks how the practice choices of a piece are restored from its stored record and which of them
 * are given back for saving. The first test puts a record into a setup that already carries
 * choices, then compares every choice at once through one comparable snapshot. The second works on
 * a new setup, counting its change signals and reading the saved form before and after a bar range
 * applies.
 */
#include "app/imports/MIDIPieceSetup.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// A snapshot of a setup's choices. The defaulted comparison covers each field, so a choice that
// changes unexpectedly fails a case even when that case is about another one.
struct Values {
    ArrangementMode mode;
    std::int64_t bar, endBar;
    bool whole;
    double speed;
    std::optional<double> startBeat;
    PracticePart part;
    AssessmentMode session;
    bool loop;

    bool operator==(const Values&) const = default;
};

Values valuesOf(const MIDIPieceSetup& setup) {
    // Filled by position, so this order must match the fields of Values; the two booleans and the
    // two bars could be swapped without a compile error.
    return {setup.arrangementMode(), setup.selectedBar(), setup.selectedEndBar(),
            setup.wholePiece(),      setup.speed(),       setup.selectedStartBeat(),
            setup.practicePart(),    setup.sessionMode(), setup.loopBar()};
}

TEST(MIDIPieceSetup, RestoresTheStoredChoicesOrThoseOfANewSetup) {
    struct Case {
        const char* name;
        StoredMIDIFile record;
        bool needsTimingReview;
        Values expected;
    };
    StoredMIDIFile nothing;
    StoredMIDIFile startOnly;
    // No end bar is stored, so the end follows the start: bars 5 to 5 are expected, and the stored
    // start alone turns the whole piece off.
    startOnly.practiceStartBar = 5;
    StoredMIDIFile everything;
    everything.arrangementMode = ArrangementMode::fullA50;
    everything.practiceStartBar = 3;
    everything.practiceEndBar = 6;
    everything.practiceSpeed = 0.75;
    everything.practicePart = PracticePart::left;
    everything.practiceMode = AssessmentMode::perform;
    // The last two cases share one record. While timing needs review, bars 3 to 6, speed 0.75 and
    // the left hand are still restored, but the whole piece, the learn mode and no loop replace
    // what the record and the earlier loop would give.
    const std::vector<Case> cases{
        {"nothing stored",
         nothing,
         false,
         {ArrangementMode::easy, 1, 1, true, 1.0, std::nullopt, PracticePart::both, AssessmentMode::practice,
          true}},
        {"a start bar alone",
         startOnly,
         false,
         {ArrangementMode::easy, 5, 5, false, 1.0, std::nullopt, PracticePart::both, AssessmentMode::practice,
          true}},
        {"everything",
         everything,
         false,
         {ArrangementMode::fullA50, 3, 6, false, 0.75, std::nullopt, PracticePart::left,
          AssessmentMode::perform, true}},
        {"unreviewed timing",
         everything,
         true,
         {ArrangementMode::fullA50, 3, 6, true, 0.75, std::nullopt, PracticePart::left, AssessmentMode::learn,
          false}},
    };
    for (const Case& c : cases) {
        MIDIPieceSetup setup;
        // A loop and a start beat from the piece before: the loop stays, the start goes.
        setup.setLoopBar(true);
        setup.setSelectedStartBeat(8.0);
        setup.restore(c.record, c.needsTimingReview);
        EXPECT_EQ(valuesOf(setup), c.expected) << c.name;
    }
}

TEST(MIDIPieceSetup, SavesNoBarRangeForTheWholePieceAndTellsEachChange) {
    MIDIPieceSetup setup;
    EXPECT_EQ(valuesOf(setup), (Values{ArrangementMode::easy, 1, 1, true, 1.0, std::nullopt,
                                       PracticePart::both, AssessmentMode::practice, false}));
    int changes = 0;
    QObject::connect(&setup, &MIDIPieceSetup::changed, [&] { ++changes; });
    // Three calls give two signals, because the last sets the end bar that is already set.
    setup.setSelectedBar(4);
    setup.setSelectedEndBar(7);
    setup.setSelectedEndBar(7);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(setup.savedChoices(), (SavedPracticeChoices{std::nullopt, std::nullopt, 1.0, PracticePart::both,
                                                          AssessmentMode::practice}));
    // Bars 4 and 7 were kept while the whole piece was selected, so turning it off brings them
    // into the saved choices without setting them again.
    setup.setWholePiece(false);
    EXPECT_EQ(setup.savedChoices(),
              (SavedPracticeChoices{4, 7, 1.0, PracticePart::both, AssessmentMode::practice}));
}

} // namespace
} // namespace tonemoor
