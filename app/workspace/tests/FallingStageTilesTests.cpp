#include "app/workspace/FallingStageTiles.h"
#include "app/workspace/tests/StagePictures.h"

#include "core/engine/playback/FallingNoteProjection.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tonemoor {
namespace {

using namespace stagepictures;

constexpr double lookahead = 3;
constexpr double width = 900;
constexpr double height = 300;
constexpr double frameSeconds = 1.0 / 60;

// Notes of every shape the stage lays out differently: long blocks with their label inside
// and a finger badge, short ones with a pill above, pills that collide, both hands and none,
// notes longer than half the stage that cross the strips' edges.
TrackDefinition mixedTrack() {
    TrackDefinition track;
    track.id = "mixed";
    track.tempoMap = {{0, 120}};
    track.meterMap = {{0, 4, 4}};
    for (int i = 0; i < 160; ++i) {
        TrackNote note;
        note.id = "n" + std::to_string(i);
        note.pitch = 48 + (i * 5) % 37;
        note.startBeat = i * 0.25;
        note.durationBeats = i % 11 == 0 ? 4.5 : (i % 2 ? 0.125 : 0.75);
        note.part = "player";
        if (i % 5 != 4)
            note.hand = i % 3 ? NoteHand::right : NoteHand::left;
        if (i % 3 == 0)
            note.finger = 1 + i % 5;
        track.notes.push_back(note);
        // A neighbour a semitone up at the same time: its pill meets the first one's.
        if (i % 7 == 0) {
            note.id = "m" + std::to_string(i);
            note.pitch += 1;
            note.durationBeats = 0.125;
            track.notes.push_back(note);
        }
    }
    track.sections = {{"whole", 0, 42}};
    return track;
}

// The stage of the mixed track at any moment, painted straight from its list and through
// the strips.
struct StageRig {
    explicit StageRig(qreal ratio) : ratio(ratio), tiles(tiledPainter) {
        notes.setNotes(track.notes);
        listAt = [this](double seconds, StageDisplayList& into) { render(seconds, into, buffersAhead); };
    }

    void render(double seconds, StageDisplayList& into, FallingNoteFrameBuffers& buffers) const {
        ASSERT_TRUE(projection->frame(0, 0, false, seconds, lookahead, buffers));
        FallingNoteStage stage;
        stage.blocks = buffers.blocks;
        stage.guides = buffers.guides;
        stage.notes = &notes;
        stage.showNames = showNames;
        stage.monochrome = monochrome;
        stage.render(width, height, into);
    }

