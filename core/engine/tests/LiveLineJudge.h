#pragma once

// An outside judge of the live feedback line, and takes played as learners play them. From the
// keys heard by a beat the judge works out what the learner did last (the latest key or chord,
// or a written note whose time passed unplayed) and which of the line's sentences are true of
// it. It shares no rule with the live judgement beyond what makes a key count for a note: the
// same key within the onset tolerance of the note's start, the earliest such key first. A take
// says which note the learner meant each key for, so the judge knows whether a key no note took
// came too late or too early for its note, or again after it counted.

#include "core/engine/assessment/PerformanceCapture.h"
#include "core/engine/tests/TakeFixtures.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/TrackDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tonemoor::linejudge {

inline const std::string matched = "That note matched.";
inline const std::string early = "That note was a little early.";
inline const std::string late = "That note was a little late.";
inline const std::string keepHolding = "Keep holding the key until the block ends.";
inline const std::string holdLonger = "Hold that key for the shown length.";
inline const std::string letGo = "Release that key when the block ends.";
inline const std::string passed = "A note passed; try it on the next run.";
inline const std::string waiting = "Play when a note reaches the line.";
inline const std::string outside = "That key was outside the shown part. Keep following the next notes.";
inline const std::string tooEarly = "That key came too early to count for its note.";
inline const std::string tooLate = "That key came too late to count for its note.";
inline const std::string again = "That key was played again after its note counted.";

// The keys of a take as a frame at `beat` knows them: struck by then, and let go by then or
// still down.
inline std::vector<PlayedNote> heardBy(const std::vector<PlayedNote>& presses, double beat) {
    std::vector<PlayedNote> heard;
    for (PlayedNote note : presses) {
        if (note.onsetBeat > beat)
            continue;
        if (note.releaseBeat && *note.releaseBeat > beat)
            note.releaseBeat.reset();
        heard.push_back(note);
    }
    return heard;
}

// The written notes in the order they are played, and for each the key that counted for it
// (an index into the heard keys), among the keys heard so far.
struct Counted {
    std::vector<TrackNote> notes;
    std::vector<std::optional<std::size_t>> keyOf;
    std::vector<std::optional<std::size_t>> noteOf; // per heard key
};

inline Counted count(const TrackDefinition& track, const AssessmentProfileDefinition& profile,
                     const std::vector<PlayedNote>& heard) {
    Counted counted;
    for (const TrackNote& note : track.notes)
        if (note.part == "player")
            counted.notes.push_back(note);
    std::stable_sort(counted.notes.begin(), counted.notes.end(), [](const TrackNote& a, const TrackNote& b) {
        return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.id < b.id;
    });
    counted.noteOf.assign(heard.size(), std::nullopt);
    const double tolerance = profile.onsetToleranceBeats + 1e-9;
    for (std::size_t n = 0; n < counted.notes.size(); ++n) {
        const TrackNote& note = counted.notes[n];
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < heard.size(); ++k) {
            const PlayedNote& key = heard[k];
            if (counted.noteOf[k] || key.pitch != note.pitch ||
                std::abs(key.onsetBeat - note.startBeat) > tolerance)
                continue;
            if (!best || key.onsetBeat < heard[*best].onsetBeat)
                best = k;
        }
        counted.keyOf.push_back(best);
        if (best)
            counted.noteOf[*best] = n;
    }
    return counted;
}

// What is true of a key that counted for `note`, at `beat`.
inline std::string aboutKey(const TrackNote& note, const PlayedNote& key,
                            const AssessmentProfileDefinition& profile, double beat) {
    if (!profile.releaseToleranceBeats) {
        const double error = key.onsetBeat - note.startBeat;
        return error < -0.05 ? early : error > 0.05 ? late : matched;
    }
    if (!key.releaseBeat)
        return beat > note.startBeat + note.durationBeats ? letGo : keepHolding;
    const double error = (*key.releaseBeat - key.onsetBeat) - note.durationBeats;
    if (std::abs(error) <= *profile.releaseToleranceBeats)
        return matched;
    return error < 0 ? holdLonger : letGo;
}

