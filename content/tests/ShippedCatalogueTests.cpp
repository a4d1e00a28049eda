// The curated catalogue as shipped: it loads and verifies as the application loads it, its
// lessons exist in the shipped packs, each MIDI file holds exactly the written notes, and the
// evaluator passes a faithful take of every piece and fails one a semitone off.

#include "content/tests/ShippedPacks.h"
#include "core/base/Files.h"
#include "core/engine/assessment/PerformanceEvaluator.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/libraries/StandardMIDIFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tonemoor {
namespace {

std::filesystem::path shippedLibrary() {
    return testing::repository() / "app" / "resources" / "Library";
}

TEST(ShippedCatalogue, LoadsVerifiedWithEveryPieceAndSuggestsOnlyShippedLessons) {
    const CuratedMusicLibrary library = CuratedMusicLibrary::loadBundled(shippedLibrary());
    std::set<std::string> ids;
    for (const auto& piece : library.pieces)
        ids.insert(piece.id);
    EXPECT_EQ(ids, CuratedMusicLibrary::pieceIDs());
    EXPECT_NO_THROW(CuratedMusicLibrary::verifySuggestedLessons(testing::loadShipped(), library.pieces));
    for (const auto& piece : library.pieces) {
        SCOPED_TRACE(piece.id);
        EXPECT_FALSE(piece.suggestedLessonIDs.empty());
        EXPECT_EQ(piece.source.licence, "Public Domain Mark 1.0 (work)");
        // Every piece is a full run of 30 seconds to two minutes.
        EXPECT_GE(piece.wholeDurationSeconds(), 30.0);
        EXPECT_LE(piece.wholeDurationSeconds(), 120.0);
    }
}

// A MIDI note as (channel, pitch, start tick, end tick).
using FileNote = std::tuple<int, int, std::uint64_t, std::uint64_t>;

TEST(ShippedCatalogue, EachMidiFileHoldsExactlyTheWrittenNotesTempoAndMeter) {
    const CuratedMusicLibrary library = CuratedMusicLibrary::loadBundled(shippedLibrary());
    for (const auto& piece : library.pieces) {
        SCOPED_TRACE(piece.id);
        const Bytes bytes = Files::readCapped(shippedLibrary() / piece.midiPath, StandardMIDIFile::byteLimit);
        const ImportedMIDIFile file = StandardMIDIFile::parse(bytes);
        EXPECT_EQ(file.format, 1);
        ASSERT_EQ(file.pulsesPerQuarter, 480);
        // Microseconds per quarter round the tempo a little.
        ASSERT_EQ(file.tempoMap.size(), 1u);
        EXPECT_EQ(file.tempoMap[0].startBeat, 0);
        EXPECT_NEAR(file.tempoMap[0].bpm, piece.track.tempoMap.at(0).bpm, 1e-3);
        EXPECT_EQ(file.meterMap, piece.track.meterMap);

        std::vector<FileNote> read;
        for (const auto& note : file.notes)
            read.emplace_back(note.source.channel, note.pitch, note.startTick, note.endTick);
        std::vector<FileNote> written;
        const auto tick = [](double beat) { return static_cast<std::uint64_t>(std::llround(beat * 480)); };
        for (const auto& note : piece.track.notes) {
            ASSERT_TRUE(note.hand.has_value());
            written.emplace_back(*note.hand == NoteHand::right ? 0 : 1, static_cast<int>(note.pitch),
                                 tick(note.startBeat), tick(note.startBeat + note.durationBeats));
        }
        std::sort(read.begin(), read.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(read, written);
    }
}

std::vector<PlayedNote> takeOf(const TrackDefinition& track, int semitones) {
    std::vector<PlayedNote> take;
    for (const auto& note : track.notes) {
        PlayedNote played;
        played.pitch = static_cast<std::uint8_t>(note.pitch + semitones);
        played.onsetBeat = note.startBeat;
        played.releaseBeat = note.startBeat + note.durationBeats;
        played.velocity = 80;
        take.push_back(played);
    }
    return take;
}

TEST(ShippedCatalogue, EachPiecePassesAFaithfulTakeAndFailsOneASemitoneOff) {
    const CuratedMusicLibrary library = CuratedMusicLibrary::loadBundled(shippedLibrary());
    ASSERT_EQ(library.pieces.size(), 8u);
    for (const auto& piece : library.pieces) {
        SCOPED_TRACE(piece.id);
        const auto right = PerformanceEvaluator::evaluate(piece.track, piece.profile, takeOf(piece.track, 0),
                                                          std::nullopt, std::nullopt, 1.0);
        ASSERT_TRUE(right.has_value()) << "the evaluator cannot judge this piece";
        EXPECT_TRUE(right->passed) << right->feedback;
        EXPECT_TRUE(right->tempoEligible);
        // Down a semitone where up one would leave the keyboard's range.
        const bool top = std::any_of(piece.track.notes.begin(), piece.track.notes.end(),
                                     [](const TrackNote& note) { return note.pitch >= 84; });
        const auto wrong = PerformanceEvaluator::evaluate(
            piece.track, piece.profile, takeOf(piece.track, top ? -1 : 1), std::nullopt, std::nullopt, 1.0);
        ASSERT_TRUE(wrong.has_value());
        EXPECT_FALSE(wrong->passed);
    }
}

// Fingering a teacher would write: every note has a finger; a chord's fingers follow its keys;
// no finger holds one key while pressing another; and from one single note to the next only
// the thumb may pass under or be crossed over: otherwise a higher key takes a higher finger in
// the right hand and a lower one in the left (a finger may move to another key on its own).
TEST(ShippedCatalogue, EveryNoteIsFingeredTheWayItsHandMoves) {
    constexpr double sameBeat = 1e-9;
    const CuratedMusicLibrary library = CuratedMusicLibrary::loadBundled(shippedLibrary());
    for (const auto& piece : library.pieces)
        for (const NoteHand hand : {NoteHand::right, NoteHand::left}) {
            SCOPED_TRACE(piece.id + (hand == NoteHand::right ? ", right hand" : ", left hand"));
            // +1 where a higher key takes a higher finger number.
            const std::int64_t direction = hand == NoteHand::right ? 1 : -1;
            std::vector<std::vector<const TrackNote*>> onsets;
            for (const auto& note : piece.track.notes) {
                if (note.hand != hand)
                    continue;
                ASSERT_TRUE(note.finger.has_value()) << "note " << note.id << " has no finger";
                if (!onsets.empty() && std::abs(onsets.back().front()->startBeat - note.startBeat) < sameBeat)
                    onsets.back().push_back(&note);
                else
                    onsets.push_back({&note});
            }
            for (std::size_t i = 0; i < onsets.size(); ++i) {
                auto chord = onsets[i];
                std::sort(chord.begin(), chord.end(),
                          [](const TrackNote* a, const TrackNote* b) { return a->pitch < b->pitch; });
                for (std::size_t j = 1; j < chord.size(); ++j)
                    EXPECT_GT(direction * (*chord[j]->finger - *chord[j - 1]->finger), 0)
                        << "the chord of " << chord[j]->id << " has its fingers out of order";
                for (std::size_t k = 0; k < i; ++k) {
                    for (const TrackNote* held : onsets[k]) {
                        if (held->startBeat + held->durationBeats <= chord.front()->startBeat + sameBeat)
                            continue;
                        for (const TrackNote* pressed : chord) {
                            EXPECT_NE(held->finger, pressed->finger)
                                << "finger " << *pressed->finger << " still holds " << held->id
                                << " when it plays " << pressed->id;
                        }
                    }
                }
                if (i == 0 || chord.size() != 1 || onsets[i - 1].size() != 1)
                    continue;
                const TrackNote& from = *onsets[i - 1].front();
                const TrackNote& to = *chord.front();
                const std::int64_t keys =
                    static_cast<std::int64_t>(to.pitch) - static_cast<std::int64_t>(from.pitch);
                const std::int64_t fingers = *to.finger - *from.finger;
                if (keys != 0 && fingers != 0 && *from.finger != 1 && *to.finger != 1) {
                    EXPECT_GT(direction * keys * fingers, 0)
                        << "finger " << *to.finger << " on " << to.id << " crosses finger " << *from.finger
                        << " on " << from.id;
                }
            }
        }
}

} // namespace
} // namespace tonemoor