    QImage canvas() const {
        QImage image(static_cast<int>(width * ratio), static_cast<int>(height * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::magenta);
        return image;
    }

    StageMotion motion(double seconds) const { return {seconds, height / lookahead}; }

    QImage direct(double seconds) {
        render(seconds, list, buffers);
        QImage image = canvas();
        QPainter painter(&image);
        directPainter.paint(painter, list, notes.texts(), FallingStageTiles::shift(motion(seconds), ratio));
        return image;
    }

    QImage tiled(double seconds) {
        render(seconds, list, buffers);
        QImage image = canvas();
        QPainter painter(&image);
        tiles.paint(painter, list, notes.texts(), motion(seconds), listAt);
        return image;
    }

    // The share of the stage the last tiled frame painted afresh.
    double repaintedShare() const {
        return static_cast<double>(tiles.repaintedPixels()) / (width * ratio * height * ratio);
    }

    qreal ratio;
    TrackDefinition track = mixedTrack();
    std::optional<IndexedFallingNoteProjection> projection = IndexedFallingNoteProjection::make(track);
    StageNoteTable notes;
    bool showNames = true;
    bool monochrome = false;
    FallingNoteFrameBuffers buffers;
    FallingNoteFrameBuffers buffersAhead;
    StageDisplayList list;
    StageListAt listAt;
    FallingStagePainter directPainter;
    FallingStagePainter tiledPainter;
    FallingStageTiles tiles;
};

class FallingStageTilesAtRatio : public ::testing::TestWithParam<qreal> {};

TEST_P(FallingStageTilesAtRatio, TheTiledPictureIsTheDirectPaintingFrameAfterFrameAcrossStrips) {
    StageRig rig(GetParam());
    rig.notes.setFeedback(std::map<std::string, LiveTargetState>{{"n8", LiveTargetState::matched},
                                                                 {"n9", LiveTargetState::late},
                                                                 {"n10", LiveTargetState::missed},
                                                                 {"n11", LiveTargetState::held},
                                                                 {"n30", LiveTargetState::matched},
                                                                 {"n44", LiveTargetState::early}});
    // Strips are half the stage high and the field falls 100 points a second: four seconds of
    // frames pass over several strips' edges, at odd moments between frames too.
    int compared = 0;
    double worstShare = 0;
    for (int frame = 0; frame < 240; ++frame) {
        const double seconds = 2.0 + frame * frameSeconds + (frame % 7) * 0.0013;
        const QImage tiled = rig.tiled(seconds);
        worstShare = std::max(worstShare, frame > 0 ? rig.repaintedShare() : 0.0);
        if (frame % 8 != 0 && frame < 232)
            continue;
        ++compared;
        const QImage direct = rig.direct(seconds);
        ASSERT_TRUE(alike(tiled, direct)) << "at " << seconds << " s: " << differences(tiled, direct);
    }
    EXPECT_GT(compared, 25);
    EXPECT_GE(rig.tiles.stripsBegun(), 6) << "the frames crossed strips";
    // Most of each frame is copied: only notes at the edges are painted afresh.
    EXPECT_LT(worstShare, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Ratios, FallingStageTilesAtRatio, ::testing::Values(1.0, 2.0));

TEST(FallingStageTiles, AChangedInputIsPaintedAtOnce) {
    struct Change {
        std::string name;
        std::function<void(StageRig&)> apply;
    };
    const Change changes[] = {
        {"a note in mid-stage judged",
         [](StageRig& rig) {
             rig.notes.setFeedback(std::map<std::string, LiveTargetState>{{"n40", LiveTargetState::missed},
                                                                          {"n41", LiveTargetState::matched}});
         }},
        {"the spelling", [](StageRig& rig) { rig.notes.name(NoteSpellingPreference::flats, true); }},
        {"the monochrome hands", [](StageRig& rig) { rig.monochrome = true; }},
        {"the labels hidden", [](StageRig& rig) { rig.showNames = false; }},
        {"a written hand",
         [](StageRig& rig) {
             rig.track.notes[41].hand = NoteHand::left;
             rig.notes.setNotes(rig.track.notes);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        StageRig rig(1);
        for (int frame = 0; frame < 30; ++frame)
            rig.tiled(8 + frame * frameSeconds);
        change.apply(rig);
        const double seconds = 8 + 30 * frameSeconds;
        const QImage tiled = rig.tiled(seconds);
        const QImage direct = rig.direct(seconds);
        ASSERT_TRUE(alike(tiled, direct)) << differences(tiled, direct);
    }
}

TEST(FallingStageTiles, AJumpBackOrAheadPaintsTheNewPlaceWhole) {
    StageRig rig(2);
    for (const double seconds : {10.0, 10.02, 3.5, 3.52, 17.25, 0.4, -1.0}) {
        SCOPED_TRACE(seconds);
        const QImage tiled = rig.tiled(seconds);
        const QImage direct = rig.direct(seconds);
        ASSERT_TRUE(alike(tiled, direct)) << differences(tiled, direct);
    }
}

// The global pool ends a thread idle for a while, and what that thread laid out goes with it:
// frames with the pool's threads ended between them, as a long pause ends them, paint their
// labels and notes as before.
TEST(FallingStageTiles, FramesPaintAsBeforeAfterThePoolsThreadsEnded) {
    StageRig rig(2);
    QThreadPool& pool = *QThreadPool::globalInstance();
    for (const double seconds : {8.0, 8.0 + frameSeconds, 9.5, 14.0}) {
        SCOPED_TRACE(seconds);
        const QImage tiled = rig.tiled(seconds);
        const QImage direct = rig.direct(seconds);
        ASSERT_TRUE(alike(tiled, direct)) << differences(tiled, direct);
        // Ends every thread of the pool, as 30 s idle does.
        ASSERT_TRUE(pool.waitForDone(10'000));
    }
}

} // namespace
} // namespace tonemoor
