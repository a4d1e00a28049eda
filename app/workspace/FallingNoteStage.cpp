/*
 * Turns notes, live feedback and falling blocks into a flat list of drawing items, and paints
 * nothing itself. The note table holds, under each note's ID, what a block must look up: hand,
 * label, finger and live state, with texts kept as indices into a text table. setNotes() fills it
 * and must come before setFeedback(), since new notes drop the old states; name() rebuilds the
 * texts. render() scales the fractions of blocks, guides and keys to the given size and appends
 * items from the background forward.
 */
#include "app/workspace/FallingNoteStage.h"

#include "core/base/NumberText.h"
#include "core/engine/a50/A50KeyboardLayout.h"

#include <algorithm>

namespace tonemoor {

namespace {

// The marks take the first four places of every named table.
constexpr int matchedMark = 0;
constexpr int warningMark = 1;
constexpr int heldMark = 2;
constexpr int missedMark = 3;

struct Outline {
    StageInk ink;
    double opacity;
    double width;
    int mark; // -1: none
};

// A block without feedback looks the same as an upcoming one: thin, faint and without a mark.
Outline outlineFor(const std::optional<LiveTargetState>& state) {
    if (!state)
        return {StageInk::slate, 0.6, 0.7, -1};
    switch (*state) {
    case LiveTargetState::upcoming:
        return {StageInk::slate, 0.6, 0.7, -1};
    case LiveTargetState::matched:
    case LiveTargetState::released:
        return {StageInk::green, 1, 2.5, matchedMark};
    case LiveTargetState::early:
    case LiveTargetState::late:
    case LiveTargetState::shortHold:
    case LiveTargetState::longHold:
        return {StageInk::warning, 1, 2.5, warningMark};
    case LiveTargetState::held:
        return {StageInk::slate, 1, 2.5, heldMark};
    case LiveTargetState::missed:
        return {StageInk::red, 1, 2.5, missedMark};
    }
    // Reached only by a value that no case names; it is drawn as upcoming.
    return {StageInk::slate, 0.6, 0.7, -1};
}

StageInk handInk(const std::optional<NoteHand>& hand) {
    if (!hand)
        return StageInk::unknownHand;
    return *hand == NoteHand::right ? StageInk::rightHand : StageInk::leftHand;
}

StageItem filled(StageItem::Kind kind, const QRectF& rect, StageInk ink, double opacity = 1) {
    StageItem item;
    item.kind = kind;
    item.rect = rect;
    item.ink = ink;
    item.opacity = opacity;
    return item;
}

// A line's colour goes into `stroke`, not into `ink` as for shapes and texts.
StageItem stroked(const QLineF& line, StageInk ink, double opacity, double width) {
    StageItem item;
    item.kind = StageItem::Kind::line;
    item.line = line;
    item.stroke = ink;
    item.strokeOpacity = opacity;
    item.strokeWidth = width;
    return item;
}

// `text` is an index into the text table, or one of the mark constants.
StageItem centredText(int text, const QPointF& centre, StageFont font, StageInk ink, double opacity = 1) {
    StageItem item;
    item.kind = StageItem::Kind::text;
    item.text = text;
    item.centre = centre;
    item.font = font;
    item.ink = ink;
    item.opacity = opacity;
    return item;
}

} // namespace

// Texts --------------------------------------------------------------------------------------

int StageTextTable::intern(std::string_view text) {
    // Equal texts share one index; a new text gets the next place, so the first after a clear()
    // gets 0.
    if (const auto found = indices_.find(text); found != indices_.end())
        return found->second;
    const int index = static_cast<int>(texts_.size());
    texts_.emplace_back(text);
    indices_.emplace(texts_.back(), index);
    return index;
}

void StageTextTable::clear() {
    texts_.clear();
    indices_.clear();
    // After a clear an old index can stand for another text; the raised generation tells the two
    // apart.
    ++generation_;
}

// Notes --------------------------------------------------------------------------------------

StageNoteTable::StageNoteTable() {
    // Names the empty table, so the marks and pitch labels exist before any notes arrive.
    name(spelling_, showOctaves_);
}

// Finds the entry of an ID or appends a blank one. entries_, spellings_ and fingers_ grow
// together, so one index serves all three. The returned reference holds only until a later call
// appends, which can move the entries.
StageNoteTable::Entry& StageNoteTable::entry(std::string_view id) {
    if (const auto found = indices_.find(id); found != indices_.end())
        return entries_[found->second];
    indices_.emplace(std::string(id), entries_.size());
    spellings_.emplace_back();
    fingers_.emplace_back();
    return entries_.emplace_back();
}

void StageNoteTable::setNotes(std::span<const TrackNote* const> notes) {
    indices_.clear();
    entries_.clear();
    spellings_.clear();
    fingers_.clear();
    // These are indices into the entries just dropped, so they must go too.
    live_.clear();
    for (const TrackNote* note : notes) {
        Entry& target = entry(note->id);
        if (target.written)
            continue; // the first note of an ID wins
        // The entries lie in one block of memory, so the distance from the first is the index,
        // also for the parallel lists.
        const auto index = static_cast<std::size_t>(&target - entries_.data());
        target.written = true;
        target.pitch = note->pitch;
        target.hand = note->hand;
        spellings_[index] = note->spelling;
        fingers_[index] = note->finger;
    }
    // Comes last because the labels are made from the pitches, spellings and fingers copied above.
    name(spelling_, showOctaves_);
}

void StageNoteTable::setNotes(const std::vector<TrackNote>& notes) {
    std::vector<const TrackNote*> pointers;
    pointers.reserve(notes.size());
    for (const TrackNote& note : notes)
        pointers.push_back(&note);
    setNotes(pointers);
}

// Resets only the entries that have a state, so the cost follows the number of targets and not of
// notes. Entries that feedback itself added stay, without a state.
void StageNoteTable::clearLive() {
    for (const std::size_t index : live_)
        entries_[index].live.reset();
    live_.clear();
}

void StageNoteTable::setFeedback(const std::optional<LiveFeedbackSnapshot>& snapshot) {
    clearLive();
    if (!snapshot)
        return;
    for (const LiveTargetFeedback& target : snapshot->targets) {
        // A target without a note gets an entry that is not `written`: its block shows the state,
        // but no hand or finger.
        Entry& found = entry(target.targetID);
        // The first target of an ID wins, as the first note does.
        if (found.live)
            continue;
        found.live = target.state;
        live_.push_back(static_cast<std::size_t>(&found - entries_.data()));
    }
}

void StageNoteTable::setFeedback(const std::map<std::string, LiveTargetState>& feedbackByID) {
    clearLive();
    // A map holds each ID once, so no check for a second state is needed.
    for (const auto& [id, state] : feedbackByID) {
        Entry& found = entry(id);
        found.live = state;
        live_.push_back(static_cast<std::size_t>(&found - entries_.data()));
    }
}

void StageNoteTable::name(NoteSpellingPreference spelling, bool showOctaves) {
    spelling_ = spelling;
    showOctaves_ = showOctaves;
    texts_.clear();
    // The order of these four matters: straight after clear() they get indices 0 to 3, which the
    // mark constants rely on.
    texts_.intern("\u2713"); // ✓
    texts_.intern("!");
    texts_.intern("\u2194"); // ↔
    texts_.intern("\u00D7"); // ×
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& target = entries_[i];
        // -1 stands for no text, here for an entry known only from feedback.
        target.label = target.written ? texts_.intern(NoteDisplayFormatter::pitchName(
                                            target.pitch, spelling, spellings_[i], showOctaves))
                                      : -1;
        target.finger = target.written && fingers_[i] ? texts_.intern(integerText(*fingers_[i])) : -1;
    }
    for (std::size_t pitch = 0; pitch < pitchLabels_.size(); ++pitch)
        pitchLabels_[pitch] = texts_.intern(NoteDisplayFormatter::pitchName(
            static_cast<std::int64_t>(pitch), spelling, std::nullopt, showOctaves));
    // These labels are indices into the table cleared above, so they are made again when next
    // asked for.
    otherPitchLabels_.clear();
}

