#include "core/libraries/ImportedMIDIFile.h"

#include "core/base/NumberText.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/TempoTimeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace tonemoor {

std::vector<MIDITrackChannel> ImportedMIDINote::sortedSources(const std::vector<ImportedMIDINote>& notes) {
    std::vector<MIDITrackChannel> sources;
    sources.reserve(notes.size());
    for (const ImportedMIDINote& note : notes)
        sources.push_back(note.source);
    const auto key = [](const MIDITrackChannel& source) {
        return std::tuple(source.trackIndex, source.channel);
    };
    std::ranges::sort(sources, std::ranges::less{}, key);
    // Iterator std::unique, not std::ranges::unique: clang 14 cannot compile libstdc++ 12's subrange.
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    return sources;
}

std::vector<MIDITrackChannel> ImportedMIDIFile::noteChannels() const {
    return ImportedMIDINote::sortedSources(notes);
}

namespace {

// Beats of a tick count; no value without a positive resolution. Exact below 2^53 ticks,
// further than the largest readable file can reach.
std::optional<double> beatsOfTicks(std::uint64_t ticks, int pulsesPerQuarter) {
    if (pulsesPerQuarter <= 0)
        return std::nullopt;
    const double beats = static_cast<double>(ticks) / static_cast<double>(pulsesPerQuarter);
    if (!std::isfinite(beats))
        return std::nullopt;
    return beats;
}

bool isPractisableTempo(const TempoChange& change) {
    return change.bpm >= TempoTimeline::minimumBPM && change.bpm <= TempoTimeline::maximumBPM;
}

bool isPractisableMeter(const MeterChange& change) {
    constexpr std::array<std::int64_t, 5> denominators{1, 2, 4, 8, 16};
    return change.numerator >= 1 && change.numerator <= 32 &&
           std::ranges::find(denominators, change.denominator) != denominators.end();
}

} // namespace

std::optional<TrackDefinition> ImportedMIDIFile::practiceTrack(
    const std::string& trackID, const std::unordered_set<MIDITrackChannel>& playerSources,
    const std::unordered_set<MIDITrackChannel>& backingSources,
    const std::unordered_map<MIDITrackChannel, NoteHand>& hands,
    const std::unordered_map<MIDITrackChannel, std::int64_t>& splitPitches) const {
    if (playerSources.empty() || std::ranges::any_of(playerSources, [&](const auto& source) {
            return backingSources.contains(source);
        }))
        return std::nullopt;
    const std::vector<MIDITrackChannel> carriers = noteChannels();
    if (std::ranges::none_of(carriers, [&](const auto& source) { return playerSources.contains(source); }))
        return std::nullopt;
    if (std::ranges::any_of(splitPitches,
                            [](const auto& entry) { return entry.second < 1 || entry.second > 127; }))
        return std::nullopt;
    if (!std::ranges::all_of(tempoMap, isPractisableTempo) ||
        !std::ranges::all_of(meterMap, isPractisableMeter))
        return std::nullopt;

    std::vector<TrackNote> kept;
    double latestEnd = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const ImportedMIDINote& note = notes[i];
        const bool isPlayer = playerSources.contains(note.source);
        if (!isPlayer && !backingSources.contains(note.source))
            continue;
        // A note released where it began cannot be played or scored, and one ending before
        // it began is no note at all.
        if (note.endTick <= note.startTick)
            return std::nullopt;
        const std::optional<double> startBeat = beatsOfTicks(note.startTick, pulsesPerQuarter);
        const std::optional<double> durationBeats =
            beatsOfTicks(note.endTick - note.startTick, pulsesPerQuarter);
        if (!startBeat || !durationBeats || !(*durationBeats > 0))
            return std::nullopt;

        TrackNote trackNote;
        trackNote.id = "midi_" + integerText(static_cast<std::int64_t>(i));
        trackNote.pitch = note.pitch;
        trackNote.startBeat = *startBeat;
        trackNote.durationBeats = *durationBeats;
        trackNote.part = isPlayer ? "player" : "backing";
        trackNote.targetVelocity = note.velocity;
        if (isPlayer) {
            if (const auto split = splitPitches.find(note.source); split != splitPitches.end())
                trackNote.hand = note.pitch >= split->second ? NoteHand::right : NoteHand::left;
            else if (const auto hand = hands.find(note.source); hand != hands.end())
                trackNote.hand = hand->second;
        }
        latestEnd = std::max(latestEnd, *startBeat + *durationBeats);
        kept.push_back(std::move(trackNote));
    }
    if (kept.empty() || !std::isfinite(latestEnd))
        return std::nullopt;

    TrackDefinition track{
        .id = trackID,
        .tempoMap = tempoMap,
        .meterMap = meterMap,
        .notes = std::move(kept),
        .sections = {TrackSection{.id = "whole", .startBeat = 0, .endBeat = std::max(1.0, latestEnd)}},
        .backingAudio = {},
        .panelActions = {},
    };
    if (!TempoTimeline::make(track) || !MeterTimeline::make(track))
        return std::nullopt;
    return track;
}

} // namespace tonemoor
