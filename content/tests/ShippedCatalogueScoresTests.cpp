// The curated pieces against their scores: the opening bars of each, and the bars an
// arrangement is most easily wrong in, as the public-domain editions print them (moved to the
// arrangement's key and octave). A pickup of the wrong length, a rhythm a sixteenth early or
// a wrong note still loads, verifies and passes its own faithful take; it fails here.

#include "content/tests/ShippedPacks.h"
#include "core/libraries/CuratedMusicLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tonemoor {
namespace {

// A note of a score: its name as printed ("Bb5", "D#4"; C4 is middle C), where it starts and
// how long it lasts, in quarter-note beats from the start of the arrangement's first bar.
struct ScoreNote {
    std::string name;
    double start = 0;
    double length = 0;
};

struct ScorePassage {
    std::string piece;
    NoteHand hand = NoteHand::right;
    double from = 0; // the notes that start in [from, to)
    double to = 0;
    std::vector<ScoreNote> notes;
};

int pitchOf(const std::string& name) {
    static const std::string letters = "CDEFGAB";
    static const int steps[] = {0, 2, 4, 5, 7, 9, 11};
    int pitch = steps[letters.find(name.at(0))];
    std::size_t at = 1;
    for (; at < name.size() && (name[at] == '#' || name[at] == 'b'); ++at)
        pitch += name[at] == '#' ? 1 : -1;
    return pitch + 12 * (std::stoi(name.substr(at)) + 1);
}

// A passage written bar by bar, each note's start and length in sixteenths of its bar, as an
// edition is most easily read against: {bar (from 1), {{name, onset, length}, ...}}.
using SixteenthsBar = std::pair<int, std::vector<ScoreNote>>;

std::vector<ScoreNote> inSixteenths(double barBeats, const std::vector<SixteenthsBar>& bars) {
    std::vector<ScoreNote> notes;
    for (const auto& [bar, written] : bars)
        for (const auto& note : written)
            notes.push_back({note.name, (bar - 1) * barBeats + note.start / 4, note.length / 4});
    return notes;
}

const std::vector<ScorePassage>& scorePassages() {
    // The Entertainer's figures, in sixteenths of a bar: the leaps from E to C, whose last C is
    // tied into the next bar for `held` sixteenths in all; the run that ends each opening phrase;
    // the answer from F sharp; and the cadence figure, played twice before the run.
    const auto leaps = [](double held) {
        return std::vector<ScoreNote>{{"E4", 0, 1}, {"C5", 1, 2}, {"E4", 3, 1},
                                      {"C5", 4, 2}, {"E4", 6, 1}, {"C5", 7, held}};
    };
    const std::vector<ScoreNote> run{{"E5", 0, 1}, {"C5", 1, 1}, {"D5", 2, 1},
                                     {"E5", 3, 2}, {"B4", 5, 1}, {"D5", 6, 2}};
    const std::vector<ScoreNote> answer{{"F#4", 0, 1}, {"A4", 1, 1}, {"C5", 2, 1}, {"E5", 3, 2},
                                        {"D5", 5, 1},  {"C5", 6, 1}, {"A4", 7, 1}};
    const std::vector<ScoreNote> cadence{{"E5", 0, 1}, {"C5", 1, 1}, {"D5", 2, 1}, {"E5", 3, 2},
                                         {"C5", 5, 1}, {"D5", 6, 1}, {"C5", 7, 1}};
    static const std::vector<ScorePassage> passages{
        // Beethoven, Ninth Symphony, finale theme (D major, here in C): bars 1-4.
        {"ode_to_joy",
         NoteHand::right,
         0,
         16,
         {{"E4", 0, 1}, {"E4", 1, 1}, {"F4", 2, 1}, {"G4", 3, 1},
          {"G4", 4, 1}, {"F4", 5, 1}, {"E4", 6, 1}, {"D4", 7, 1},
          {"C4", 8, 1}, {"C4", 9, 1}, {"D4", 10, 1}, {"E4", 11, 1},
          {"E4", 12, 1.5}, {"D4", 13.5, 0.5}, {"D4", 14, 2}}},
        // Für Elise (A minor, here in F minor, 3/8): the pickup and the first three bars.
        {"fur_elise",
         NoteHand::right,
         0,
         6,
         {{"C6", 1, 0.25}, {"B5", 1.25, 0.25},
          {"C6", 1.5, 0.25}, {"B5", 1.75, 0.25}, {"C6", 2, 0.25}, {"G5", 2.25, 0.25}, {"Bb5", 2.5, 0.25},
          {"Ab5", 2.75, 0.25},
          {"F5", 3, 0.5}, {"Ab4", 3.75, 0.25}, {"C5", 4, 0.25}, {"F5", 4.25, 0.25},
          {"G5", 4.5, 0.5}, {"C5", 5.25, 0.25}, {"E5", 5.5, 0.25}, {"G5", 5.75, 0.25}}},
        {"fur_elise",
         NoteHand::left,
         0,
         6,
         {{"F3", 3, 0.25}, {"C4", 3.25, 0.25}, {"F4", 3.5, 0.25},
          {"C3", 4.5, 0.25}, {"C4", 4.75, 0.25}, {"E4", 5, 0.25}}},
        // The Entertainer (2/4), the whole A strain of the 1902 edition with its pickup, bar by
        // bar in sixteenths (the runs an octave lower, the figures as printed): the long Cs start
        // on a bar's last sixteenth and are tied over the bar line, each phrase ends on a
        // dotted quarter, the answer's F sharp falls on the downbeat of bar 8, and the cadence
        // bars 14-16 each start on E. Bar 17 holds the arrangement's closing C.
        {"entertainer", NoteHand::right, 0, 34,
         inSixteenths(2, {{1, {{"D4", 6, 1}, {"D#4", 7, 1}}},
                          {2, leaps(6)},
                          {3, {{"C5", 5, 1}, {"D5", 6, 1}, {"D#5", 7, 1}}},
                          {4, run},
                          {5, {{"C5", 0, 6}, {"D4", 6, 1}, {"D#4", 7, 1}}},
                          {6, leaps(7)},
                          {7, {{"A4", 6, 1}, {"G4", 7, 1}}},
                          {8, answer},
                          {9, {{"D5", 0, 6}, {"D4", 6, 1}, {"D#4", 7, 1}}},
                          {10, leaps(6)},
                          {11, {{"C5", 5, 1}, {"D5", 6, 1}, {"D#5", 7, 1}}},
                          {12, run},
                          {13, {{"C5", 0, 6}, {"C5", 6, 1}, {"D5", 7, 1}}},
                          {14, cadence},
                          {15, cadence},
                          {16, run},
                          {17, {{"C5", 0, 8}}}})},
        // Under the answer: C while the long C sounds, D7 under the F sharp, G7 under the held D.
        {"entertainer", NoteHand::left, 12, 18,
         {{"C3", 12, 1}, {"E3", 13, 1}, {"G3", 13, 1}, {"C4", 13, 1},
          {"D3", 14, 1}, {"F#3", 15, 1}, {"A3", 15, 1}, {"C4", 15, 1},
          {"G3", 16, 1}, {"F3", 17, 1}, {"G3", 17, 1}, {"B3", 17, 1}}},
        // Brahms, Wiegenlied (E-flat, here in C, 3/4): the pickup and bars 1-4.
        {"brahms_lullaby",
         NoteHand::right,
         0,
         15,
         {{"E4", 2, 0.5}, {"E4", 2.5, 0.5},
          {"G4", 3, 1.5}, {"E4", 4.5, 0.5}, {"E4", 5, 1},
          {"G4", 6, 2}, {"E4", 8, 0.5}, {"G4", 8.5, 0.5},
          {"C5", 9, 1}, {"B4", 10, 1.5}, {"A4", 11.5, 0.5},
          {"A4", 12, 1}, {"G4", 13, 1}, {"D4", 14, 0.5}, {"E4", 14.5, 0.5}}},
        // New Britain (G major, 3/4): the pickup and bars 1-4.
        {"amazing_grace",
         NoteHand::right,
         0,
         15,
         {{"D4", 2, 1},
          {"G4", 3, 2}, {"B4", 5, 0.5}, {"G4", 5.5, 0.5},
          {"B4", 6, 2}, {"A4", 8, 1},
          {"G4", 9, 2}, {"E4", 11, 1},
          {"D4", 12, 2}, {"D4", 14, 1}}},
        // Auld Lang Syne (F major): the pickup and bars 1-4, then the chorus's climb to the
        // high tonic at the end of bar 12 and the bar after it.
        {"auld_lang_syne",
         NoteHand::right,
         0,
         20,
         {{"C4", 3, 1},
          {"F4", 4, 1.5}, {"F4", 5.5, 0.5}, {"F4", 6, 1}, {"A4", 7, 1},
          {"G4", 8, 1.5}, {"F4", 9.5, 0.5}, {"G4", 10, 1}, {"A4", 11, 1},
          {"F4", 12, 1.5}, {"F4", 13.5, 0.5}, {"A4", 14, 1}, {"C5", 15, 1},
          {"D5", 16, 3}, {"D5", 19, 1}}},
        {"auld_lang_syne",
         NoteHand::right,
         48,
         56,
         {{"D5", 48, 3}, {"F5", 51, 1},
          {"C5", 52, 1.5}, {"A4", 53.5, 0.5}, {"A4", 54, 1}, {"F4", 55, 1}}},
        // Greensleeves (A minor, 3/4): the pickup and bars 1-4.
        {"greensleeves",
         NoteHand::right,
         0,
         15,
         {{"A4", 2, 1},
          {"C5", 3, 2}, {"D5", 5, 1},
          {"E5", 6, 1.5}, {"F5", 7.5, 0.5}, {"E5", 8, 1},
          {"D5", 9, 2}, {"B4", 11, 1},
          {"G4", 12, 1.5}, {"A4", 13.5, 0.5}, {"B4", 14, 1}}},
        // Pachelbel (note values doubled): the first violin's entry over the ground.
        {"canon",
         NoteHand::right,
         0,
         16,
         {{"F#5", 0, 2}, {"E5", 2, 2}, {"D5", 4, 2}, {"C#5", 6, 2},
          {"B4", 8, 2}, {"A4", 10, 2}, {"B4", 12, 2}, {"C#5", 14, 2}}},
        {"canon",
         NoteHand::left,
         0,
         16,
         {{"D3", 0, 2}, {"A3", 2, 2}, {"B3", 4, 2}, {"F#3", 6, 2},
          {"G3", 8, 2}, {"D3", 10, 2}, {"G3", 12, 2}, {"A3", 14, 2}}},
    };
    return passages;
}

// (pitch, start, length), in the order the notes start.
using Written = std::tuple<int, double, double>;

TEST(ShippedCatalogue, EachPieceHoldsItsScoresOpeningBars) {
    const CuratedMusicLibrary library =
        CuratedMusicLibrary::loadBundled(testing::repository() / "app" / "resources" / "Library");
    std::set<std::string> pinned;
    for (const auto& passage : scorePassages()) {
        SCOPED_TRACE(passage.piece + " from beat " + std::to_string(passage.from));
        const auto piece = std::find_if(library.pieces.begin(), library.pieces.end(),
                                        [&](const auto& p) { return p.id == passage.piece; });
        ASSERT_NE(piece, library.pieces.end());
        pinned.insert(piece->id);
        std::vector<Written> score;
        for (const auto& note : passage.notes)
            score.emplace_back(pitchOf(note.name), note.start, note.length);
        std::vector<Written> track;
        for (const auto& note : piece->track.notes)
            if (note.hand == passage.hand && note.startBeat >= passage.from && note.startBeat < passage.to)
                track.emplace_back(static_cast<int>(note.pitch), note.startBeat, note.durationBeats);
        // In time order, a chord from its lowest note up.
        const auto byOnset = [](const Written& a, const Written& b) {
            return std::tie(std::get<1>(a), std::get<0>(a)) < std::tie(std::get<1>(b), std::get<0>(b));
        };
        std::sort(score.begin(), score.end(), byOnset);
        std::sort(track.begin(), track.end(), byOnset);
        EXPECT_EQ(track, score);
    }
    // Every piece of the catalogue is held to its score.
    EXPECT_EQ(pinned, CuratedMusicLibrary::pieceIDs());
}

} // namespace
} // namespace tonemoor
