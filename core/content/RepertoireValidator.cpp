/*
 * Checks a pack's repertoire pieces against the lesson, track and assessment profile they name,
 * and collects the problems as diagnostics. validate compares the piece IDs with the expected
 * four, then runs one PieceCheck for each piece in pack order. SharedFacts works out the facts of
 * a lesson or track on first request and hands out references, so pieces sharing a track also
 * share its index, timeline and SoundingCheck findings. Within a piece, the Perform task must be
 * found first and the form checked next, because the later checks read the track facts and form
 * end that these steps set.
 */
#include "core/content/RepertoireValidator.h"

#include "core/content/NoteSpanIndex.h"
#include "core/content/PackLookup.h"
#include "core/engine/time/TempoTimeline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace tonemoor {

namespace {

// Both bounds are inclusive: a whole section ending at beat 64 or 96 passes, one ending at 63.5 or
// 96.5 is reported.
constexpr double minimumFormEnd = 64;
constexpr double maximumFormEnd = 96;
constexpr std::size_t fewestTaughtSections = 4;
constexpr double shortestPerformanceSeconds = 60;
constexpr double longestPerformanceSeconds = 120;
constexpr std::size_t mostNotesInOneHand = 3;
// Inclusive, in pitch units: one hand holding 60 and 72 passes, 60 and 73 is reported. Unsigned to
// match what pitchSpan returns.
constexpr std::uint64_t widestHandSpan = 12;
constexpr double largestUnhurriedJump = 7;
// Measured in beats, not seconds: it is compared with the gap between one group's end beat and the
// next group's start beat.
constexpr double shortestMovingTime = 0.25;

using PackLookup::FirstByID;
using PackLookup::firstByID;
using PackLookup::firstWithID;

// Ascending beats with not-a-number last, so sorting and grouping stay well defined for
// records built in code.
bool beatBefore(double a, double b) {
    // Two not-a-number beats are equivalent and each number comes before them, which gives the
    // strict weak ordering that std::map and std::stable_sort require. A plain < would make
    // not-a-number equivalent to every beat.
    return !std::isnan(a) && (std::isnan(b) || a < b);
}

double endBeat(const TrackNote& note) {
    return note.startBeat + note.durationBeats;
}

// Difference of two pitches that may lie anywhere in the 64-bit range, for highest >= lowest.
std::uint64_t pitchSpan(std::int64_t lowest, std::int64_t highest) {
    // Signed subtraction could overflow, which is undefined; unsigned subtraction wraps to the
    // true distance. For -5 and 3 the result is 8.
    return static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
}

// The findings on a track's player notes alone: what sounds together, and hand moves.
class SoundingCheck {
public:
    SoundingCheck(const std::vector<const TrackNote*>& playerNotes, std::vector<std::string>& problems)
        : playerNotes_(playerNotes), problems_(problems) {}

    void run() {
        checkSimultaneousNotes();
        checkHandTransitions(NoteHand::left);
        checkHandTransitions(NoteHand::right);
    }

private:
    void report(std::string problem) { problems_.push_back(std::move(problem)); }

