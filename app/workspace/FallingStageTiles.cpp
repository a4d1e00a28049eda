#include "app/workspace/FallingStageTiles.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

namespace tonemoor {

namespace {

// A pill label is held down below the stage's top edge when its block starts higher than
// this (points); such a note looks different once it has fallen further.
constexpr double heldLabelReach = 23;
// Places this close, in device pixels, paint the same pixels.
constexpr double samePlace = 1e-6;
// A strip about to come into view is painted in this many bands, one a frame, or in fewer when
// the field falls so fast that it would not be ready in time.
constexpr int aheadBands = 24;
// More notes than this out of date in the middle of a strip send it to be painted again.
constexpr int staleGroups = 3;
// Device rows a strip's picture reaches past its own rows on either side, so that a stroke on
// the seam between two strips is drawn inside both pictures, as it is inside the stage.
constexpr int seam = 4;
// Device rows painted under one clip. The raster engine hands a fill of more than about a
// hundred spans (an antialiased shape makes two to five a row) to the thread pool in parts and
// waits for them; for the few thousand pixels of a note that hand-over costs far more than
// the pixels, and a busy machine makes the wait longer still. A band's clip keeps each fill
// under that, and each pixel is painted by the same items in the same order as unbanded.
constexpr int bandRows = 20;

std::int64_t floorDiv(std::int64_t value, std::int64_t by) {
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

bool near(double a, double b) {
    return std::abs(a - b) <= samePlace;
}

// The same item at the same place of the field, from lists made at the scrolls `sa` and `sb`.
bool sameItem(const StageItem& a, double sa, const StageItem& b, double sb, qreal ratio) {
    if (a.kind != b.kind || a.ink != b.ink || a.opacity != b.opacity || a.stroke != b.stroke ||
        a.strokeOpacity != b.strokeOpacity || a.strokeWidth != b.strokeWidth || a.text != b.text ||
        a.font != b.font)
        return false;
    const auto x = [ratio](double value) { return value * ratio; };
    const auto y = [ratio](double value, double scroll) { return value * ratio - scroll; };
    switch (a.kind) {
    case StageItem::Kind::line:
        return near(x(a.line.x1()), x(b.line.x1())) && near(x(a.line.x2()), x(b.line.x2())) &&
               near(y(a.line.y1(), sa), y(b.line.y1(), sb)) && near(y(a.line.y2(), sa), y(b.line.y2(), sb));
    case StageItem::Kind::text:
        return near(x(a.centre.x()), x(b.centre.x())) && near(y(a.centre.y(), sa), y(b.centre.y(), sb));
    case StageItem::Kind::fill:
    case StageItem::Kind::block:
    case StageItem::Kind::pill:
    case StageItem::Kind::badge:
        return near(x(a.rect.x()), x(b.rect.x())) && near(x(a.rect.width()), x(b.rect.width())) &&
               near(x(a.rect.height()), x(b.rect.height())) && near(y(a.rect.y(), sa), y(b.rect.y(), sb));
    }
    return false;
}

} // namespace

FallingStageTiles::FallingStageTiles(FallingStagePainter& painter) : painter_(painter) {
    clear();
}

double FallingStageTiles::shift(const StageMotion& motion, qreal ratio) {
    const double scroll = ratio * motion.pointsPerSecond * motion.seconds;
    if (!std::isfinite(scroll) || std::abs(scroll) > 1e15)
        return 0;
    return std::round(scroll) - scroll;
}

void FallingStageTiles::clear() {
    for (Strip& strip : strips_) {
        strip.valid = false;
        strip.stale = false;
    }
    renewed_.fill(std::numeric_limits<std::int64_t>::min());
}

template <typename Visit> void FallingStageTiles::forEachGroup(const StageDisplayList& list, Visit&& visit) {
    for (std::size_t i = 1; i < 1 + list.guideCount; ++i)
        visit(i, i + 1);
    const std::size_t end = list.items.size() - 1; // the hit line is last
    std::size_t first = FallingStagePainter::notesStart(list);
    while (first < end) {
        std::size_t next = first + 1;
        while (next < end && list.items[next].kind != StageItem::Kind::block)
            ++next;
        visit(first, next);
        first = next;
    }
}

FallingStageTiles::Group FallingStageTiles::measure(const std::vector<StageItem>& items, std::size_t first,
                                                    std::size_t end, double scroll,
                                                    const StageTextTable& texts) {
    QRectF reach;
    for (std::size_t i = first; i < end; ++i)
        reach = reach.isNull() ? painter_.bounds(items[i], texts)
                               : reach.united(painter_.bounds(items[i], texts));
    Group group;
    group.first = static_cast<std::uint32_t>(first);
    group.end = static_cast<std::uint32_t>(end);
    group.top = static_cast<std::int64_t>(std::floor(reach.top() * ratio_ - scroll));
    group.bottom = static_cast<std::int64_t>(std::ceil(reach.bottom() * ratio_ - scroll));
    group.left = static_cast<int>(std::floor(reach.left() * ratio_));
    group.right = static_cast<int>(std::ceil(reach.right() * ratio_));
    const StageItem& lead = items[first];
    if (lead.kind == StageItem::Kind::line) {
        group.y = std::llround((lead.line.y1() * ratio_ - scroll) * 16);
        group.x = std::numeric_limits<std::int64_t>::min();
    } else {
        group.y = std::llround((lead.rect.top() * ratio_ - scroll) * 16);
        group.x = std::llround(lead.rect.left() * ratio_ * 16);
    }
    return group;
}

FallingStageTiles::Strip* FallingStageTiles::find(std::int64_t index) {
    for (Strip& strip : strips_)
        if (strip.valid && strip.index == index)
            return &strip;
    return nullptr;
}

// Takes a free place, or that of a strip outside `lowest`…`highest`, and fills it with the
// items of a list whose window starts a little above the strip, so that the notes in it are
// whole and their labels free.
FallingStageTiles::Strip& FallingStageTiles::begin(std::int64_t index, std::int64_t lowest,
                                                   std::int64_t highest, const StageDisplayList& list,
                                                   const StageTextTable& texts, const StageListAt& listAt) {
    Strip* place = nullptr;
    for (Strip& strip : strips_)
        if (!strip.valid) {
            place = &strip;
            break;
        }
    if (!place)
        for (Strip& strip : strips_)
            if (strip.index < lowest || strip.index > highest) {
                place = &strip;
                break;
            }
    Strip& strip = place ? *place : strips_.front();
    ++stripsBegun_;
    strip.valid = true;
    strip.index = index;
    strip.rowsDone = 0;
    strip.items.clear();
    strip.groups.clear();
    strip.byPlace.clear();
    if (strip.image.size() != QSize(stageColumns_, stripRows_ + 2 * seam) ||
        strip.image.devicePixelRatio() != ratio_) {
        // Opaque, so copying it to the screen blends nothing.
        strip.image = QImage(stageColumns_, stripRows_ + 2 * seam, QImage::Format_RGB32);
        strip.image.setDevicePixelRatio(ratio_);
    }

    const std::int64_t rowsTop = index * stripRows_;
    const double seconds = static_cast<double>(aboveStrip_ - rowsTop) / (ratio_ * inputs_.pointsPerSecond);
    listAt(seconds, ahead_);
    strip.scroll = ratio_ * inputs_.pointsPerSecond * seconds;
    if (ahead_.items.size() < FallingStagePainter::notesStart(ahead_) + 1 || ahead_.width != list.width ||
        ahead_.height != list.height || ahead_.monochrome != list.monochrome)
        return strip; // nothing kept: every note of a frame is then painted afresh
    forEachGroup(ahead_, [&](std::size_t first, std::size_t end) {
        Group group = measure(ahead_.items, first, end, strip.scroll, texts);
        if (group.bottom <= rowsTop - seam || group.top >= rowsTop + stripRows_ + seam)
            return;
        const StageItem& lead = ahead_.items[first];
        if (lead.kind == StageItem::Kind::block &&
            (lead.rect.top() < heldLabelReach || lead.rect.bottom() > ahead_.height - 0.01))
            return; // cut by an edge of that list, or its label held down
        group.first = static_cast<std::uint32_t>(strip.items.size());
        strip.items.insert(strip.items.end(), ahead_.items.begin() + static_cast<std::ptrdiff_t>(first),
                           ahead_.items.begin() + static_cast<std::ptrdiff_t>(end));
        group.end = static_cast<std::uint32_t>(strip.items.size());
        strip.groups.push_back(group);
    });
    for (std::uint32_t i = 0; i < strip.groups.size(); ++i)
        strip.byPlace.push_back(i);
    std::sort(strip.byPlace.begin(), strip.byPlace.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Group& ga = strip.groups[a];
        const Group& gb = strip.groups[b];
        return ga.y != gb.y ? ga.y < gb.y : ga.x < gb.x;
    });
    return strip;
}

// Rows of the strip's picture, its seams included.
void FallingStageTiles::paintRows(Strip& strip, int from, int to, const StageDisplayList& list,
                                  const StageTextTable& texts) {
    const std::int64_t pictureTop = strip.index * stripRows_ - seam;
    QPainter painter(&strip.image);
    painter_.begin(painter);
    const double shift = -strip.scroll - static_cast<double>(pictureTop);
    for (int top = from; top < to; top += bandRows) {
        const int bottom = std::min(top + bandRows, to);
        const QRectF band(0, top / ratio_, stageColumns_ / ratio_, (bottom - top) / ratio_);
        painter.setClipRect(band);
        painter_.paintUnderlay(painter, list, texts, band);
        for (const Group& group : strip.groups) {
            if (group.bottom <= pictureTop + top || group.top >= pictureTop + bottom)
                continue;
            for (std::uint32_t i = group.first; i < group.end; ++i)
                painter_.paintMoved(painter, strip.items[i], shift, list.monochrome, texts);
        }
    }
    painter.end();
    strip.rowsDone = to;
}

// The strip's groups at the place of `group`'s first item.
std::span<const std::uint32_t> FallingStageTiles::samePlace(const Strip& strip, const Group& group) {
    const auto before = [&](std::uint32_t index, const Group& wanted) {
        const Group& kept = strip.groups[index];
        return kept.y != wanted.y ? kept.y < wanted.y : kept.x < wanted.x;
    };
    const auto after = [&](const Group& wanted, std::uint32_t index) {
        const Group& kept = strip.groups[index];
        return kept.y != wanted.y ? wanted.y < kept.y : wanted.x < kept.x;
    };
    const auto from = std::lower_bound(strip.byPlace.begin(), strip.byPlace.end(), group, before);
    const auto to = std::upper_bound(from, strip.byPlace.end(), group, after);
    return {from, to};
}

// Marks the strip's own copy of `group` used; false when the strip has none left.
bool FallingStageTiles::matches(Strip& strip, const Group& group, const std::vector<StageItem>& items,
                                double scroll) const {
    for (const std::uint32_t index : samePlace(strip, group)) {
        Group& kept = strip.groups[index];
        if (kept.used || kept.end - kept.first != group.end - group.first)
            continue;
        bool same = true;
        for (std::uint32_t i = 0; same && i < group.end - group.first; ++i)
            same =
                sameItem(strip.items[kept.first + i], strip.scroll, items[group.first + i], scroll, ratio_);
        if (same) {
            kept.used = true;
            return true;
        }
    }
    return false;
}

// Joins places to paint that overlap or lie side by side, where painting the box around both
// costs little more than painting each: the notes cut by an edge lie side by side along it,
// and painting their neighbourhood once costs less than painting it over and over.
void FallingStageTiles::mergeDirty() {
    const QRect stage(0, 0, stageColumns_, stageRows_);
    std::size_t kept = 0;
    for (const QRect& area : dirty_)
        if (const QRect shown = area.intersected(stage); !shown.isEmpty())
            dirty_[kept++] = shown;
    dirty_.resize(kept);
    const auto size = [](const QRect& area) {
        return static_cast<std::int64_t>(area.width()) * static_cast<std::int64_t>(area.height());
    };
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < dirty_.size(); ++i)
            for (std::size_t j = i + 1; j < dirty_.size();) {
                const QRect both = dirty_[i].united(dirty_[j]);
                if (4 * size(both) <= 5 * (size(dirty_[i]) + size(dirty_[j]))) {
                    dirty_[i] = both;
                    dirty_[j] = dirty_.back();
                    dirty_.pop_back();
                    joined = true;
                } else {
                    ++j;
                }
            }
    }
}