// The sentences that are true at `beat` of what the learner did last. `meantFor` holds, for each
// key, the ID of the written note the learner meant it for (none for a key meant for no note).
inline std::set<std::string> trueSentences(const TrackDefinition& track,
                                           const AssessmentProfileDefinition& profile,
                                           const std::vector<PlayedNote>& keys,
                                           const std::vector<std::optional<std::string>>& meantFor,
                                           double beat) {
    // Keys struck before the take could count them are no part of it.
    std::vector<PlayedNote> heard;
    std::vector<std::optional<std::string>> meant;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].onsetBeat > beat || keys[k].onsetBeat < -profile.onsetToleranceBeats)
            continue;
        heard.push_back(heardBy({keys[k]}, beat).front());
        meant.push_back(meantFor.at(k));
    }
    const Counted counted = count(track, profile, heard);
    const double tolerance = profile.onsetToleranceBeats;

    // The latest thing that happened: a key struck, or a note whose time passed unplayed.
    std::optional<double> last;
    const auto consider = [&](double at) { last = last ? std::max(*last, at) : at; };
    for (const PlayedNote& key : heard)
        consider(key.onsetBeat);
    for (std::size_t n = 0; n < counted.notes.size(); ++n)
        if (!counted.keyOf[n] && counted.notes[n].startBeat + tolerance < beat)
            consider(counted.notes[n].startBeat + tolerance);
    if (!last)
        return {waiting};

    std::set<std::string> truths;
    for (std::size_t n = 0; n < counted.notes.size(); ++n)
        if (!counted.keyOf[n] && counted.notes[n].startBeat + tolerance == *last)
            truths.insert(passed);
    for (std::size_t k = 0; k < heard.size(); ++k) {
        const PlayedNote& key = heard[k];
        if (key.onsetBeat != *last)
            continue;
        if (const auto n = counted.noteOf[k]) {
            // Any key of the chord it belongs to: a rolled chord is one gesture.
            for (std::size_t c = 0; c < counted.notes.size(); ++c)
                if (counted.notes[c].startBeat == counted.notes[*n].startBeat && counted.keyOf[c])
                    truths.insert(aboutKey(counted.notes[c], heard[*counted.keyOf[c]], profile, beat));
            continue;
        }
        // A key no note took. A note of that key that went by unplayed before it may be told,
        // whichever note the key was meant for.
        const auto asks = [&](const TrackNote& note) { return note.pitch == key.pitch; };
        for (std::size_t n = 0; n < counted.notes.size(); ++n)
            if (!counted.keyOf[n] && asks(counted.notes[n]) && counted.notes[n].startBeat < key.onsetBeat)
                truths.insert(passed);
        const auto it = std::find_if(counted.notes.begin(), counted.notes.end(),
                                     [&](const TrackNote& note) { return note.id == meant[k]; });
        if (meant[k] && it != counted.notes.end() && asks(*it)) {
            // The note it was meant for: counted already (by a key before it), or missed this
            // way or that. A note taken by a key meant for another one was still missed by this
            // key's timing.
            const std::size_t n = static_cast<std::size_t>(it - counted.notes.begin());
            if (counted.keyOf[n])
                truths.insert(again);
            if (!counted.keyOf[n] || meant[*counted.keyOf[n]] != meant[k])
                truths.insert(it->startBeat > key.onsetBeat ? tooEarly : tooLate);
            continue;
        }
        // Meant for no note of that key (a wrong or extra key): true of any shown note that asks
        // for it, and outside the shown part when none does.
        bool asked = false;
        for (std::size_t n = 0; n < counted.notes.size(); ++n) {
            const TrackNote& note = counted.notes[n];
            const bool shown = note.startBeat <= beat + 8 && note.startBeat + note.durationBeats >= beat - 8;
            if (!asks(note))
                continue;
            asked = asked || shown;
            if (counted.keyOf[n])
                truths.insert(again);
            else if (note.startBeat < key.onsetBeat)
                truths.insert(tooLate);
            else if (shown)
                truths.insert(tooEarly);
        }
        if (!asked)
            truths.insert(outside);
    }
    return truths;
}

// ---- Takes ----

// One key of a take: which, and when it goes down and up, in seconds from beat zero. `note`
// is the written note it was meant for, if any.
struct Stroke {
    std::int64_t pitch = 0;
    double down = 0;
    double up = 0;
    std::optional<TrackNote> note;
};

// How a learner plays a track: turns the written strokes (each note struck on its beat and let
// go at its end) into the strokes played.
using Playing = std::function<void(std::vector<Stroke>&, std::mt19937&)>;

inline double between(std::mt19937& random, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
}

// The keys of a take in the order they went down, and for each the ID of the written note it
// was meant for (none for a key meant for no note).
struct Performance {
    std::vector<PlayedNote> keys;
    std::vector<std::optional<std::string>> meantFor;
};

