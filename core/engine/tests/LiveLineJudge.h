#pragma once

// An outside judge of the live feedback line, and takes played as learners play them. From the
// keys heard by a beat the judge works out what the learner did last (the latest key or chord,
// or a written note whose time passed unplayed) and which of the line's sentences are true of
// it. It shares no rule with the live judgement beyond what makes a key count for a note (the
// same key within the onset tolerance of the note's start, the earliest such key first) and the
// sizes the line is given, read from its named constants (its view, the on-time line, the beats
// a note stays news). A take says which note the learner meant each key for and when the learner
// struck it (a route may bring it to the program later), so the judge tells a key struck too late
// or too early for its note, however far off, or again after it counted, from a wrong or stray
// key, which no timing sentence is true of.

#include "core/engine/assessment/LiveFeedback.h"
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
inline const std::string betweenNotes = "That key came between notes; no note near it asked for it.";

// The name of a written note as the learner reads it under the keys (60 is C4).
inline std::string nameOf(std::int64_t pitch) {
    static const char* const names[] = {"C",       "C\u266F", "D",       "D\u266F", "E",       "F",
                                        "F\u266F", "G",       "G\u266F", "A",       "A\u266F", "B"};
    return names[pitch % 12] + std::to_string(pitch / 12 - 1);
}

// A key struck while a note still waits at the line for another key.
inline std::string wrongKeyFor(std::int64_t pitch) {
    return "That key was not the note at the line; it asked for " + nameOf(pitch) + ".";
}

inline bool tellsOfAnUncountedKey(const std::string& sentence) {
    return sentence == outside || sentence == tooEarly || sentence == tooLate || sentence == again ||
           sentence == betweenNotes || sentence.starts_with("That key was not the note at the line");
}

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
// (an index into the keys), among the keys given, each placed at the beat the learner struck it.
struct Counted {
    std::vector<TrackNote> notes;
    std::vector<std::optional<std::size_t>> keyOf;
    std::vector<std::optional<std::size_t>> noteOf; // per key
};

inline Counted count(const TrackDefinition& track, const AssessmentProfileDefinition& profile,
                     const std::vector<PlayedNote>& keys, const std::vector<double>& struckAt) {
    Counted counted;
    for (const TrackNote& note : track.notes)
        if (note.part == "player")
            counted.notes.push_back(note);
    std::stable_sort(counted.notes.begin(), counted.notes.end(), [](const TrackNote& a, const TrackNote& b) {
        return a.startBeat != b.startBeat ? a.startBeat < b.startBeat : a.id < b.id;
    });
    counted.noteOf.assign(keys.size(), std::nullopt);
    const double tolerance = profile.onsetToleranceBeats + 1e-9;
    for (std::size_t n = 0; n < counted.notes.size(); ++n) {
        const TrackNote& note = counted.notes[n];
        std::optional<std::size_t> best;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (counted.noteOf[k] || keys[k].pitch != note.pitch || std::abs(struckAt[k] - note.startBeat) > tolerance)
                continue;
            if (!best || struckAt[k] < struckAt[*best])
                best = k;
        }
        counted.keyOf.push_back(best);
        if (best)
            counted.noteOf[*best] = n;
    }
    return counted;
}

inline Counted count(const TrackDefinition& track, const AssessmentProfileDefinition& profile,
                     const std::vector<PlayedNote>& keys) {
    std::vector<double> at;
    for (const PlayedNote& key : keys)
        at.push_back(key.onsetBeat);
    return count(track, profile, keys, at);
}

// What is true of a key struck at `struck` that counted for `note`, at `beat`.
inline std::string aboutKey(const TrackNote& note, const PlayedNote& key, double struck,
                            const AssessmentProfileDefinition& profile, double beat) {
    if (!profile.releaseToleranceBeats) {
        const double error = struck - note.startBeat;
        return error < -LiveFeedback::onTimeBeats  ? early
               : error > LiveFeedback::onTimeBeats ? late
                                                   : matched;
    }
    if (!key.releaseBeat)
        return beat > note.startBeat + note.durationBeats ? letGo : keepHolding;
    const double error = (*key.releaseBeat - key.onsetBeat) - note.durationBeats;
    if (std::abs(error) <= *profile.releaseToleranceBeats)
        return matched;
    return error < 0 ? holdLonger : letGo;
}