// Null for an unknown ID. The pointer is good only until entries are added or the notes are
// replaced.
const StageNoteTable::Entry* StageNoteTable::find(std::string_view id) const {
    const auto found = indices_.find(id);
    return found == indices_.end() ? nullptr : &entries_[found->second];
}

// Though const, this can add a text: the first request for a pitch outside the prepared range
// interns its name and remembers it, so the text table can grow during render().
int StageNoteTable::pitchLabel(std::int64_t pitch) const {
    if (pitch >= 0 && pitch < static_cast<std::int64_t>(pitchLabels_.size()))
        return pitchLabels_[static_cast<std::size_t>(pitch)];
    if (const auto found = otherPitchLabels_.find(pitch); found != otherPitchLabels_.end())
        return found->second;
    const int label =
        texts_.intern(NoteDisplayFormatter::pitchName(pitch, spelling_, std::nullopt, showOctaves_));
    otherPitchLabels_.emplace(pitch, label);
    return label;
}

// Frame --------------------------------------------------------------------------------------

void StageDisplayList::clear() {
    items.clear();
    pills.clear();
    guideCount = 0;
}

void FallingNoteStage::render(double width, double height, StageDisplayList& into) const {
    into.clear();
    into.width = width;
    into.height = height;
    into.monochrome = monochrome;
    const double W = width;
    const double H = height;

    into.items.push_back(filled(StageItem::Kind::fill, QRectF(0, 0, W, H), StageInk::stageFill));

    // The guides' items follow the background directly, so they are items 1 to guideCount.
    into.guideCount = guides.size();
    for (const FallingBeatGuide& guide : guides) {
        const QLineF line(0, H * guide.y, W, H * guide.y);
        into.items.push_back(guide.isBar ? stroked(line, StageInk::slate, 0.3, 1.5)
                                         : stroked(line, StageInk::slate, 0.12, 0.75));
    }

    for (const A50KeyPlacement& placement : A50KeyboardLayout::placements()) {
        // The line runs through the middle of the key, not along its edge.
        const double x = W * (placement.x + placement.width / 2);
        into.items.push_back(stroked(QLineF(x, 0, x, H), StageInk::slate, placement.isBlack ? 0.05 : 0.1, 1));
    }

    const auto& placements = A50KeyboardLayout::placements();
    for (const Block& block : blocks) {
        // A block whose key is not on the keyboard is left out.
        if (block.physicalKeyIndex < 0 || block.physicalKeyIndex >= static_cast<int>(placements.size()))
            continue;
        if (block.top >= 1)
            continue;
        // Cuts the block to the stage, where 0 is the top and 1 the bottom: one from -0.2 to 0.3
        // is drawn from 0 to 0.3, 120 high on a stage of 400. A block still wholly above ends with
        // top not less than bottom and is skipped, as is one with NaN.
        const double top = block.top < 0 ? 0.0 : block.top;
        const double bottom = block.bottom >= 1 ? 1.0 : block.bottom;
        if (!(top < bottom))
            continue;
        const A50KeyPlacement& placement = placements[static_cast<std::size_t>(block.physicalKeyIndex)];
        // Leaves 2 free on each side, so a key 40 wide gets a block 36 wide. The minimums keep a
        // very short note visible.
        const QRectF rect(W * placement.x + 2, H * top, std::max(W * placement.width - 4, 2.0),
                          std::max(H * (bottom - top), 3.0));

        const StageNoteTable::Entry* entry = notes ? notes->find(block.noteID) : nullptr;
        const bool written = entry && entry->written;
        const StageInk fill = handInk(written ? entry->hand : std::nullopt);
        const Outline outline = outlineFor(entry ? entry->live : std::nullopt);

        StageItem shape = filled(StageItem::Kind::block, rect, fill);
        shape.stroke = outline.ink;
        shape.strokeOpacity = outline.opacity;
        shape.strokeWidth = outline.width;
        into.items.push_back(shape);
        if (outline.mark >= 0 && rect.height() >= 23 && rect.width() >= 25)
            into.items.push_back(centredText(outline.mark, QPointF(rect.right() - 8, rect.bottom() - 9),
                                             StageFont::mark, StageInk::black));

        if (showNames && notes) {
            // An unwritten entry has no label, so its block takes the plain name of its pitch,
            // without a note's own spelling.
            const int label = written ? entry->label : notes->pitchLabel(block.pitch);
            const StageInk labelInk = monochrome ? StageInk::black : StageInk::white;
            // A block with room takes its name inside; a smaller one gets it in a pill above.
            if (rect.height() >= 24 && rect.width() >= 30) {
                into.items.push_back(centredText(label, rect.center(), StageFont::label, labelInk));
            } else {
                // The pill's middle lies 11 above the block but never higher than 12: for a block
                // starting at 5 it is 12, so the pill reaches from 3 to 21 and stays on the stage.
                const double y = std::max(rect.top() - 11, 12.0);
                // Between 30 and 38 wide: a block 20 wide gets 30, a flat one 50 wide gets 38.
                const double pillWidth = std::min(std::max(rect.width(), 30.0), 38.0);
                const QRectF pill(rect.center().x() - pillWidth / 2, y - 9, pillWidth, 18);
                const bool overlaps =
                    std::any_of(into.pills.begin(), into.pills.end(),
                                [&](const QRectF& placed) { return placed.intersects(pill); });
                if (overlaps)
                    continue; // the earlier pill wins; this block keeps no label and no badge
                into.pills.push_back(pill);
                into.items.push_back(filled(StageItem::Kind::pill, pill, fill));
                into.items.push_back(centredText(label, pill.center(), StageFont::label, labelInk));
            }
        }

        // The badge sits in the upper right corner and the mark in the lower right; at 60 high
        // they stay apart.
        if (written && entry->finger >= 0 && rect.height() >= 60 && rect.width() >= 36) {
            const QRectF circle(rect.right() - 17, rect.top() + 3, 14, 14);
            into.items.push_back(filled(StageItem::Kind::badge, circle, StageInk::black, 0.8));
            into.items.push_back(
                centredText(entry->finger, circle.center(), StageFont::badge, StageInk::white));
        }
    }

    // Appended last. Being 2 wide around H - 1, it fills the stage's bottom 2 units.
    into.items.push_back(
        stroked(QLineF(0, H - 1, W, H - 1), countingIn ? StageInk::warning : StageInk::slate, 1, 2));
}

} // namespace tonemoor
