/*
 * Checks how catalogue entries become rows of text and how the reference model filters those rows.
 * A small catalogue made here supplies entries chosen for their edge cases, and each is turned
 * into a title, a caption and a search key. The model shows one category at a time and keeps the
 * rows whose key contains the search text, in catalogue order. Category and search are
 * independent, so changing one applies the other to the new rows. The last test runs over the
 * shared catalogue instead.
 */
#include "app/explorer/A50ReferenceModel.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace Rows = A50ReferenceRows;

A50ReferenceCatalogue catalogue() {
    A50ReferenceCatalogue made;
    // After the name and group come the two bank numbers, the programme and the manual page, as
    // the row's caption shows. The fourth voice has "001" in its name on purpose, so that a search
    // can tell a number from a name.
    made.voices = {{1, "Grand Piano", "PIANO", 0, 112, 1, 14},
                   {10, "Jazz Organ", "ORGAN", 0, 112, 17, 14},
                   {21, "Nylon Guitar", "GUITAR", 0, 112, 25, 14},
                   {34, "Voice 001", "CHOIR", 0, 112, 53, 14},
                   {40, "Fl\u00fbte", "WIND", 0, 112, 74, 14}};
    made.patterns = {{1, "PfArp1", "ACOUSTIC PIANO", 16}, {117, "Drums", "DRUM", 16}};
    made.effects = {{"A01", "Filter 1", "Filter", 17}};
    // The keyboard note comes first and the MIDI note, 12 lower, second. The four entries surround
    // the register of 37 keys, which runs from 48 to 84: one below it, its first, its last and one
    // above. The cymbal has no second sound.
    made.drums = {{36, 24, "Kick", std::string("Dance Kick"), 15},
                  {48, 36, "Bass Drum", std::string("Dance Bass"), 15},
                  {84, 72, "Cymbal", std::nullopt, 15},
                  {85, 73, "Bell", std::string("Bell 2"), 15}};
    return made;
}

// Reduces the rows to their titles in the order shown, so that a comparison checks both which rows
// remain and their order.
std::vector<std::string> titles(const A50ReferenceModel& model) {
    std::vector<std::string> result;
    for (const auto* row : model.rows())
        result.push_back(row->title);
    return result;
}

TEST(A50ReferenceRows, RowTextsPadNumbersAndNameTheRegister) {
    const auto data = catalogue();
    EXPECT_EQ(
        Rows::row(data.voices[0]),
        (Rows::Row{"001 \u00b7 Grand Piano", "PIANO \u00b7 bank 0/112 \u00b7 programme 1 \u00b7 manual p.14",
                   "1 Grand Piano PIANO"}));
    // Padding is to three digits, so 117 stays as it is while 1 becomes 001.
    EXPECT_EQ(Rows::row(data.patterns[1]).title, "117 \u00b7 Drums");
    EXPECT_EQ(Rows::row(data.patterns[1]).caption, "DRUM \u00b7 manual p.16");
    EXPECT_EQ(Rows::row(data.effects[0]),
              (Rows::Row{"A01 \u00b7 Filter 1", "Filter \u00b7 manual p.17", "A01 Filter 1 Filter"}));

    EXPECT_EQ(Rows::row(data.drums[0]).title, "Keyboard note 36 \u00b7 MIDI 24");
    EXPECT_EQ(
        Rows::row(data.drums[0]).caption,
        "039: Kick \u00b7 040: Dance Kick \u00b7 manual p.15 \u00b7 outside the normal 37-key register");
    // Physical keys count from 1 at note 48, so note 84 is key 84 - 47 = 37, the last one.
    EXPECT_TRUE(Rows::row(data.drums[1]).caption.ends_with(" \u00b7 physical key 1 at normal register"));
    EXPECT_TRUE(Rows::row(data.drums[2]).caption.ends_with(" \u00b7 physical key 37 at normal register"));
    EXPECT_TRUE(Rows::row(data.drums[3]).caption.ends_with(" \u00b7 outside the normal 37-key register"));
    EXPECT_EQ(Rows::row(data.drums[1]).searchKey, "48 36 Bass Drum Dance Bass");
}

TEST(A50ReferenceModel, SearchFiltersInCatalogueOrderAsTyped) {
    const auto data = catalogue();
    A50ReferenceModel model(data);
    EXPECT_EQ(model.category(), "Voices");
    EXPECT_EQ(model.rows().size(), 5u);
    struct Case {
        const char* search;
        std::vector<std::string> expected;
    };
    // Matching ignores case, even for accented letters, but the text isn't trimmed. A single space
    // finds every voice because each key has one after its number, and "piano " fits "1 Grand
    // Piano PIANO" where two spaces don't. "1" leaves out voice 40 although its bank and page
    // contain that digit, since neither is part of the key.
    for (const Case& c : {
             // The key holds the number unpadded: "001" finds only a name holding it.
             Case{"001", {"034 \u00b7 Voice 001"}},
             Case{"1",
                  {"001 \u00b7 Grand Piano", "010 \u00b7 Jazz Organ", "021 \u00b7 Nylon Guitar",
                   "034 \u00b7 Voice 001"}},
             Case{" ",
                  {"001 \u00b7 Grand Piano", "010 \u00b7 Jazz Organ", "021 \u00b7 Nylon Guitar",
                   "034 \u00b7 Voice 001", "040 \u00b7 Fl\u00fbte"}},
             Case{"organ", {"010 \u00b7 Jazz Organ"}},
             Case{"FL\u00dbTE", {"040 \u00b7 Fl\u00fbte"}},
             // Accents count.
             Case{"flute", {}},
             Case{"piano ", {"001 \u00b7 Grand Piano"}},
             Case{"piano  ", {}},
         }) {
        model.setSearch(c.search);
        EXPECT_EQ(titles(model), c.expected) << c.search;
    }
}

TEST(A50ReferenceModel, TheSearchStaysWhenTheCategoryChanges) {
    const auto data = catalogue();
    A50ReferenceModel model(data);
    model.setSearch("drum");
    // No voice contains "drum", so the rows are empty until a category with a match is chosen.
    EXPECT_TRUE(model.rows().empty());
    model.setCategory("Arpeggios");
    EXPECT_EQ(model.search(), "drum");
    EXPECT_EQ(titles(model), std::vector<std::string>{"117 \u00b7 Drums"});
    model.setCategory("Drum keys");
    EXPECT_EQ(titles(model), std::vector<std::string>{"Keyboard note 48 \u00b7 MIDI 36"});
    // An unknown category is ignored: the rows and the hint stay those of "Drum keys".
    model.setCategory("Anything else");
    EXPECT_EQ(titles(model), std::vector<std::string>{"Keyboard note 48 \u00b7 MIDI 36"});
    EXPECT_EQ(model.hint(), Rows::hint("Drum keys"));
    model.setCategory("Motion Effect");
    // The search must be emptied first, because "drum" doesn't occur in "A01 Filter 1 Filter".
    model.setSearch("");
    EXPECT_EQ(titles(model), std::vector<std::string>{"A01 \u00b7 Filter 1"});
    EXPECT_TRUE(model.hint().starts_with("SHIFT + Motion Effect advances to the next effect"));
}

TEST(A50ReferenceModel, TheBuiltInCatalogueFillsEveryCategory) {
    A50ReferenceModel model(A50ReferenceCatalogue::shared());
    // The categories come from the same list the rows use, so a newly added one is covered here
    // without changing the test.
    for (const char* category : Rows::categories()) {
        model.setCategory(category);
        EXPECT_FALSE(model.rows().empty()) << category;
    }
}

} // namespace
} // namespace tonemoor