// The sentences that are true at `beat` of what the learner did last. `meantFor` holds, for each
// key, the ID of the written note the learner meant it for (none for a key meant for no note);
// `struckAt`, when given, the beat at which the learner struck each key, where a route brought
// it to the program later, and `learnerAt` the beat the learner stands at while the program is
// at `beat`: a note has passed only once a key the learner strikes then can no longer count.
inline std::set<std::string> trueSentences(const TrackDefinition& track,
                                           const AssessmentProfileDefinition& profile,
                                           const std::vector<PlayedNote>& keys,
                                           const std::vector<std::optional<std::string>>& meantFor,
                                           double beat, const std::vector<double>& struckAt = {},
                                           std::optional<double> learnerAt = std::nullopt) {
    const double now = learnerAt.value_or(beat);
    // Keys struck before the take could count them are no part of it.
    std::vector<PlayedNote> heard;
    std::vector<std::optional<std::string>> meant;
    std::vector<double> at;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const double struck = struckAt.empty() ? keys[k].onsetBeat : struckAt.at(k);
        if (keys[k].onsetBeat > beat || struck < -profile.onsetToleranceBeats)
            continue;
        heard.push_back(heardBy({keys[k]}, beat).front());
        meant.push_back(meantFor.at(k));
        at.push_back(struck);
    }
    const Counted counted = count(track, profile, heard, at);
    const double tolerance = profile.onsetToleranceBeats;
    const auto& notes = counted.notes;

    // The latest thing that happened: a key struck, or a note whose time passed unplayed.
    std::optional<double> last;
    const auto consider = [&](double moment) { last = last ? std::max(*last, moment) : moment; };
    // A note that has left the view is no news, nor a key no note took once it lies beyond the
    // keys a frame hears.
    const auto inView = [&](const TrackNote& note) {
        return note.startBeat <= beat + LiveFeedback::targetReachBeats &&
               note.startBeat + note.durationBeats >= beat - LiveFeedback::targetReachBeats;
    };
    const auto remembered = [&](std::size_t k) {
        if (const auto n = counted.noteOf[k])
            return inView(notes[*n]);
        return heard[k].onsetBeat >= beat - LiveFeedback::pressReachBeats ||
               heard[k].releaseBeat.value_or(beat) >= beat - LiveFeedback::pressReachBeats;
    };
    for (std::size_t k = 0; k < heard.size(); ++k)
        if (remembered(k))
            consider(at[k]);
    for (std::size_t n = 0; n < notes.size(); ++n)
        if (!counted.keyOf[n] && notes[n].startBeat + tolerance < now && inView(notes[n]))
            consider(notes[n].startBeat + tolerance);
    if (!last)
        return {waiting};

    std::set<std::string> truths;
    for (std::size_t n = 0; n < notes.size(); ++n)
        if (!counted.keyOf[n] && notes[n].startBeat + tolerance == *last && inView(notes[n]))
            truths.insert(passed);
    for (std::size_t k = 0; k < heard.size(); ++k) {
        if (at[k] != *last || !remembered(k))
            continue;
        if (const auto n = counted.noteOf[k]) {
            // Any key of the chord it belongs to: a rolled chord is one gesture.
            for (std::size_t c = 0; c < notes.size(); ++c)
                if (notes[c].startBeat == notes[*n].startBeat && counted.keyOf[c])
                    truths.insert(aboutKey(notes[c], heard[*counted.keyOf[c]], at[*counted.keyOf[c]], profile,
                                           beat));
            continue;
        }
        const double struck = at[k];
        const auto asks = [&](const TrackNote& note) { return note.pitch == heard[k].pitch; };
        // Whether a note had its key by the time this one went down.
        const auto countedBefore = [&](std::size_t n) {
            return counted.keyOf[n] && at[*counted.keyOf[n]] <= struck;
        };
        // How many beats of notes start strictly between two moments.
        const auto beatsBetween = [&](double from, double to) {
            std::set<double> starts;
            for (const TrackNote& note : notes)
                if (note.startBeat > std::min(from, to) && note.startBeat < std::max(from, to))
                    starts.insert(note.startBeat);
            return static_cast<double>(starts.size());
        };
        // Whether the learner had played on past a note by then: the notes of the line's beats of
        // news or more that started after it, before this key, all had their keys.
        const auto movedOnFrom = [&](std::size_t n) {
            for (std::size_t m = 0; m < notes.size(); ++m)
                if (notes[m].startBeat > notes[n].startBeat && notes[m].startBeat < struck &&
                    !countedBefore(m))
                    return false;
            return beatsBetween(notes[n].startBeat, struck) >= LiveFeedback::newsBeats;
        };
        // A note that went by unplayed before this key, while the learner had not moved on.
        const auto passedLately = [&](std::size_t n) {
            return !countedBefore(n) && notes[n].startBeat + tolerance < struck && !movedOnFrom(n);
        };
        for (std::size_t n = 0; n < notes.size(); ++n)
            if (passedLately(n))
                truths.insert(passed);
        const auto it = std::find_if(notes.begin(), notes.end(),
                                     [&](const TrackNote& note) { return note.id == meant[k]; });
        const TrackNote* meantNote = meant[k] && it != notes.end() ? &*it : nullptr;
        const auto atTheLine = [&](const TrackNote& note) {
            return std::abs(note.startBeat - struck) <= tolerance + 1e-9;
        };

        if (meantNote && asks(*meantNote)) {
            // Meant for a note of this key, however far from it: counted already (by a key before
            // it), or missed this way or that. A note taken by a key meant for another one was
            // still missed by this key's timing; a note that went by unplayed has passed.
            const auto n = static_cast<std::size_t>(it - notes.begin());
            // Once its note has left the view, the key is one of no shown note.
            if (!inView(*it))
                truths.insert(outside);
            if (countedBefore(n))
                truths.insert(again);
            if (!countedBefore(n) || meant[*counted.keyOf[n]] != meant[k])
                truths.insert(it->startBeat > struck ? tooEarly : tooLate);
            if (!countedBefore(n) && it->startBeat < struck)
                truths.insert(passed);
            continue;
        }
        // Meant for the note at the line, which still waits for its key: the wrong key for it.
        if (meantNote && atTheLine(*meantNote) &&
            !countedBefore(static_cast<std::size_t>(it - notes.begin()))) {
            truths.insert(wrongKeyFor(meantNote->pitch));
            continue;
        }
        // A key meant for no note, or a wrong one off its note's beat: the learner meant it for no
        // note of this key, so any sentence true of it is told by the notes around it. At the line,
        // while a note there waits for another key and none there asks for this one, it is not the
        // note at the line.
        bool askedAtTheLine = false;
        std::set<std::string> wrong;
        for (std::size_t n = 0; n < notes.size(); ++n) {
            if (!atTheLine(notes[n]))
                continue;
            askedAtTheLine = askedAtTheLine || asks(notes[n]);
            if (!asks(notes[n]) && !countedBefore(n))
                wrong.insert(wrongKeyFor(notes[n].pitch));
        }
        if (!meantNote && !askedAtTheLine)
            truths.insert(wrong.begin(), wrong.end());
        const bool wrongAtTheLine = !askedAtTheLine && !wrong.empty();
        // A note of this key is near it while fewer than the line's beats of news lie between them.
        bool askedInView = false;
        bool near = false;
        for (std::size_t n = 0; n < notes.size(); ++n) {
            const TrackNote& note = notes[n];
            if (!asks(note))
                continue;
            const bool shown = inView(note);
            const bool close = beatsBetween(note.startBeat, struck) < LiveFeedback::newsBeats;
            if (countedBefore(n)) {
                askedInView = askedInView || shown;
                if (shown && close) {
                    truths.insert(again);
                    near = true;
                }
            } else if (note.startBeat < struck) {
                if (!movedOnFrom(n)) {
                    truths.insert(tooLate);
                    near = true;
                }
            } else if (shown) {
                askedInView = true;
                if (close) {
                    truths.insert(tooEarly);
                    near = true;
                }
            }
        }
        if (!askedInView)
            truths.insert(outside);
        else if (!near && !wrongAtTheLine)
            truths.insert(betweenNotes);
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

// The beat the learner stands at while the program, hearing each key `routeSeconds` late, is at
// `beat`.
inline double learnerBeat(const TrackDefinition& track, double beat, double routeSeconds) {
    if (routeSeconds == 0)
        return beat;
    const auto timeline = TempoTimeline::make(track);
    const double bpm = track.tempoMap.front().bpm;
    const double seconds = beat < 0 ? beat * 60 / bpm : *timeline->seconds(beat);
    const double learner = seconds - routeSeconds;
    return learner < 0 ? learner * bpm / 60 : *timeline->beat(learner);
}

// The keys of a take in the order they went down, as the program hears them, and for each the
// ID of the written note it was meant for (none for a key meant for no note) and the beat at
// which the learner struck it.
struct Performance {
    std::vector<PlayedNote> keys;
    std::vector<std::optional<std::string>> meantFor;
    std::vector<double> struckAt;
};

// A key struck again while still down is let go just before, as a hand must. The program hears
// each key `routeSeconds` after the learner strikes it.
inline Performance perform(const TrackDefinition& track, const Playing& playing, unsigned seed,
                           double routeSeconds = 0) {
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
        performance.keys.push_back({static_cast<std::uint8_t>(s.pitch), beatAt(s.down + routeSeconds),
                                    beatAt(s.up + routeSeconds), 100, MIDIInputOrigin::hardware,
                                    MIDIStream::liveKeys});
        performance.meantFor.push_back(s.note ? std::optional(s.note->id) : std::nullopt);
        performance.struckAt.push_back(beatAt(s.down));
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
    bool chordsOnly = false;    // only for tracks of chords
    double routeSeconds = 0;    // heard this much later through a route the program has calibrated
};

// The strokes grouped by the written chord (or single note) they were meant for, in order.
inline std::vector<std::vector<std::size_t>> chordsOf(const std::vector<Stroke>& strokes) {
    std::vector<std::vector<std::size_t>> chords;
    for (std::size_t i = 0; i < strokes.size(); ++i)
        if (i > 0 && strokes[i].note && strokes[i - 1].note &&
            strokes[i].note->startBeat == strokes[i - 1].note->startBeat)
            chords.back().push_back(i);
        else
            chords.push_back({i});
    return chords;
}

// The middle chord's first key played as a key of `to` (the previous or the next chord, or
// itself), on its beat.
inline Playing onTheBeatAsTheKeyOf(int to, std::int64_t shift = 0) {
    return [to, shift](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        const auto chords = chordsOf(strokes);
        const std::size_t middle = chords.size() / 2;
        const std::size_t from = static_cast<std::size_t>(static_cast<int>(middle) + to);
        strokes[chords[middle].front()].pitch = strokes[chords[from].front()].pitch + shift;
    };
}

// Played through a route the program has calibrated: every chord `low` to `high` seconds off
// its beat (after the first), and the top note of every third chord left out.
inline Playing throughARoute(double low, double high) {
    return [low, high](std::vector<Stroke>& strokes, std::mt19937& random) {
        holdFor(strokes, 0.9);
        const auto chords = chordsOf(strokes);
        std::vector<std::size_t> leftOut;
        for (std::size_t c = 1; c < chords.size(); ++c) {
            const double off = between(random, low, high);
            for (const std::size_t i : chords[c]) {
                strokes[i].down += off;
                strokes[i].up += off;
            }
            if (c % 3 == 1)
                leftOut.push_back(chords[c].back());
        }
        for (auto i = leftOut.rbegin(); i != leftOut.rend(); ++i)
            strokes.erase(strokes.begin() + static_cast<std::ptrdiff_t>(*i));
    };
}

// Every chord (or single note) of the take struck `step` seconds later than the one before
// played it, from the first: a learner who drifts behind (or, with a negative step, rushes).
inline Playing drifting(double step) {
    return [step](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        const auto chords = chordsOf(strokes);
        for (std::size_t c = 0; c < chords.size(); ++c)
            for (const std::size_t i : chords[c]) {
                strokes[i].down += step * static_cast<double>(c);
                strokes[i].up += step * static_cast<double>(c);
            }
    };
}

// The keys of the right hand (of every note when the track names no hands) `seconds` late.
inline Playing rightHandLate(double seconds) {
    return [seconds](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        for (Stroke& s : strokes)
            if (s.note && s.note->hand.value_or(NoteHand::right) == NoteHand::right) {
                s.down += seconds;
                s.up += seconds;
            }
    };
}

// Between the middle chord and the next, a key meant for no note: the key of the written note
// nearest `beats` from the middle chord (before it when negative).
inline Playing strayKeyOfTheNote(double beats) {
    return [beats](std::vector<Stroke>& strokes, std::mt19937&) {
        holdFor(strokes, 0.9);
        const auto chords = chordsOf(strokes);
        const std::size_t middle = chords.size() / 2;
        if (middle + 1 >= chords.size())
            return;
        const double from = strokes[chords[middle].front()].note->startBeat + beats;
        std::size_t nearest = 0;
        for (std::size_t c = 0; c < chords.size(); ++c)
            if (std::abs(strokes[chords[c].front()].note->startBeat - from) <
                std::abs(strokes[chords[nearest].front()].note->startBeat - from))
                nearest = c;
        const double at =
            (strokes[chords[middle].front()].down + strokes[chords[middle + 1].front()].down) / 2;
        strokes.push_back({strokes[chords[nearest].front()].pitch, at, at + 0.05, std::nullopt});
    };
}

// The middle note struck, let go after `up` seconds and struck again `again` seconds after the
// first, held to its end.
inline Playing doubleTap(double up, double again) {
    return [up, again](std::vector<Stroke>& s, std::mt19937&) {
        holdFor(s, 0.9);
        Stroke& first = s[middleChord(s).front()];
        const Stroke second{first.pitch, first.down + again, first.up, first.note};
        first.up = first.down + up;
        s.push_back(second);
    };
}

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
        {"a double tap", doubleTap(0.05, 0.1)},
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
        // Played right after a note left out, then the left-out note's key once more between the
        // last two notes, long after it passed.
        {"a stray key long after a note of that key was left out",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             const auto chords = chordsOf(s);
             const std::int64_t pitch = s[chords[chords.size() / 3].front()].pitch;
             const double at = 0.4 * s[chords[chords.size() - 2].front()].down +
                               0.6 * s[chords.back().front()].down;
             s.erase(s.begin() + static_cast<std::ptrdiff_t>(chords[chords.size() / 3].front()));
             s.push_back({pitch, at, at + 0.1, std::nullopt});
         }},
        {"the next note's key on the beat", onTheBeatAsTheKeyOf(1)},
        {"the key of the note that counted just before, on the beat", onTheBeatAsTheKeyOf(-1)},
        {"an octave up on the beat", onTheBeatAsTheKeyOf(0, 12)},
        {"a neighbour on the beat, then the right key 70 ms later",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             const auto chords = chordsOf(s);
             const std::size_t right = chords[chords.size() / 2].front();
             // The learner meant the slip for that note too.
             const Stroke slip{s[right].pitch + 1, s[right].down, s[right].down + 0.06, s[right].note};
             s[right].down += 0.07;
             s.push_back(slip);
         }},
        // Every 4th note trilled with the key above it, 70 ms a stroke, over its first half.
        {"trills",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             const std::size_t written = s.size();
             for (std::size_t i = 3; i < written; i += 4) {
                 const double end = s[i].down + 0.5 * (s[i].up - s[i].down);
                 s[i].up = s[i].down + 0.06;
                 for (int k = 1; s[i].down + 0.07 * k < end; ++k)
                     s.push_back({k % 2 ? s[i].pitch + 2 : s[i].pitch, s[i].down + 0.07 * k,
                                  s[i].down + 0.07 * k + 0.06, k % 2 ? std::nullopt : s[i].note});
             }
         }},
        {"every note tapped twice",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             const std::size_t written = s.size();
             for (std::size_t i = 0; i < written; ++i) {
                 s.push_back({s[i].pitch, s[i].down + 0.1, s[i].up, s[i].note});
                 s[i].up = s[i].down + 0.05;
             }
         }},
        {"through a route heard 0.05 s late, 40-90 ms late, chords a note short", throughARoute(0.04, 0.09),
         false, false, 0.05},
        {"through a route heard 0.1 s late, 40-90 ms late, chords a note short", throughARoute(0.04, 0.09),
         false, false, 0.1},
        {"through a route heard 0.15 s late, 40-90 ms early, chords a note short",
         throughARoute(-0.09, -0.04), false, false, 0.15},
        {"through a route heard 0.1 s late, 20-40 ms either way, chords a note short",
         throughARoute(-0.04, 0.04), false, false, 0.1},
        {"the middle note struck, let go after 30 ms and struck again 60 ms after the first, held",
         doubleTap(0.03, 0.06)},
        // The first note's key reaches the program after beat zero, yet was struck before it.
        {"through a route heard 0.105 s late, 80 ms early",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             shiftBy(s, -0.08);
         },
         false, false, 0.105},
        {"drifting behind, 60 ms more with every note", drifting(0.06)},
        {"rushing, 40 ms sooner with every note", drifting(-0.04)},
        {"a bar late",
         [](std::vector<Stroke>& s, std::mt19937&) {
             holdFor(s, 0.9);
             // Four beats at the tempo of the first note.
             shiftBy(s, 4 * (s.front().up - s.front().down) / (0.9 * s.front().note->durationBeats));
         }},
        {"the right hand 250 ms late", rightHandLate(0.25)},
        {"a stray key between notes, of a note five beats on", strayKeyOfTheNote(5)},
        {"a stray key eight beats after a note of that key", strayKeyOfTheNote(-8)},
        // A period of the tune behind before long, so that its keys count by chance for the
        // notes of the next one.
        {"at 70 % of the tempo", atShareOfTheTempo(0.7)},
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