// The strip holds the note in another form (a label given up, another mark): only the items
// that differ, on either side, need painting afresh. False when the strip holds no such note.
bool FallingStageTiles::mend(Strip& strip, const Group& group, const std::vector<StageItem>& items,
                             double scroll, const StageTextTable& texts) {
    for (const std::uint32_t index : samePlace(strip, group)) {
        Group& kept = strip.groups[index];
        if (kept.used)
            continue;
        kept.used = true;
        kept.mended = true;
        const auto place = [&](const StageItem& item, double from) {
            const QRectF reach = painter_.bounds(item, texts);
            const auto top = static_cast<std::int64_t>(std::floor(reach.top() * ratio_ - from)) + whole_;
            const auto bottom = static_cast<std::int64_t>(std::ceil(reach.bottom() * ratio_ - from)) + whole_;
            const auto left = static_cast<int>(std::floor(reach.left() * ratio_));
            const auto right = static_cast<int>(std::ceil(reach.right() * ratio_));
            const auto clampRow = [this](std::int64_t row) {
                return static_cast<int>(std::clamp<std::int64_t>(row, -1, stageRows_ + 1));
            };
            dirty_.push_back(QRect(left, clampRow(top), right - left, clampRow(bottom) - clampRow(top)));
        };
        const auto holds = [&](const std::vector<StageItem>& in, std::uint32_t first, std::uint32_t end,
                               double inScroll, const StageItem& item, double itemScroll) {
            for (std::uint32_t i = first; i < end; ++i)
                if (sameItem(in[i], inScroll, item, itemScroll, ratio_))
                    return true;
            return false;
        };
        for (std::uint32_t i = group.first; i < group.end; ++i)
            if (!holds(strip.items, kept.first, kept.end, strip.scroll, items[i], scroll))
                place(items[i], scroll);
        for (std::uint32_t i = kept.first; i < kept.end; ++i)
            if (!holds(items, group.first, group.end, scroll, strip.items[i], strip.scroll))
                place(strip.items[i], strip.scroll);
        return true;
    }
    return false;
}

