/*
 * Turns the notes of a parsed MIDI file into a track to practise, for the sources a learner chose
 * to play or hear. The work is done in practiceTrackOrRefusal, which checks the choice, then the
 * file's tempi, meters and resolution, then each chosen note, and returns at the first obstacle
 * with a sentence naming it; practiceTrack runs the same code and drops the sentence. The small
 * helpers before it convert ticks to beats and word places in the file for those sentences. The
 * file itself is not changed, so one reading can serve many choices.
 */
#include "core/libraries/ImportedMIDIFile.h"

#include "core/base/NumberText.h"
#include "core/base/PlatformWords.h"
#include "core/base/Text.h"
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
    // A file has a handful of sources over up to millions of notes: gather each once, then sort.
    std::vector<MIDITrackChannel> sources;
    // Comparing with the source added last spares the search through the list while a run of notes
    // shares that source. The search behind it keeps out a source that returns later, so notes
    // from A, B, A give A and B once each.
    for (const ImportedMIDINote& note : notes)
        if (sources.empty() || !(sources.back() == note.source))
            if (std::ranges::find(sources, note.source) == sources.end())
                sources.push_back(note.source);
    // The tuple compares the track first and the channel second: track 0, channel 9 comes before
    // track 1, channel 0.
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
    // Without this test a resolution of zero would divide to infinity or to no number at all. At
    // 480 ticks per quarter, 720 ticks give 1.5 beats.
    if (pulsesPerQuarter <= 0)
        return std::nullopt;
    const double beats = static_cast<double>(ticks) / static_cast<double>(pulsesPerQuarter);
    if (!std::isfinite(beats))
        return std::nullopt;
    return beats;
}

// Both halves of the meter must pass: 6/8 and 32/16 can be counted, while 33/4 fails on its
// numerator and 4/32 on its denominator.
bool isPractisableMeter(const MeterChange& change) {
    constexpr std::array<std::int64_t, 5> denominators{1, 2, 4, 8, 16};
    return change.numerator >= 1 && change.numerator <= 32 &&
           std::ranges::find(denominators, change.denominator) != denominators.end();
}

PracticeTrackRefusal refusal(std::string reason) {
    return {std::move(reason)};
}

// Where a beat of the file lies, as a person finds it: its bar and beat, counted with the
// meters in force up to it; where those give no bars, its time into the file at the tempi up
// to it, to the second.
std::string placeInFile(std::vector<MeterChange> meters, std::vector<TempoChange> tempi, double beat) {
    // Written as a negation so that a change whose start is not a number is dropped too. A change
    // exactly at `beat` stays, as it is already in force there. The erasing works on this
    // function's own copies of the maps.
    const auto later = [beat](const auto& change) { return !(change.startBeat <= beat); };
    std::erase_if(meters, later);
    std::erase_if(tempi, later);
    // Beat 0 needs no meters to be placed, so it takes the bar wording even when the map before it
    // is empty, as it is when the first meter of a file is the one refused.
    if (MeterTimeline::make(meters) || beat == 0)
        return MeterTimeline::placeText(meters, beat);
    const auto timeline = TempoTimeline::make(tempi);
    const std::optional<double> seconds = timeline ? timeline->seconds(beat) : std::nullopt;
    // The bound keeps the rounding below within the range of a 64-bit integer, and its negated
    // form also turns away a value that is not a number.
    if (!seconds || !(*seconds < 1e9))
        return MeterTimeline::placeText(meters, beat);
    // Rounded before it is split into minutes and seconds, so that 59.6 seconds reads 1:00 and not
    // 0:60. The seconds are padded to two digits: 125.4 gives 2:05.
    const auto whole = static_cast<std::int64_t>(std::llround(*seconds));
    const std::string secondsText = integerText(whole % 60);
    return integerText(whole / 60) + ":" + (secondsText.size() < 2 ? "0" : "") + secondsText +
           " into the file";
}

} // namespace