// Broken chords up over two octaves and down again, so that a key an octave up is a key of the
// piece.
inline std::vector<TrackNote> arpeggios(int count) {
    const std::int64_t steps[] = {60, 64, 67, 72, 76, 79, 76, 72, 67, 64};
    std::vector<TrackNote> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back(fixtures::target("n" + std::to_string(i), steps[i % 10], i, 1));
    return notes;
}

// Two-note chords, one a beat.
inline std::vector<TrackNote> pairs(int count) {
    std::vector<TrackNote> notes;
    for (int i = 0; i < count; ++i) {
        const std::string chord = "p" + std::to_string(i);
        notes.push_back(fixtures::target(chord + "a", 48 + i % 5, i, 1, chord));
        notes.push_back(fixtures::target(chord + "b", 55 + i % 5, i, 1, chord));
    }
    return notes;
}

// A scale up two octaves from C3 and down again, so that most keys come back only long after.
inline std::vector<TrackNote> scale() {
    const std::int64_t steps[] = {0, 2, 4, 5, 7, 9, 11};
    std::vector<std::int64_t> up;
    for (int i = 0; i <= 14; ++i)
        up.push_back(48 + 12 * (i / 7) + steps[i % 7]);
    std::vector<TrackNote> notes;
    for (std::size_t i = 0; i < 2 * up.size() - 1; ++i)
        notes.push_back(fixtures::target("n" + std::to_string(i),
                                         up[i < up.size() ? i : 2 * up.size() - 2 - i],
                                         static_cast<double>(i), 1));
    return notes;
}