    // Sweeps the boundary beats in ascending order, keeping the notes that sound at each
    // (start <= beat < end), so long tracks cost n log n rather than n squared.
    void checkSimultaneousNotes() {
        // Each distinct start or end is one sample point, since the set of sounding notes can
        // change nowhere else. A condition that lasts across several boundaries is reported at
        // each of them.
        std::vector<double> beats;
        std::vector<const TrackNote*> byStart;
        for (const TrackNote* note : playerNotes_) {
            for (const double beat : {note->startBeat, endBeat(*note)})
                if (!std::isnan(beat))
                    beats.push_back(beat);
            // False for zero or negative lengths and for not-a-number, so such notes never sound.
            // It also means that the plain < in the sort below sees only real numbers.
            if (note->startBeat < endBeat(*note))
                byStart.push_back(note);
        }
        std::sort(beats.begin(), beats.end());
        beats.erase(std::unique(beats.begin(), beats.end()), beats.end());
        std::stable_sort(byStart.begin(), byStart.end(),
                         [](const TrackNote* a, const TrackNote* b) { return a->startBeat < b->startBeat; });

        std::multimap<double, const TrackNote*> soundingByEnd;
        std::map<std::int64_t, std::size_t> pitchCounts;
        // How many pitches are held by two or more notes at once. It changes only when a pitch
        // count goes from 1 to 2 or back, so a third copy adds nothing and no scan of pitchCounts
        // is needed.
        std::size_t repeatedPitches = 0;
        // Multisets, because one hand may hold the same pitch twice; the first and last elements
        // give the hand's lowest and highest pitch.
        std::multiset<std::int64_t> handPitches[2];
        const auto handIndex = [](const TrackNote& note) { return note.hand == NoteHand::left ? 0 : 1; };
        std::size_t next = 0;
        for (const double beat : beats) {
            for (; next < byStart.size() && byStart[next]->startBeat <= beat; ++next) {
                const TrackNote& note = *byStart[next];
                soundingByEnd.emplace(endBeat(note), &note);
                if (++pitchCounts[note.pitch] == 2)
                    ++repeatedPitches;
                if (note.hand)
                    handPitches[handIndex(note)].insert(note.pitch);
            }
            // Notes ending at this beat leave before anything is judged, so notes that merely
            // touch do not overlap. If pitch 60 ends at beat 4 and another 60 starts there, its
            // count goes 1, 2, 1 and repeatedPitches is back at 0.
            while (!soundingByEnd.empty() && soundingByEnd.begin()->first <= beat) {
                const TrackNote& note = *soundingByEnd.begin()->second;
                soundingByEnd.erase(soundingByEnd.begin());
                if (pitchCounts[note.pitch]-- == 2)
                    --repeatedPitches;
                if (note.hand) {
                    auto& pitches = handPitches[handIndex(note)];
                    // Erases through an iterator to remove one copy; erasing by value would also
                    // drop another sounding note of the same pitch.
                    pitches.erase(pitches.find(note.pitch));
                }
            }
            if (repeatedPitches > 0)
                report("overlapping duplicate pitch");
            for (const auto& pitches : handPitches)
                if (pitches.size() > mostNotesInOneHand ||
                    (!pitches.empty() && pitchSpan(*pitches.begin(), *pitches.rbegin()) > widestHandSpan))
                    report("uncomfortable simultaneous hand span");
        }
    }

    // Groups one hand's notes by start beat and compares each group with the one before it. Notes
    // with no hand assigned match neither call and take no part.
    void checkHandTransitions(NoteHand hand) {
        struct Group {
            double end = 0;
            double pitchSum = 0; // a double: pitches from outside could overflow an integer sum
            std::size_t count = 0;
            double mean() const { return pitchSum / static_cast<double>(count); }
        };
        std::map<double, Group, bool (*)(double, double)> groups(beatBefore);
        for (const TrackNote* note : playerNotes_) {
            if (note->hand != hand)
                continue;
            auto [entry, created] = groups.try_emplace(note->startBeat);
            Group& group = entry->second;
            // The first note sets the end outright, because the default 0 would otherwise win over
            // an end before beat 0. Later notes can only extend it.
            if (created || endBeat(*note) > group.end)
                group.end = endBeat(*note);
            group.pitchSum += static_cast<double>(note->pitch);
            ++group.count;
        }
        for (auto later = groups.begin(); later != groups.end(); ++later) {
            if (later == groups.begin())
                continue;
            const auto earlier = std::prev(later);
            // Both conditions are needed. A chord of 60, 64 and 67 has mean 63.67; if it ends at
            // beat 4 and a single 72 starts there, the move is 8.33 with a gap of 0 and is
            // reported. Starting the 72 at beat 4.25 leaves enough time. Overlapping groups have a
            // negative gap, which also counts as too short.
            if (std::abs(later->second.mean() - earlier->second.mean()) > largestUnhurriedJump &&
                later->first - earlier->second.end < shortestMovingTime)
                report("large hand transition needs explicit moving time");
        }
    }

    const std::vector<const TrackNote*>& playerNotes_;
    std::vector<std::string>& problems_;
};

// What the checks need of a lesson.
struct LessonFacts {
    FirstByID<StepDefinition> stepByID;
    std::vector<std::string_view> noteSequenceStepIDs; // sorted, so a prefix is one search
};

// What the checks need of a track, and the findings that depend on nothing else.
struct TrackFacts {
    std::vector<const TrackNote*> playerNotes;
    std::optional<NoteSpanIndex> playerSpans;
    const TrackSection* whole = nullptr;
    std::optional<TempoTimeline> timeline;
    // The sections whose bounds are numbers: no other can equal a taught section.
    std::set<std::tuple<std::string_view, double, double>> sections;
    std::vector<std::string> soundingProblems;
};

// The records of the pack by ID, and the facts of each lesson and track worked out once
// however many pieces share them.
class SharedFacts {
public:
    // The caches are keyed by record address and the lookups return pointers to records, so the
    // pack must outlive this object and stay unchanged meanwhile.
    explicit SharedFacts(const ContentPack& pack)
        : lessons_(firstByID(pack.lessons)), tracks_(firstByID(pack.tracks)),
          profiles_(firstByID(pack.assessmentProfiles)) {}