void FallingStageTiles::paint(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts,
                              const StageMotion& motion, const StageListAt& listAt) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    prepare(list, texts, motion, ratio, listAt);
    draw(painter, list, texts);
}

void FallingStageTiles::prepare(const StageDisplayList& list, const StageTextTable& texts,
                                const StageMotion& motion, qreal ratio, const StageListAt& listAt) {
    repainted_ = 0;
    pending_.clear();
    for (Strip& strip : strips_)
        if (strip.stale) {
            strip.valid = false;
            strip.stale = false;
            renewed_[renewedNext_++ % renewed_.size()] = strip.index;
        }
    const double scroll = ratio * motion.pointsPerSecond * motion.seconds;
    direct_ = !listAt || !(motion.pointsPerSecond > 0) || !std::isfinite(scroll) || std::abs(scroll) > 1e15 ||
              list.items.size() < FallingStagePainter::notesStart(list) + 1 || list.height * ratio < 4;
    if (direct_) {
        moved_ = shift(motion, ratio);
        return;
    }
    const Inputs inputs{list.width,      list.height,       ratio, motion.pointsPerSecond,
                        list.monochrome, texts.generation()};
    if (!(inputs == inputs_)) {
        clear();
        inputs_ = inputs;
        ratio_ = ratio;
        stageRows_ = static_cast<int>(std::ceil(list.height * ratio));
        stageColumns_ = static_cast<int>(std::ceil(list.width * ratio));
        // Strips half the stage high leave the other half to paint each strip's notes whole.
        stripRows_ = std::max(1, stageRows_ / 2);
        const int spare = stageRows_ - stripRows_;
        aboveStrip_ = std::min(spare - std::min(spare, static_cast<int>(std::ceil(3 * ratio))),
                               spare / 2 + static_cast<int>(std::ceil(12 * ratio)));
    }

    const auto whole = static_cast<std::int64_t>(std::llround(scroll));
    lastWhole_ = whole_;
    whole_ = whole;
    moved_ = static_cast<double>(whole) - scroll;
    const std::int64_t viewTop = -whole;
    const std::int64_t viewBottom = viewTop + stageRows_;
    const std::int64_t first = floorDiv(viewTop, stripRows_);
    const std::int64_t last = floorDiv(viewBottom - 1, stripRows_);
    for (std::int64_t index = first; index <= last; ++index) {
        Strip* strip = find(index);
        if (!strip)
            strip = &begin(index, first - 1, last, list, texts, listAt);
        if (strip->rowsDone < strip->image.height())
            pending_.push_back({strip, strip->image.height()});
    }
    // The strip the notes fall in from, ahead of need.
    {
        Strip* next = find(first - 1);
        if (!next)
            next = &begin(first - 1, first - 1, last, list, texts, listAt);
        const int rows = next->image.height();
        // A strip comes into view whole after (its rows ÷ the rows a frame moves) frames:
        // painting twice those rows a frame has it ready halfway.
        const auto movedRows = static_cast<int>(std::min<std::int64_t>(std::abs(whole - lastWhole_), rows));
        const int band = std::max((rows + aheadBands - 1) / aheadBands, 2 * movedRows);
        if (next->rowsDone < rows)
            pending_.push_back({next, std::min(rows, next->rowsDone + band)});
    }

    // Where the strips differ from the list: notes kept in no strip or changed since, and
    // notes a strip holds that the list has not (any more).
    for (std::int64_t index = first; index <= last; ++index)
        for (Group& group : find(index)->groups) {
            group.used = false;
            group.mended = false;
        }
    current_.clear();
    dirty_.clear();
    const auto onStage = [&](const Group& group) {
        const std::int64_t top = std::clamp<std::int64_t>(group.top + whole, -1, stageRows_ + 1);
        const std::int64_t bottom = std::clamp<std::int64_t>(group.bottom + whole, -1, stageRows_ + 1);
        return QRect(group.left, static_cast<int>(top), group.right - group.left,
                     static_cast<int>(bottom - top));
    };
    forEachGroup(list, [&](std::size_t from, std::size_t end) {
        const Group group = measure(list.items, from, end, scroll, texts);
        current_.push_back(group);
        const std::int64_t top = std::max(group.top, viewTop);
        const std::int64_t bottom = std::min(group.bottom, viewBottom);
        if (top >= bottom)
            return;
        bool same = true;
        for (std::int64_t index = floorDiv(top, stripRows_);
             same && index <= floorDiv(bottom - 1, stripRows_); ++index) {
            Strip& strip = *find(index);
            same = matches(strip, group, list.items, scroll) || mend(strip, group, list.items, scroll, texts);
        }
        if (!same)
            dirty_.push_back(onStage(group));
    });
    // A strip whose notes in mid-stage no longer match is out of date (the inputs changed):
    // it is painted again rather than mended frame after frame.
    const auto clearOfEdges = static_cast<std::int64_t>(std::ceil(2 * heldLabelReach * ratio));
    for (std::int64_t index = first; index <= last; ++index) {
        Strip& strip = *find(index);
        int outOfDate = 0;
        for (const Group& group : strip.groups) {
            if ((!group.used || group.mended) && group.top > viewTop + clearOfEdges &&
                group.bottom < viewBottom - clearOfEdges)
                ++outOfDate;
        }
        // Painted again once; notes that differ whatever the moment (labels given up to
        // neighbours along the whole stage) are then mended frame by frame.
        strip.stale = outOfDate > staleGroups &&
                      std::find(renewed_.begin(), renewed_.end(), strip.index) == renewed_.end();
    }
    for (std::int64_t index = first; index <= last; ++index)
        for (const Group& group : find(index)->groups)
            if (!group.used && group.bottom > viewTop && group.top < viewBottom)
                dirty_.push_back(onStage(group));

    mergeDirty();
    first_ = first;
    last_ = last;
}