// A key struck again while still down is let go just before, as a hand must.
inline Performance perform(const TrackDefinition& track, const Playing& playing, unsigned seed) {
    const auto timeline = TempoTimeline::make(track);
    std::vector<Stroke> strokes;
    for (const TrackNote& note : track.notes)
        if (note.part == "player")
            strokes.push_back({note.pitch, *timeline->seconds(note.startBeat),
                               *timeline->seconds(note.startBeat + note.durationBeats), note});
    std::stable_sort(strokes.begin(), strokes.end(), [](const Stroke& a, const Stroke& b) {
        return a.down != b.down ? a.down < b.down : a.pitch < b.pitch;
    });
    std::mt19937 random(seed);
    playing(strokes, random);
    std::stable_sort(strokes.begin(), strokes.end(),
                     [](const Stroke& a, const Stroke& b) { return a.down < b.down; });
    std::map<std::int64_t, std::size_t> down;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (const auto held = down.find(strokes[i].pitch);
            held != down.end() && strokes[held->second].up >= strokes[i].down)
            strokes[held->second].up = std::max(strokes[held->second].down, strokes[i].down - 0.001);
        down[strokes[i].pitch] = i;
    }
    // Before beat zero the first tempo runs.
    const auto beatAt = [&](double seconds) {
        return seconds < 0 ? seconds * track.tempoMap.front().bpm / 60 : *timeline->beat(seconds);
    };
    Performance performance;
    for (const Stroke& s : strokes) {
        performance.keys.push_back({static_cast<std::uint8_t>(s.pitch), beatAt(s.down), beatAt(s.up), 100,
                                    MIDIInputOrigin::hardware, MIDIStream::liveKeys});
        performance.meantFor.push_back(s.note ? std::optional(s.note->id) : std::nullopt);
    }
    return performance;
}

// Every key let go after `share` of its written length.
inline void holdFor(std::vector<Stroke>& strokes, double share) {
    for (Stroke& s : strokes)
        s.up = s.down + share * (s.up - s.down);
}

inline void shiftBy(std::vector<Stroke>& strokes, double seconds) {
    for (Stroke& s : strokes) {
        s.down += seconds;
        s.up += seconds;
    }
}

// The strokes of the written chord (or single note) in the middle of the take.
inline std::vector<std::size_t> middleChord(const std::vector<Stroke>& strokes) {
    const double start = strokes[strokes.size() / 2].note->startBeat;
    std::vector<std::size_t> chord;
    for (std::size_t i = 0; i < strokes.size(); ++i)
        if (strokes[i].note && strokes[i].note->startBeat == start)
            chord.push_back(i);
    return chord;
}

// The whole take played at `share` of the written tempo: a learner who drags or rushes drifts
// further off the beat with every note.
inline Playing atShareOfTheTempo(double share) {
    return [share](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        for (Stroke& s : strokes) {
            s.down /= share;
            s.up /= share;
        }
    };
}

struct TakeKind {
    std::string name;
    Playing playing;
    bool releasesScored = false;
    bool chordsOnly = false; // only for tracks of chords
};