// Eighth notes in the right hand over a quarter-note bass in the left.
inline std::vector<TrackNote> eighthsOverABass(int beats) {
    std::vector<TrackNote> notes = climbing(2 * beats, 0.5, 0.5);
    for (TrackNote& note : notes) {
        note.pitch += 12;
        note.hand = NoteHand::right;
    }
    for (int i = 0; i < beats; ++i) {
        TrackNote bass = fixtures::target("b" + std::to_string(i), 48 + (i % 4) * 2, i, 1);
        bass.hand = NoteHand::left;
        notes.push_back(bass);
    }
    return notes;
}

// Eighth notes in the right hand climbing from C4 over quarter notes in the left on C4, D4, E4 and
// F4, each a quarter of a beat after the beat: two hands on the same keys.
inline std::vector<TrackNote> sameKeysInTwoHands(int beats) {
    std::vector<TrackNote> notes = climbing(2 * beats, 0.5, 0.25);
    for (TrackNote& note : notes)
        note.hand = NoteHand::right;
    for (int i = 0; i < beats; ++i) {
        TrackNote left = fixtures::target("b" + std::to_string(i), 60 + (i % 4) * 2, i + 0.25, 0.25);
        left.hand = NoteHand::left;
        notes.push_back(left);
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
        {"arpeggios over two octaves", arpeggios(24), {{0, 120}}},
        {"two-note chords", pairs(16), {{0, 120}}},
        // Longer than the keys a frame hears reach: a key struck for one stays judged.
        {"ten-beat notes at 60 bpm", climbing(5, 10, 10), {{0, 60}}},
        {"quarter notes through tempo changes",
         climbing(26, 1, 1),
         {{0, 120}, {6, 84}, {13, 150}, {20, 100}}},
        {"a scale up two octaves and down", scale(), {{0, 120}}},
        {"eighths over a bass line", eighthsOverABass(16), {{0, 120}}},
    };
}

} // namespace tonemoor::linejudge