void FallingStageTiles::draw(QPainter& painter, const StageDisplayList& list, const StageTextTable& texts) {
    const qreal ratio = ratio_;
    if (direct_) {
        painter_.paint(painter, list, texts, moved_);
        return;
    }
    for (const Pending& band : pending_)
        paintRows(*band.strip, band.strip->rowsDone, band.to, list, texts);
    const std::int64_t whole = whole_;
    for (std::int64_t index = first_; index <= last_; ++index) {
        const Strip& strip = *find(index);
        const std::int64_t stripTop = index * stripRows_ + whole;
        const auto from = static_cast<int>(std::max<std::int64_t>(stripTop, 0));
        const auto to = static_cast<int>(std::min<std::int64_t>(stripTop + stripRows_, stageRows_));
        if (from < to)
            painter.drawImage(
                QRectF(0, from / ratio, stageColumns_ / ratio, (to - from) / ratio), strip.image,
                QRectF(0, static_cast<double>(from - stripTop + seam), stageColumns_, to - from));
    }
    for (const QRect& area : dirty_) {
        repainted_ += static_cast<std::int64_t>(area.width()) * area.height();
        for (int top = area.top(); top <= area.bottom(); top += bandRows) {
            const QRect band(area.x(), top, area.width(), std::min(bandRows, area.bottom() + 1 - top));
            const QRectF logical(band.x() / ratio, band.y() / ratio, band.width() / ratio,
                                 band.height() / ratio);
            painter.save();
            painter_.begin(painter);
            painter.setClipRect(logical, Qt::IntersectClip);
            painter_.paintUnderlay(painter, list, texts, logical);
            for (const Group& group : current_) {
                if (group.bottom + whole <= band.top() || group.top + whole > band.bottom() ||
                    group.right <= band.left() || group.left > band.right())
                    continue;
                for (std::uint32_t i = group.first; i < group.end; ++i)
                    painter_.paintMoved(painter, list.items[i], moved_, list.monochrome, texts);
            }
            painter.restore();
        }
    }
    painter.save();
    painter_.begin(painter);
    painter_.paintItem(painter, list.items.back(), list.monochrome, texts);
    painter.restore();
}

} // namespace tonemoor