// The ways of playing a track the line is judged on.
inline std::vector<TakeKind> takeKinds() {
    const auto human = [](std::vector<Stroke>& strokes, std::mt19937& random) {
        // Chords rolled upwards over 20–40 ms, every note 20–40 ms off its beat either way,
        // held 60–110 % of its length or, one in three, until 30–80 ms after the next note.
        std::vector<std::vector<std::size_t>> chords;
        for (std::size_t i = 0; i < strokes.size(); ++i)
            if (i > 0 && strokes[i].note->startBeat == strokes[i - 1].note->startBeat)
                chords.back().push_back(i);
            else
                chords.push_back({i});
        for (const auto& chord : chords) {
            const double off = between(random, 0.02, 0.04) * (random() % 2 ? 1 : -1);
            const double roll = between(random, 0.02, 0.04);
            for (std::size_t k = 0; k < chord.size(); ++k) {
                Stroke& s = strokes[chord[k]];
                const double length = s.up - s.down;
                s.down += off + (chord.size() > 1 ? roll * static_cast<double>(k) / (chord.size() - 1) : 0);
                s.up = s.down + between(random, 0.6, 1.1) * length;
            }
        }
        for (std::size_t c = 0; c + 1 < chords.size(); ++c)
            if (random() % 3 == 0) {
                const double next = strokes[chords[c + 1].front()].down;
                const double hold = between(random, 0.03, 0.08);
                for (const std::size_t i : chords[c])
                    strokes[i].up = next + hold;
            }
    };
    const auto wrongKey = [](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        strokes[middleChord(strokes).front()].pitch += 1;
    };
    const auto extraKey = [](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        const std::vector<std::size_t> chord = middleChord(strokes);
        const Stroke& before = strokes[chord.front()];
        const double next = strokes[std::min(chord.back() + 1, strokes.size() - 1)].down;
        const double at = (before.down + std::max(next, before.down + 0.4)) / 2;
        strokes.push_back({before.pitch - 1, at, at + 0.1, std::nullopt});
    };
    const auto brushed = [](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        const Stroke& right = strokes[middleChord(strokes).back()];
        strokes.push_back({right.pitch + 1, right.down + 0.012, right.up, std::nullopt});
    };
    const auto leaveOut = [](std::size_t (*which)(const std::vector<std::size_t>&)) {
        return [which](std::vector<Stroke>& strokes, std::mt19937&) {
            holdFor(strokes, 0.9);
            const std::vector<std::size_t> chord = middleChord(strokes);
            strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(which(chord)));
        };
    };
    return {
        {"perfect", [](std::vector<Stroke>& s, std::mt19937&) { holdFor(s, 0.9); }},
        {"human", human},
        {"human, releases scored", human, true},
        {"80 ms early",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             shiftBy(s, -0.08);
         }},
        {"80 ms late",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             shiftBy(s, 0.08);
         }},
        {"one wrong key", wrongKey},
        {"one extra key", extraKey},
        {"a neighbour brushed after the right key", brushed},
        {"a note left out", leaveOut([](const std::vector<std::size_t>& c) { return c[c.size() / 2]; })},
        {"a chord's lowest note left out",
         leaveOut([](const std::vector<std::size_t>& c) { return c.front(); }), false, true},
        {"a chord's top note left out", leaveOut([](const std::vector<std::size_t>& c) { return c.back(); }),
         false, true},
        {"an octave up",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             for (Stroke& stroke : s)
                 stroke.pitch += 12;
         }},
        {"at 60 % of the tempo", atShareOfTheTempo(0.6)},
        {"at 80 % of the tempo", atShareOfTheTempo(0.8)},
        {"at 125 % of the tempo", atShareOfTheTempo(1.25)},
        // Struck again nearer its own note than the next of that key; halfway between them no
        // one could tell which the learner meant.
        {"every 4th note struck again a fifth to two fifths through it",
         [](std::vector<Stroke>& s, std::mt19937& random) {
             holdFor(s, 0.9);
             const std::size_t written = s.size();
             for (std::size_t i = 3; i < written; i += 4)
                 s.push_back({s[i].pitch, s[i].down + between(random, 0.2, 0.4) * (s[i].up - s[i].down),
                              s[i].up, s[i].note});
         }},
        {"a double tap",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             Stroke& first = s[middleChord(s).front()];
             const Stroke second{first.pitch, first.down + 0.1, first.up, first.note};
             first.up = first.down + 0.05;
             s.push_back(second);
         }},
        {"200 ms early",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             shiftBy(s, -0.2);
         }},
        {"long notes struck 0.05-0.25 beat late and held through",
         [](std::vector<Stroke>& s, std::mt19937& random) {
             // At the tempo of the note's start, which the tracks keep over a note.
             for (Stroke& stroke : s) {
                 const double beatSeconds = (stroke.up - stroke.down) / stroke.note->durationBeats;
                 stroke.down += between(random, 0.05, 0.25) * beatSeconds;
             }
         }},
        {"keys held 1.5 times their length, releases scored",
         [](std::vector<Stroke>& s, std::mt19937&) { holdFor(s, 1.5); }, true},
    };
}

// The tracks the takes are played on, in 4/4.
struct TrackKind {
    std::string name;
    std::vector<TrackNote> notes;
    std::vector<TempoChange> tempoMap;
};

// `count` notes `spacing` apart, each `length` long, climbing a fifth and back (or on one key).
inline std::vector<TrackNote> climbing(int count, double spacing, double length, bool oneKey = false) {
    const std::int64_t steps[] = {60, 62, 64, 65, 67, 65, 64, 62};
    std::vector<TrackNote> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back(
            fixtures::target("n" + std::to_string(i), oneKey ? 60 : steps[i % 8], i * spacing, length));
    return notes;
}

// Root-position triads, one a beat. The lowest note's ID is the chord's first, the top note's
// its last.
inline std::vector<TrackNote> triads(int count) {
    std::vector<TrackNote> notes;
    for (int i = 0; i < count; ++i) {
        const std::string chord = "c" + std::to_string(i);
        const std::int64_t root = 48 + (i * 5) % 12;
        notes.push_back(fixtures::target(chord + "a", root, i, 1, chord));
        notes.push_back(fixtures::target(chord + "b", root + 4, i, 1, chord));
        notes.push_back(fixtures::target(chord + "c", root + 7, i, 1, chord));
    }
    return notes;
}

inline std::vector<TrackKind> trackKinds() {
    return {
        {"quarter notes", climbing(20, 1, 1), {{0, 120}}},
        {"48 quarter notes", climbing(48, 1, 1), {{0, 120}}},
        {"eighth notes", climbing(32, 0.5, 0.5), {{0, 120}}},
        {"sixteenth notes", climbing(48, 0.25, 0.25), {{0, 100}}},
        {"triads", triads(14), {{0, 96}}},
        {"dotted halves at 60 bpm", climbing(8, 3, 3), {{0, 60}}},
        {"quarter notes through tempo changes",
         climbing(26, 1, 1),
         {{0, 120}, {6, 84}, {13, 150}, {20, 100}}},
    };
}

} // namespace tonemoor::linejudge
