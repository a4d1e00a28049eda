#pragma once

// The moving part of the falling stage kept as pictures. Guides and notes fall at a constant
// speed, so they are painted once into strips laid out in the note field's own rows (device
// pixels, fixed to the track's timeline, not to the stage), and a frame copies the strips in
// view at its scroll. The scroll is whole device pixels, so a strip's pixels are the ones the
// frame's list would paint there.
//
// What a strip cannot hold is painted per frame: notes cut by the stage's edges, labels held
// down at the top, pills given up to a neighbour, marks changed since the strip was painted,
// the hit line. Each strip keeps the items it painted; a frame compares its own list with them
// and paints every place where the two differ afresh from its list, so the picture always is
// the list's own. The strip about to come into view is painted ahead, a band a frame.
//
// Everything is painted on the caller's thread, the GUI thread for a widget: the painter
// keeps its texts laid out, and a laid-out text is only good on the thread that laid it out.

#include "app/workspace/FallingStagePainter.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QPainter;

namespace tonemoor {

// How the note field moves: the seconds a frame shows at the hit line and the points it falls
// a second (the stage's height over the lookahead).
struct StageMotion {
    double seconds = 0;
    double pointsPerSecond = 0;
};

// The stage's list as it will look at `seconds`, from the inputs of now.
using StageListAt = std::function<void(double seconds, StageDisplayList& into)>;

class FallingStageTiles {
public:
    explicit FallingStageTiles(FallingStagePainter& painter);

    // Device pixels the guides and notes of a frame at `motion` move by so that its scroll is
    // whole device pixels; under half a pixel either way.
    static double shift(const StageMotion& motion, qreal ratio);

    // Paints the stage of `list`, made at `motion.seconds`, with its top left at the painter's
    // origin: as FallingStagePainter::paint with shift() paints it.
    void paint(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts,
               const StageMotion& motion, const StageListAt& listAt);
    // The same in two steps: `prepare` asks `listAt` for lists and decides what to paint, then
    // `draw` paints it.
    void prepare(const StageDisplayList& list, const StageTextTable& texts, const StageMotion& motion,
                 qreal ratio, const StageListAt& listAt);
    void draw(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts);
    // Forgets every strip.
    void clear();

    // Strips begun since construction, and the device pixels of the last frame painted afresh
    // rather than copied from a strip.
    int stripsBegun() const { return stripsBegun_; }
    std::int64_t repaintedPixels() const { return repainted_; }

private:
    // The items of one note (its block and what sits on it) or of one guide, with the rows
    // and columns of device pixels they may touch; rows in the field's own coordinates.
    struct Group {
        std::int64_t y = 0; // where its first item starts, in 16ths of a device pixel
        std::int64_t x = 0;
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        std::int64_t top = 0;
        std::int64_t bottom = 0;
        int left = 0;
        int right = 0;
        bool used = false;   // matched by a note of this frame
        bool mended = false; // matched in another form
    };
    struct Strip {
        bool valid = false;
        std::int64_t index = 0; // rows index × height to (index + 1) × height
        QImage image;
        double scroll = 0; // of the list its items come from, in device pixels
        int rowsDone = 0;
        bool stale = false; // painted again from the next frame on
        std::vector<StageItem> items;
        std::vector<Group> groups;          // in painting order
        std::vector<std::uint32_t> byPlace; // groups by (y, x)
    };
    struct Pending {
        Strip* strip = nullptr;
        int to = 0; // the strip's rows are painted up to here
    };
    struct Inputs {
        double width = 0;
        double height = 0;
        qreal ratio = 0;
        double pointsPerSecond = 0;
        bool monochrome = false;
        std::uint64_t texts = 0;
        bool operator==(const Inputs&) const = default;
    };

    template <typename Visit> static void forEachGroup(const StageDisplayList& list, Visit&& visit);
    Group measure(const std::vector<StageItem>& items, std::size_t first, std::size_t end, double scroll,
                  const StageTextTable& texts);
    Strip* find(std::int64_t index);
    Strip& begin(std::int64_t index, std::int64_t lowest, std::int64_t highest, const StageDisplayList& list,
                 const StageTextTable& texts, const StageListAt& listAt);
    void paintRows(Strip& strip, int from, int to, const StageDisplayList& list, const StageTextTable& texts);
    static std::span<const std::uint32_t> samePlace(const Strip& strip, const Group& group);
    void mergeDirty();
    bool mend(Strip& strip, const Group& group, const std::vector<StageItem>& items, double scroll,
              const StageTextTable& texts);
    bool matches(Strip& strip, const Group& group, const std::vector<StageItem>& items, double scroll) const;

    FallingStagePainter& painter_;
    Inputs inputs_;
    qreal ratio_ = 1;
    int stageRows_ = 0; // device rows of the stage
    int stageColumns_ = 0;
    int stripRows_ = 1;
    int aboveStrip_ = 0; // device rows of the list painted above a strip
    std::array<Strip, 6> strips_;
    StageDisplayList ahead_;
    std::vector<Group> current_;
    std::vector<QRect> dirty_;
    std::vector<Pending> pending_;
    std::array<std::int64_t, 8> renewed_{}; // strips lately painted again as out of date
    std::size_t renewedNext_ = 0;
    bool direct_ = true;
    double moved_ = 0;
    std::int64_t whole_ = 0; // the scroll, whole device pixels
    std::int64_t lastWhole_ = 0;
    std::int64_t first_ = 0;
    std::int64_t last_ = -1;
    int stripsBegun_ = 0;
    std::int64_t repainted_ = 0;
};

} // namespace tonemoor