std::optional<std::string> ImportedMIDIFile::sequenceName() const {
    if (trackNames.empty() || !trackNames.front())
        return std::nullopt;
    // The notes are searched for format 1 alone; in a type 0 file the first track holds the notes
    // and still names the piece.
    if (format == 1 &&
        std::ranges::any_of(notes, [](const ImportedMIDINote& note) { return note.source.trackIndex == 0; }))
        return std::nullopt;
    const std::string_view name = Text::trimmed(*trackNames.front());
    // A name made of white space alone counts as no name.
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

std::string ImportedMIDIFile::sourceLabel(const MIDITrackChannel& source) const {
    std::string label = "Track " + integerText(std::int64_t{source.trackIndex} + 1) + " \u00b7 channel " +
                        integerText(std::int64_t{source.channel} + 1);
    // The index is tested at both ends before it is used, so a source beyond the list of names
    // still gets its numbered label, just without a name.
    if (source.trackIndex >= 0 && static_cast<std::size_t>(source.trackIndex) < trackNames.size())
        if (const auto& name = trackNames[static_cast<std::size_t>(source.trackIndex)])
            label += " \u00b7 " + *name;
    return label;
}

std::optional<TrackDefinition> ImportedMIDIFile::practiceTrack(
    const std::string& trackID, const std::unordered_set<MIDITrackChannel>& playerSources,
    const std::unordered_set<MIDITrackChannel>& backingSources,
    const std::unordered_map<MIDITrackChannel, NoteHand>& hands,
    const std::unordered_map<MIDITrackChannel, std::int64_t>& splitPitches) const {
    auto outcome = practiceTrackOrRefusal(trackID, playerSources, backingSources, hands, splitPitches);
    if (auto* track = std::get_if<TrackDefinition>(&outcome))
        return std::move(*track);
    return std::nullopt;
}

// The checks run in a fixed order and the first to fail decides the answer, so a choice with
// several faults is reported one fault at a time. Checks on the choice come before those on the
// file, because the learner can mend a choice.
std::variant<TrackDefinition, PracticeTrackRefusal> ImportedMIDIFile::practiceTrackOrRefusal(
    const std::string& trackID, const std::unordered_set<MIDITrackChannel>& playerSources,
    const std::unordered_set<MIDITrackChannel>& backingSources,
    const std::unordered_map<MIDITrackChannel, NoteHand>& hands,
    const std::unordered_map<MIDITrackChannel, std::int64_t>& splitPitches) const {
    if (playerSources.empty())
        return refusal("Choose a main part to play.");
    // Reported for the lowest source, so the same choice always gives the same words.
    const auto first = [](auto&& sources) {
        std::optional<MIDITrackChannel> lowest;
        for (const MIDITrackChannel& source : sources)
            if (!lowest ||
                std::tie(source.trackIndex, source.channel) < std::tie(lowest->trackIndex, lowest->channel))
                lowest = source;
        return lowest;
    };
    // An unordered set has no dependable order, so the offending sources are all gathered before
    // the lowest is picked.
    std::vector<MIDITrackChannel> doubled;
    for (const MIDITrackChannel& source : playerSources)
        if (backingSources.contains(source))
            doubled.push_back(source);
    if (const auto source = first(doubled))
        return refusal(sourceLabel(*source) + " is set both to play and to " +
                       std::string(PlatformWords::computerBacking) + ". Give it one role.");
    // One chosen source with notes is enough; others chosen to play may be silent.
    const std::vector<MIDITrackChannel> carriers = noteChannels();
    if (std::ranges::none_of(carriers, [&](const auto& source) { return playerSources.contains(source); }))
        return refusal("The parts chosen to play have no notes. Choose a main part that has notes.");
    // Pitches at or above the split go to the right hand, so a split of 1 still leaves pitch 0 for
    // the left and one of 127 leaves pitch 127 for the right. At 0 the left hand could get
    // nothing. Every split given is checked, even that of a source not chosen to play.
    std::vector<MIDITrackChannel> badSplits;
    for (const auto& [source, pitch] : splitPitches)
        if (pitch < 1 || pitch > 127)
            badSplits.push_back(source);
    if (const auto source = first(badSplits))
        return refusal("The split point of " + sourceLabel(*source) +
                       " lies outside MIDI notes 1 to 127. Choose another split point.");
    // A change is placed with the changes before it: it cannot count its own bars or time.
    for (std::size_t i = 0; i < tempoMap.size(); ++i)
        if (const TempoChange& change = tempoMap[i]; !TempoTimeline::isPractisableBPM(change.bpm))
            return refusal("The tempo of " + doubleDescription(change.bpm) + " beats per minute at " +
                           placeInFile(meterMap,
                                       {tempoMap.begin(), tempoMap.begin() + static_cast<std::ptrdiff_t>(i)},
                                       change.startBeat) +
                           " lies outside the 11 to 280 that practice follows, so this file cannot be "
                           "practised.");
    for (std::size_t i = 0; i < meterMap.size(); ++i)
        if (const MeterChange& change = meterMap[i]; !isPractisableMeter(change))
            return refusal("The meter " + integerText(change.numerator) + "/" +
                           integerText(change.denominator) + " at " +
                           placeInFile({meterMap.begin(), meterMap.begin() + static_cast<std::ptrdiff_t>(i)},
                                       tempoMap, change.startBeat) +
                           " is not one practice can count (1 to 32 beats of a whole, half, quarter, eighth "
                           "or sixteenth note), so this file cannot be practised.");
    // Tested ahead of the loop, since every note's place is divided by this number.
    if (pulsesPerQuarter <= 0)
        return refusal("The file gives no ticks per beat, so its notes cannot be placed on beats.");

    std::vector<TrackNote> kept;
    // Sized once: growing a vector of a million notes copies it again and again.
    kept.reserve(static_cast<std::size_t>(std::ranges::count_if(notes, [&](const ImportedMIDINote& note) {
        return playerSources.contains(note.source) || backingSources.contains(note.source);
    })));
    double latestEnd = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const ImportedMIDINote& note = notes[i];
        const bool isPlayer = playerSources.contains(note.source);
        if (!isPlayer && !backingSources.contains(note.source))
            continue;
        // Worked out before the length check because the refusal there tells the learner where the
        // note lies.
        const std::optional<double> startBeat = beatsOfTicks(note.startTick, pulsesPerQuarter);
        // A note released where it began cannot be played or scored, and one ending before
        // it began is no note at all; one such note stops the whole part, so the learner is
        // told which and how to leave that part out.
        if (note.endTick <= note.startTick)
            return refusal(
                sourceLabel(note.source) +
                (isPlayer ? ", chosen to play,"
                          : ", set to " + std::string(PlatformWords::computerBacking) + ",") +
                " has a note (MIDI " + integerText(note.pitch) + " at " +
                (startBeat ? MeterTimeline::placeText(meterMap, *startBeat) : std::string("the end")) +
                ") that ends where it starts. Set that part to Ignore to practise the rest.");
        // The ticks are unsigned: without the check above, an end before the start would wrap
        // round to an enormous length.
        const std::optional<double> durationBeats =
            beatsOfTicks(note.endTick - note.startTick, pulsesPerQuarter);
        if (!startBeat || !durationBeats || !(*durationBeats > 0))
            return refusal("A note of " + sourceLabel(note.source) +
                           " lies too far into the file to be placed on beats.");

        TrackNote trackNote;
        // The index counts every note of the file, dropped ones included, so a note keeps its
        // identifier whatever else is chosen: with notes 0 and 1 ignored, the first kept note is
        // still "midi_2".
        trackNote.id = "midi_" + integerText(static_cast<std::int64_t>(i));
        trackNote.pitch = note.pitch;
        trackNote.startBeat = *startBeat;
        trackNote.durationBeats = *durationBeats;
        trackNote.part = isPlayer ? "player" : "backing";
        trackNote.targetVelocity = note.velocity;
        // Backing notes get no hand. For a player note the split wins over the source's hand: with
        // a split at 60, pitch 60 goes right and 59 left. With neither given, the hand keeps its
        // default.
        if (isPlayer) {
            if (const auto split = splitPitches.find(note.source); split != splitPitches.end())
                trackNote.hand = note.pitch >= split->second ? NoteHand::right : NoteHand::left;
            else if (const auto hand = hands.find(note.source); hand != hands.end())
                trackNote.hand = hand->second;
        }
        // The longest reach is tracked over all kept notes, since the note that starts last need
        // not end last.
        latestEnd = std::max(latestEnd, *startBeat + *durationBeats);
        kept.push_back(std::move(trackNote));
    }
    if (kept.empty() || !std::isfinite(latestEnd))
        return refusal("The notes of this file reach too far to be placed on beats.");

    // The one section covers the whole track and is at least one beat long: notes ending at beat
    // 0.5 give a section from 0 to 1.
    TrackDefinition track{
        .id = trackID,
        .tempoMap = tempoMap,
        .meterMap = meterMap,
        .notes = std::move(kept),
        .sections = {TrackSection{.id = "whole", .startBeat = 0, .endBeat = std::max(1.0, latestEnd)}},
        .backingAudio = {},
        .panelActions = {},
    };
    // Both timelines are built just to learn whether they can be. Each change has passed on its
    // own by now, but the list as a whole can still fail.
    if (!TempoTimeline::make(track))
        return refusal(
            "The file's tempo changes cannot be laid out on its beats, so this file cannot be practised.");
    if (!MeterTimeline::make(track))
        return refusal(
            "The file's meter changes do not fall on bar lines, so practice cannot count its bars.");
    return track;
}

} // namespace tonemoor
