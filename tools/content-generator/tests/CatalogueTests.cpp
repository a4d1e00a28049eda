/*
 * Checks the music catalogue generator on made-up sources: what a piece becomes, which source is
 * refused, and how the library folder is written and compared. catalogueSource puts the same
 * eight-bar piece under each ID that CuratedMusicLibrary expects, so the expected beats and note
 * IDs can be worked out by hand from pieceSource. Generation runs on sources in memory; only the
 * last test writes files, in a temporary folder.
 */
#include "core/base/ContentHash.h"
#include "core/base/Json.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "tools/content-generator/Catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace tonemoor::ContentGenerator {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One piece of eight 4/4 bars at 60 (32 seconds): a pickup bar, then both hands, the left
// hand starting together with the right.
std::string pieceSource(const std::string& id, const std::string& lowNote = "C3") {
    // The indentation inside the raw strings is part of the YAML. lowNote becomes the left hand's
    // note in the last bar.
    return "  - id: " + id + R"(
    title: A title
    composer: Traditional
    subtitle: A tune
    difficulty: First melodies
    style: Folk
    colour: teal
    artwork: leaves
    preparation: Find middle C.
    practiceGuide: Play slowly.
    lessons: [w01_first]
    source:
      url: https://example.org/score
      edition: First edition
      workStatus: Traditional.
      attribution: Traditional. Arranged.
      changes: Shortened.
    tempo: 60
    meter: 4/4
    phrases:
      - {id: p1, title: Opening, bars: [1, 4]}
      - {id: p2, title: Close, bars: [5, 8]}
    music: |
      RH: rh. G4q | E4h D4h | E4w | G4w | E4h D4h | E4w | D4w | C4w
      LH: rw | C3w | G3w | C3w | C3w | G3w | G3w | )" +
           lowNote + "w\n";
}

std::map<std::string, std::string> catalogueSource(const std::string& lastLowNote = "C3") {
    std::string text = "version: 1\nlicence: Public Domain Mark 1.0 (work)\n"
                       "licenceURL: https://creativecommons.org/publicdomain/mark/1.0/\npieces:\n";
    // lastLowNote reaches only the last piece, so a test can spoil one piece and leave the others
    // as they are.
    const auto& ids = CuratedMusicLibrary::pieceIDs();
    for (auto id = ids.begin(); id != ids.end(); ++id)
        text += pieceSource(*id, std::next(id) == ids.end() ? lastLowNote : "C3");
    return {{catalogueSourceFile, text}};
}

TEST(Catalogue, WritesTheTrackPhrasesProfileAndMidiFileOfEachPiece) {
    const CatalogueFiles files = generateCatalogue(MemorySourceFiles(catalogueSource()));
    // One MIDI file for each of the eight pieces, and catalogue.json.
    ASSERT_EQ(files.size(), 9u);
    const auto library = decodeJson<CuratedMusicLibrary>(files.at("catalogue.json"));
    ASSERT_EQ(library.pieces.size(), 8u);
    const CuratedMusicPiece& piece = library.pieces.front();
    // Time order, the right hand first where the hands start together.
    std::vector<std::string> starts;
    for (const auto& note : piece.track.notes)
        starts.push_back(note.id + "@" + std::to_string(static_cast<int>(note.startBeat)) +
                         (note.hand == NoteHand::right ? "R" : "L"));
    // Bar 1 rests for three beats, so its G4 starts at beat 3. Bar 2 begins at beat 4 with E4 over
    // C3, and its D4 follows at beat 6. The IDs count in this order across both hands.
    EXPECT_THAT(std::vector<std::string>(starts.begin(), starts.begin() + 4),
                ElementsAre("n001@3R", "n002@4R", "n003@4L", "n004@6R"));
    // Bars 1 to 4 of four beats each cover beats 0 to 16. The end is not included, so the second
    // phrase starts at the same number.
    EXPECT_THAT(piece.phrases, ElementsAre(CuratedMusicPhrase{"p1", "Opening", 0, 16},
                                           CuratedMusicPhrase{"p2", "Close", 16, 32}));
    ASSERT_EQ(piece.track.sections.size(), 3u);
    EXPECT_EQ(piece.track.sections[0], (TrackSection{"whole", 0, 32}));
    // The first note of each phrase in each hand, and the final chord.
    EXPECT_EQ(piece.profile.requiredNoteIDs,
              (std::vector<std::string>{"n001", "n003", "n009", "n010", "n016", "n017"}));
    // At the written tempo of 60, the range runs from half of it to one and a quarter of it.
    EXPECT_EQ(piece.profile.minimumTempoBPM, 30);
    EXPECT_EQ(piece.profile.maximumTempoBPM, 75);
    EXPECT_EQ(piece.source.licence, "Public Domain Mark 1.0 (work)");
    // The digest is taken over the very bytes stored under midiPath, so a reader can check the
    // file against the catalogue.
    EXPECT_EQ(piece.midiSHA256, ContentHash::sha256Hex(files.at(piece.midiPath)));
    // The same source gives the same bytes.
    EXPECT_EQ(generateCatalogue(MemorySourceFiles(catalogueSource())), files);
}

TEST(Catalogue, RefusesACatalogueTheApplicationWouldNotVerify) {
    try {
        generateCatalogue(MemorySourceFiles(catalogueSource("B2")));
        ADD_FAILURE() << "the catalogue generated";
    } catch (const SourceError& error) {
        ASSERT_EQ(error.findings().size(), 1u);
        EXPECT_THAT(error.findings()[0], HasSubstr("catalogue.yaml:1: the catalogue does not verify"));
    }
}

TEST(Catalogue, WritesTheLibraryFolderAndReportsEveryDifference) {
    const CatalogueFiles files = generateCatalogue(MemorySourceFiles(catalogueSource()));
    const tonemoor::testing::TemporaryFolder root;
    const auto folder = root.path() / "Library";
    // The folder does not exist yet, so each of the nine files counts as a difference.
    EXPECT_EQ(catalogueDifferences(files, folder).size(), 9u);
    writeCatalogue(files, folder);
    EXPECT_TRUE(catalogueDifferences(files, folder).empty());
    EXPECT_NO_THROW(CuratedMusicLibrary::loadBundled(folder));

    // One generated file altered and one stray file added, for the two kinds of difference. Each
    // stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the comparison.
    std::ofstream(folder / "canon.mid", std::ios::app) << "x";
    std::ofstream(folder / "extra.mid") << "x";
    EXPECT_THAT(catalogueDifferences(files, folder), ElementsAre("Library/canon.mid: differs from its source",
                                                                 "Library/extra.mid: not generated"));
    // The second write has to restore canon.mid and also remove extra.mid, or a line would remain.
    writeCatalogue(files, folder);
    EXPECT_TRUE(catalogueDifferences(files, folder).empty());
}

} // namespace
} // namespace tonemoor::ContentGenerator
