/*
 * Checks the timing, notes, panel actions, sections and audio cues of a pack's tracks, and the
 * limits and note anchors of its assessment profiles. Both entry points walk the pack and report
 * into the Run, and a finding seldom stops the checks that follow it. The Run's working sets must
 * be built first, because audio cues are resolved through them. Profiles share one AnchorIndex,
 * built when the first of them needs it, which remembers the steps, tracks and player notes
 * already gathered.
 */
#include "core/base/NumberText.h"
#include "core/base/Text.h"
#include "core/content/AssetPath.h"
#include "core/content/ContentValidatorGroups.h"
#include "core/content/NoteSpanIndex.h"
#include "core/engine/a50/A50ControlGuide.h"
#include "core/engine/notation/NoteDisplayFormatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace tonemoor::ContentValidator {

namespace {

// The finiteness test is there for infinity, which would pass the comparison alone.
bool isNonNegative(double value) {
    return std::isfinite(value) && value >= 0;
}

bool isPositive(double value) {
    return std::isfinite(value) && value > 0;
}

// The value may differ in type from the entries, as when a std::string is compared with string
// views.
template <class Value> bool contains(const auto& table, const Value& value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

constexpr std::array<std::int64_t, 5> allowedDenominators{1, 2, 4, 8, 16};
// Only these controls are held to the clear rest rule in checkPanelActions.
constexpr std::array<std::string_view, 5> globalPitchChangeControls{
    "octave_up", "octave_down", "transpose_plus", "transpose_minus", "transpose_default"};
// In lower case, because a cue's extension is lowercased before it is compared.
constexpr std::array<std::string_view, 6> audioFileExtensions{"wav", "aif", "aiff", "caf", "mp3", "m4a"};

// checkMeterMap also relies on this before it divides by the denominator, which the table keeps
// from being zero.
bool isValidMeter(const MeterChange& change) {
    return change.numerator >= 1 && change.numerator <= 32 &&
           contains(allowedDenominators, change.denominator);
}

void checkTempoMap(Run& run, const std::vector<TempoChange>& map, const std::string& trackID) {
    // The empty test must come first, since front() needs an entry. Either failure ends the check
    // with this one finding.
    if (map.empty() || map.front().startBeat != 0) {
        run.report(trackID, "tempo map must start at beat 0");
        return;
    }
    for (std::size_t i = 0; i < map.size(); ++i) {
        const auto& change = map[i];
        if (!isNonNegative(change.startBeat) || !std::isfinite(change.bpm) || change.bpm < 11 ||
            change.bpm > 280)
            run.report(trackID, "invalid tempo map entry at index " + std::to_string(i));
        // Written as a negated greater-than so that NaN fails too; beats 0, 4, 4 report the third
        // entry.
        if (i > 0 && !(change.startBeat > map[i - 1].startBeat))
            run.report(trackID, "tempo map beats must increase strictly");
    }
}

void checkMeterMap(Run& run, const std::vector<MeterChange>& map, const std::string& trackID) {
    if (map.empty() || map.front().startBeat != 0) {
        run.report(trackID, "meter map must start at beat 0");
        return;
    }
    for (std::size_t i = 0; i < map.size(); ++i) {
        const auto& change = map[i];
        if (!isNonNegative(change.startBeat) || !isValidMeter(change))
            run.report(trackID, "invalid meter map entry at index " + std::to_string(i));
        if (i == 0)
            continue;
        const auto& previous = map[i - 1];
        if (!(change.startBeat > previous.startBeat))
            run.report(trackID, "meter map beats must increase strictly");
        // The bar length comes from the previous meter, so without a valid one, or with a beat
        // that is not finite, there is nothing to measure against.
        if (!std::isfinite(change.startBeat) || !std::isfinite(previous.startBeat) || !isValidMeter(previous))
            continue;
        // Beats are quarter notes: a 6/8 bar lasts 6 * 4 / 8 = 3 beats.
        const double barLength =
            static_cast<double>(previous.numerator) * 4 / static_cast<double>(previous.denominator);
        const double bars = (change.startBeat - previous.startBeat) / barLength;
        const double wholeBars = std::round(bars);
        // After 3/4 at beat 0, a change at beat 9 is 3 bars on and passes, while beat 10 gives
        // 3.33 bars and is reported. The small tolerance absorbs rounding in the division, and the
        // test for less than one bar catches equal or falling beats, which could otherwise come
        // out as a whole number.
        if (wholeBars < 1 || std::abs(bars - wholeBars) > 0.00000001)
            run.report(trackID,
                       "meter change at beat " + doubleDescription(change.startBeat) + " must start a bar");
    }
}

void checkPanelActions(Run& run, const TrackDefinition& track) {
    // Built for the first global pitch change: a track may hold many of them and many notes.
    std::optional<NoteSpanIndex> playerSpans;
    run.requireCapability(Gate::panelActions, track.id);
    run.checkUniqueIDs(idsOf(track.panelActions), "panel action in " + track.id);
    // Below every valid beat, so the first timed action cannot fail the order test.
    double previousBeat = -1;
    for (const auto& action : track.panelActions) {
        if (!A50ControlGuide::guide(action.controlID))
            run.report(action.id, "unknown A50 control ID " + action.controlID);
        // Blank text counts as empty, but the length is taken untrimmed, in graphemes, so a
        // character built from several code points counts once.
        if (Text::trimmed(action.targetValue).empty() || Text::graphemeCount(action.targetValue) > 80 ||
            (action.prerequisiteValue && Text::graphemeCount(*action.prerequisiteValue) > 80))
            run.report(action.id, "panel action needs a short target value");
        if (!isNonNegative(action.leadBeats) || action.leadBeats > 16)
            run.report(action.id, "panel action lead time must be 0–16 beats");
        // An action without a beat skips the order and rest checks and leaves previousBeat as it
        // was.
        if (!action.beat)
            continue;
        const double beat = *action.beat;
        // Equal beats are allowed, so several actions may share one moment.
        if (!isNonNegative(beat) || beat < previousBeat)
            run.report(action.id, "panel action beats must be non-negative and ordered");
        if (contains(globalPitchChangeControls, action.controlID)) {
            if (!playerSpans)
                playerSpans.emplace(track.playerNotes());
            // A player note sounding at some moment from beat - leadBeats to beat.
            if (playerSpans->anySpans(beat + 0.000001, beat - action.leadBeats - 0.000001))
                run.report(action.id, "global pitch change needs a clear rest for its lead time");
        }
        // Set even after an order finding, so beats 4, 2, 3 report only the second action.
        previousBeat = beat;
    }
}

void checkNotes(Run& run, const TrackDefinition& track) {
    run.checkUniqueIDs(idsOf(track.notes), "note in " + track.id);
    for (const auto& note : track.notes) {
        if (note.pitch < 0 || note.pitch > 127 || !isNonNegative(note.startBeat) ||
            !isPositive(note.durationBeats))
            run.report(note.id, "invalid pitch or beat timing");
        if (!note.isPlayer() && note.part != "backing")
            run.report(note.id, "note part must be player or backing");
        if (note.targetVelocity && (*note.targetVelocity < 1 || *note.targetVelocity > 127))
            run.report(note.id, "target velocity must be 1–127");
        if (note.finger && (*note.finger < 1 || *note.finger > 5))
            run.report(note.id, "finger must be 1–5");
        // The double remainder keeps the pitch class within 0–11 even for a negative pitch, which
        // was reported above but still gets here: -1 gives 11, and 61 gives 1.
        if (note.spelling &&
            !NoteDisplayFormatter::validatedSpelling(note.spelling, (note.pitch % 12 + 12) % 12))
            run.report(note.id, "spelling does not match MIDI pitch");
    }
    for (const auto& group : TrackNote::chordGroups(track.notes)) {
        const TrackNote& first = track.notes[group.members.front()];
        // Comparing each member with the first is enough to show that all agree. Onsets must be
        // exactly equal, with no tolerance.
        const bool together = std::all_of(group.members.begin(), group.members.end(), [&](std::size_t i) {
            return track.notes[i].part == first.part && track.notes[i].startBeat == first.startBeat;
        });
        if (!together)
            run.report(std::string(group.chordGroupID), "chord group notes need one part and one onset beat");
    }
}

void checkSections(Run& run, const TrackDefinition& track) {
    // Each section is tested alone, so overlaps are not reported; one of zero length is.
    for (const auto& section : track.sections)
        if (!std::isfinite(section.startBeat) || section.startBeat < 0 || !std::isfinite(section.endBeat) ||
            !(section.startBeat < section.endBeat))
            run.report(section.id, "invalid section bounds");
}

void checkBackingAudio(Run& run, const TrackDefinition& track) {
    run.checkUniqueIDs(idsOf(track.backingAudio), "audio cue in " + track.id);
    const auto& assets = run.sets().assetByID;
    for (const auto& cue : track.backingAudio) {
        // The extension can be tested only once the asset is found, so a cue gets one of these two
        // findings at most.
        const auto found = assets.find(cue.assetID);
        if (found == assets.end())
            run.report(cue.id, "unknown backing audio asset " + cue.assetID);
        else if (!contains(audioFileExtensions, AssetPath::lowercasedExtension(found->second->path)))
            run.report(cue.id, "backing audio asset must be an audio file");
        // Start and duration are in beats, but the offset into the source is in seconds. A gain of
        // 0 is valid, as is the upper limit of 2.
        if (!isNonNegative(cue.startBeat) || !isPositive(cue.durationBeats) ||
            !isNonNegative(cue.sourceOffsetSeconds) || !std::isfinite(cue.gain) || cue.gain < 0 ||
            cue.gain > 2)
            run.report(cue.id, "invalid backing audio timing, offset or gain");
    }
    // Asked once for the track, not for each cue, and not at all without cues.
    if (!track.backingAudio.empty())
        run.requireCapability(Gate::mediaBacking, track.id);
}

// What the anchor check needs of the steps and tracks, built once for all profiles: a pack
// may pair one long track with many steps, many profiles and many repeated anchors.
class AnchorIndex {
public:
    // Groups the steps by profile ID and track, so that a track is later examined once for a
    // profile however many steps share it. Three steps with one profile on track t and a fourth on
    // track u become t with 3 and u with 1.
    explicit AnchorIndex(const Run& run) {
        std::map<std::pair<std::string_view, const TrackDefinition*>, std::size_t> position;
        for (const auto& lesson : run.pack().lessons)
            for (const auto& step : lesson.steps) {
                const auto* track = trackForStep(run, step);
                if (!step.assessmentProfileID || !track)
                    continue;
                auto& tracks = stepTracksByProfileID_[*step.assessmentProfileID];
                // tracks.size() is the slot a new pair will take. For a known pair try_emplace
                // ignores it and returns the slot stored earlier, which the count below uses.
                const auto [entry, added] =
                    position.try_emplace({*step.assessmentProfileID, track}, tracks.size());
                if (added)
                    tracks.push_back({track, 0});
                ++tracks[entry->second].steps;
            }
    }

    // How many steps that name the profile's ID judge a track missing one of the anchors. Keeps
    // views of both, so they must be the pack's own texts.
    std::size_t stepsMissingAnchors(const std::string& profileID, const std::vector<std::string>& anchors) {
        // Sorting and removing repeats gives lists with the same anchors one key: n2, n1, n2
        // becomes n1, n2. covers also needs distinct anchors, since it compares their number with
        // the number of player notes.
        std::vector<std::string_view> distinct(anchors.begin(), anchors.end());
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        // The answer is stored under the profile ID and its anchors, so a repeated question costs
        // one lookup. The list is moved into the key, which is why the loop below reads it from
        // there.
        const auto [entry, added] = missingByProfile_.try_emplace({profileID, std::move(distinct)}, 0);
        if (!added)
            return entry->second;
        const auto tracks = stepTracksByProfileID_.find(profileID);
        // A profile that no indexed step names has no tracks here, and the count stays 0.
        if (tracks != stepTracksByProfileID_.end())
            for (const auto& [track, steps] : tracks->second)
                if (!covers(*track, entry->first.second))
                    entry->second += steps;
        return entry->second;
    }

private:
    struct StepTrack {
        const TrackDefinition* track;
        std::size_t steps;
    };

    // Only player notes count, so an anchor that names a backing note is missing. A track's IDs
    // are gathered on its first use and kept for later profiles.
    bool covers(const TrackDefinition& track, const std::vector<std::string_view>& distinctAnchors) {
        auto [entry, added] = playerNoteIDs_.try_emplace(&track);
        if (added)
            for (const auto& note : track.notes)
                if (note.isPlayer())
                    entry->second.insert(note.id);
        const IDSet& playerIDs = entry->second;
        // More distinct anchors than player notes cannot all be found, and saying so early keeps
        // the cost of a profile on a track within the size of either.
        return distinctAnchors.size() <= playerIDs.size() &&
               std::all_of(distinctAnchors.begin(), distinctAnchors.end(),
                           [&](std::string_view id) { return playerIDs.contains(id); });
    }

    // In order of first use by a step.
    std::unordered_map<std::string_view, std::vector<StepTrack>> stepTracksByProfileID_;
    std::unordered_map<const TrackDefinition*, IDSet> playerNoteIDs_;
    // An ordered map, because the standard library can compare such pairs but has no hash for
    // them.
    std::map<std::pair<std::string_view, std::vector<std::string_view>>, std::size_t> missingByProfile_;
};

void checkAnchors(Run& run, const AssessmentProfileDefinition& profile, AnchorIndex& index) {
    run.requireCapability(Gate::musicalAnchors, profile.id);
    const auto required = profile.requiredNoteIDs.value_or(std::vector<std::string>{});
    // An absent list is fine; one that is present must name at least one note, and none twice.
    if (profile.requiredNoteIDs &&
        (required.empty() ||
         std::unordered_set<std::string_view>(required.begin(), required.end()).size() != required.size()))
        run.report(profile.id, "required note anchors must be nonempty and unique");
    // The tolerance need only be present here; checkProfile tests its value.
    if (profile.minimumReleaseAccuracy &&
        (!std::isfinite(*profile.minimumReleaseAccuracy) || *profile.minimumReleaseAccuracy < 0 ||
         *profile.minimumReleaseAccuracy > 1 || !profile.releaseToleranceBeats))
        run.report(profile.id, "release pass fraction needs a valid release tolerance");
    // Reported once per step that uses the profile, so a shared track can be named twice.
    // The index keeps views of the anchors, so it gets the profile's own list, not the copy.
    const std::size_t missing =
        required.empty() ? 0 : index.stepsMissingAnchors(profile.id, *profile.requiredNoteIDs);
    // Every pass reports the same text, and Run::add keeps it once.
    for (std::size_t i = 0; i < missing; ++i)
        run.report(profile.id, "required note anchor is missing from its assessment track");
}

void checkProfile(Run& run, const AssessmentProfileDefinition& profile, std::optional<AnchorIndex>& anchors) {
    // Either field brings in the anchor checks, and a pack whose profiles have neither does not
    // pay for the index.
    if (profile.requiredNoteIDs || profile.minimumReleaseAccuracy) {
        if (!anchors)
            anchors.emplace(run);
        checkAnchors(run, profile, *anchors);
    }
    // Equal tempo limits are valid and allow a single tempo.
    if (!isNonNegative(profile.onsetToleranceBeats) || !std::isfinite(profile.passAccuracy) ||
        profile.passAccuracy < 0 || profile.passAccuracy > 1 || !isPositive(profile.minimumTempoBPM) ||
        !std::isfinite(profile.maximumTempoBPM) || profile.maximumTempoBPM < profile.minimumTempoBPM)
        run.report(profile.id, "invalid assessment tolerance, pass threshold or tempo range");
    if (profile.releaseToleranceBeats && !isNonNegative(*profile.releaseToleranceBeats))
        run.report(profile.id, "invalid release tolerance");
    if (profile.velocityTolerance && (*profile.velocityTolerance < 0 || *profile.velocityTolerance > 127))
        run.report(profile.id, "invalid velocity tolerance");
    if (profile.chordSpreadToleranceBeats && !isNonNegative(*profile.chordSpreadToleranceBeats))
        run.report(profile.id, "invalid chord spread tolerance");
    if (profile.minimumChordOverlapBeats) {
        if (!isPositive(*profile.minimumChordOverlapBeats))
            run.report(profile.id, "minimum chord overlap must be finite and strictly positive");
        // The field's presence calls for the capability, even when its value was just reported.
        run.requireCapability(Gate::chordOverlap, profile.id);
    }
}

} // namespace

void checkTracks(Run& run) {
    for (const auto& track : run.pack().tracks) {
        checkTempoMap(run, track.tempoMap, track.id);
        checkMeterMap(run, track.meterMap, track.id);
        // The panel check asks for its capability at once, so a track without actions must not
        // enter it.
        if (!track.panelActions.empty())
            checkPanelActions(run, track);
        checkNotes(run, track);
        checkSections(run, track);
        checkBackingAudio(run, track);
    }
}

void checkAssessmentProfiles(Run& run) {
    // Lives for this call only, because it holds views of the pack and pointers to its tracks.
    std::optional<AnchorIndex> anchors;
    for (const auto& profile : run.pack().assessmentProfiles)
        checkProfile(run, profile, anchors);
}

} // namespace tonemoor::ContentValidator