    const LessonDefinition* lesson(std::string_view id) const { return firstWithID(lessons_, id); }
    const TrackDefinition* track(std::string_view id) const { return firstWithID(tracks_, id); }
    const AssessmentProfileDefinition* profile(std::string_view id) const {
        return firstWithID(profiles_, id);
    }

    // An unordered_map keeps references to its elements valid when it grows, so a PieceCheck may
    // hold the result while other facts are added.
    const LessonFacts& of(const LessonDefinition& lesson) {
        const auto [entry, added] = lessonFacts_.try_emplace(&lesson);
        LessonFacts& facts = entry->second;
        if (added) {
            facts.stepByID = firstByID(lesson.steps);
            for (const auto& step : lesson.steps)
                if (step.type == StepType::noteSequence)
                    facts.noteSequenceStepIDs.push_back(step.id);
            std::sort(facts.noteSequenceStepIDs.begin(), facts.noteSequenceStepIDs.end());
        }
        return facts;
    }

    const TrackFacts& of(const TrackDefinition& track) {
        const auto [entry, added] = trackFacts_.try_emplace(&track);
        TrackFacts& facts = entry->second;
        if (!added)
            return facts;
        facts.playerNotes = track.playerNotes();
        facts.playerSpans.emplace(facts.playerNotes);
        facts.whole = firstWithID(track.sections, "whole");
        facts.timeline = TempoTimeline::make(track);
        // Not-a-number must stay out of the set, as it would break the ordering of the tuples.
        for (const auto& section : track.sections)
            if (!std::isnan(section.startBeat) && !std::isnan(section.endBeat))
                facts.sections.emplace(section.id, section.startBeat, section.endBeat);
        // The findings are stored without a piece ID; each piece that uses the track reports them
        // again under its own.
        SoundingCheck(facts.playerNotes, facts.soundingProblems).run();
        return facts;
    }

private:
    FirstByID<LessonDefinition> lessons_;
    FirstByID<TrackDefinition> tracks_;
    FirstByID<AssessmentProfileDefinition> profiles_;
    std::unordered_map<const LessonDefinition*, LessonFacts> lessonFacts_;
    std::unordered_map<const TrackDefinition*, TrackFacts> trackFacts_;
};

class PieceCheck {
public:
    PieceCheck(SharedFacts& shared, const RepertoirePieceDefinition& piece,
               std::vector<ContentDiagnostic>& out)
        : shared_(shared), piece_(piece), out_(out) {}

    void run() {
        // Without the task there is no dependable track to measure, so this one finding replaces
        // all the others for the piece.
        if (!findPerformTask()) {
            report("piece needs its complete, release-sensitive Perform task");
            return;
        }
        trackFacts_ = &shared_.of(*track_);
        checkForm();
        checkDuration();
        checkGuide();
        checkTaughtSections();
        checkControlWindows();
        if (!track_->panelActions.empty())
            report("measured repertoire must leave panel operations outside timed notes");
        for (const auto& problem : trackFacts_->soundingProblems)
            report(problem);
    }

private:
    void report(std::string problem) { out_.push_back({"repertoire", piece_.id, std::move(problem)}); }

    // Follows piece to lesson to step to profile, and fails at the first missing link. The step
    // must play the same track as the piece names, or the checks would measure something other
    // than what is performed.
    bool findPerformTask() {
        const LessonDefinition* lesson = shared_.lesson(piece_.lessonID);
        lessonFacts_ = lesson ? &shared_.of(*lesson) : nullptr;
        const StepDefinition* step = lesson ? firstWithID(lessonFacts_->stepByID, piece_.stepID) : nullptr;
        if (!step || step->trackID != piece_.trackID)
            return false;
        track_ = shared_.track(piece_.trackID);
        if (!track_ || !step->assessmentProfileID)
            return false;
        const auto* profile = shared_.profile(*step->assessmentProfileID);
        return profile && profile->mode == AssessmentMode::perform && profile->releaseToleranceBeats &&
               profile->requiredNoteIDs && !profile->requiredNoteIDs->empty();
    }

    void checkForm() {
        const auto* whole = trackFacts_->whole;
        // With no whole section the form end is 0, so the remaining checks still have a defined
        // value to work with.
        formEnd_ = whole ? whole->endBeat : 0;
        // The range is written as a negated "inside" test so that a not-a-number end is reported
        // too.
        if (!whole || !(formEnd_ >= minimumFormEnd && formEnd_ <= maximumFormEnd) ||
            piece_.sections.size() < fewestTaughtSections)
            report("piece needs a complete developed form and taught sections");
    }

    void checkDuration() {
        const auto& timeline = trackFacts_->timeline;
        const auto seconds = timeline ? timeline->seconds(formEnd_) : std::nullopt;
        if (!seconds || *seconds < shortestPerformanceSeconds || *seconds > longestPerformanceSeconds)
            report("performance duration must be 60–120 seconds");
    }

    void checkGuide() {
        for (const auto* text : {&piece_.story, &piece_.setup, &piece_.transition, &piece_.ending,
                                 &piece_.variation, &piece_.panelPolicy, &piece_.attribution})
            if (text->empty()) {
                report("incomplete performance guide");
                return;
            }
    }

    void checkTaughtSections() {
        // Sorts a copy, so the order in which the pack lists the sections does not matter and the
        // piece stays untouched.
        auto sections = piece_.sections;
        std::stable_sort(sections.begin(), sections.end(),
                         [](const auto& a, const auto& b) { return beatBefore(a.startBeat, b.startBeat); });
        double previousEnd = 0;
        for (const auto& section : sections) {
            const bool matchesTrack =
                !std::isnan(section.startBeat) && !std::isnan(section.endBeat) &&
                trackFacts_->sections.contains({section.id, section.startBeat, section.endBeat});
            // The first section must start at beat 0 and each later one exactly where the last
            // ended: after 0–16 and 16–32, a section starting at 40 is reported. ID and bounds
            // must also equal those of a track section exactly.
            if (section.startBeat != previousEnd || !(section.endBeat > section.startBeat) || !matchesTrack)
                report("taught sections must cover the whole form without a gap");
            // The closing underscore keeps section "a" from being satisfied by a step prepared for
            // "ab". IDs sharing a prefix are adjacent when sorted and none comes before the prefix
            // itself, so testing the one lower_bound finds is enough.
            const std::string prefix = piece_.lessonID + "_" + section.id + "_";
            const auto& prepared = lessonFacts_->noteSequenceStepIDs;
            const auto first = std::lower_bound(prepared.begin(), prepared.end(), prefix);
            if (first == prepared.end() || !first->starts_with(prefix))
                report("section lacks a real preparation");
            previousEnd = section.endBeat;
        }
        // back() is undefined on an empty vector, so a piece without sections is judged by the
        // form end alone.
        const bool reachesEnding = sections.empty() ? formEnd_ == 0 : sections.back().endBeat == formEnd_;
        if (!reachesEnding)
            report("sections do not reach the ending");
    }

    void checkControlWindows() {
        for (const auto& window : piece_.controlWindows) {
            const bool outOfRange =
                window.startBeat < 0 || window.endBeat > formEnd_ || !(window.endBeat > window.startBeat);
            // The end is passed before the start. Both are doubles, so swapping them would still
            // compile.
            const bool holdsNote = trackFacts_->playerSpans->anySpans(window.endBeat, window.startBeat);
            if (outOfRange || holdsNote)
                report("declared rest/control window contains assigned notes");
        }
    }

    SharedFacts& shared_;
    const RepertoirePieceDefinition& piece_;
    std::vector<ContentDiagnostic>& out_;
    const LessonFacts* lessonFacts_ = nullptr;
    const TrackDefinition* track_ = nullptr;
    const TrackFacts* trackFacts_ = nullptr;
    double formEnd_ = 0;
};

} // namespace

const std::set<std::string>& RepertoireValidator::expectedPieceIDs() {
    static const std::set<std::string> ids{"window_light", "pulse_glass", "cloud_room", "loop_window"};
    return ids;
}

std::vector<ContentDiagnostic> RepertoireValidator::validate(const ContentPack& pack) {
    std::vector<ContentDiagnostic> found;
    // A missing list gives no findings, whereas an empty list goes on and fails the count below.
    if (!pack.pieces)
        return found;
    const auto& pieces = *pack.pieces;
    std::set<std::string> ids;
    for (const auto& piece : pieces)
        ids.insert(piece.id);
    // Both tests are needed: five pieces with window_light listed twice still give the expected
    // set of IDs, and only the count shows the repeat.
    if (pieces.size() != 4 || ids != expectedPieceIDs())
        found.push_back(
            {"repertoire", "pieces", "complete original repertoire needs all four distinct pieces"});
    SharedFacts shared(pack);
    for (const auto& piece : pieces)
        PieceCheck(shared, piece, found).run();
    return found;
}

} // namespace tonemoor
