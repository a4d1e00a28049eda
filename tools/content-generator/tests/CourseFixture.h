/*
 * Supplies YAML sources for a course as a map from file name to text, so the generator can run
 * without touching the disk. A test starts from courseFiles, or from courseWith when it needs one
 * altered text, and hands the map to generateFrom. When an error message should name a line,
 * lineOf works out that line from the same text the generator read. Each call builds a new map, so
 * an edit made for one test cannot reach another.
 */
#pragma once

// A small course in memory: a first pack with lessons, tracks and a side quest, and the
// other eight packs as bare skeletons.

#include "core/content/BundledCurriculum.h"
#include "tools/content-generator/ContentGenerator.h"

#include <map>
#include <string>

namespace tonemoor::ContentGenerator::testing {

inline const char* const courseSettings = R"(schemaVersion: 1
minimumAppVersion: 1.0.0
kind: curriculum
attribution: Fixture course.
capabilities: [note-sequence-v1, synth-backing-preview-v1, outcome-bindings-v1, panel-actions-v1,
  lesson-presentation-v1, lesson-flow-v1, chord-overlap-v1, lesson-practice-v1, programme-fluency-v1,
  musical-performance-v1]
dependencyMinimumVersion: 1.0.0
)";

// The steps in the first pack refer to these profiles by ID, except p_unused, which no step there
// names. The tracks' own tempos, 80 and 72, lie inside the ranges of the profiles they are played
// with.
inline const char* const profileLibrary = R"(profiles:
  - {id: p_wait, mode: learn, onset: 0.5, pass: 0.8, tempo: 20-220}
  - {id: p_unused, mode: learn, onset: 0.5, pass: 0.8, tempo: 20-220}
  - {id: p_practice, mode: practice, onset: 0.3, pass: 0.8, tempo: 28-160}
  - {id: p_perform, mode: perform, onset: 0.25, pass: 0.85, tempo: 50-140}
)";

// List fields appear both as a bare value and in brackets, as in the two prerequisites entries, so
// both spellings get read. In t01_melody each hand puts its double bar after two 4-beat bars, at
// beat 8, which gives the two phrases a and b that t01_melody_b relies on.
inline const char* const firstPack = R"(version: 1.0.0
skills:
  - {id: s01_middle_c, evidence: live-note, refresh: 14}
  - {id: s01_setup, evidence: hardware-confirmed}
  - {id: s01_melody_parts, evidence: live-note, prerequisites: s01_middle_c}
  - {id: s01_melody, evidence: live-note, prerequisites: [s01_middle_c], independent: true, refresh: 21}
  - {id: s01q_black, evidence: live-note}
worlds:
  - id: world_01
    title: First notes
    lessons: [w01_middle_c, w01_melody]
    required: [s01_middle_c, s01_melody]
sideQuests:
  - {id: q01_black, world: world_01, purpose: Play on black keys alone., lessons: w01q_black, outcomes: s01q_black}
tracks:
  - id: t01_melody
    tempo: 80
    phrases: [a, b]
    music: |
      RH: E4/3q D4/2q C4/1q D4q | E4w ||
          G4q F#4q E4q D4q | C4w
      LH: [C3 G3]w | C3w || G2w | C3w
  - {id: t01_melody_b, from: t01_melody, section: b}
  - {id: t01_melody_rh, from: t01_melody, hands: RH}
  - id: t01_black
    tempo: 72
    meter: 3/4
    music: |
      RH: F#4q G#4q A#4q | F#4h.
lessons:
  - id: w01_middle_c
    title: Find middle C
    minutes: 5
    outcomes: [s01_middle_c, s01_setup]
    steps:
      - layout: hw octave_default -> s01_setup
        text: Press both OCTAVE buttons together.
      - where: ins inline
        text: Middle C sits left of the two black keys in the middle.
        keys: [12]
        labels: {12: middle C}
        caption: The keyboard with middle C marked.
      - find: ns t01_melody_rh/p_wait -> s01_middle_c
        text: Play the notes as they light up.
        names: true
      - done: res
        text: You found middle C.
  - id: w01_melody
    title: A first melody
    minutes: 8
    prerequisites: [s01_middle_c]
    outcomes: [s01_melody_parts, s01_melody]
    steps:
      - listen: demo t01_melody
        text: Listen first.
      - second_half: ns t01_melody_b/p_wait -> s01_melody_parts
        text: Learn the second phrase.
      - guided: gp t01_melody/p_practice -> s01_melody_parts
        text: Play along with the clicks.
      - memory: ins inline
        text: Now the targets are hidden.
      - perform: uc t01_melody/p_perform -> s01_melody
        text: Play it from memory.
        prompt: Play the melody from memory.
      - done: res
        text: The melody is yours.
  - id: w01q_black
    title: Black keys
    minutes: 4
    outcomes: [s01q_black]
    steps:
      - black: ns t01_black/p_wait -> s01q_black
        text: Play the black keys.
      - done: res
        text: Done.
)";

inline std::map<std::string, std::string> courseFiles() {
    std::map<std::string, std::string> files{
        {"course.yaml", courseSettings}, {"profiles.yaml", profileLibrary}, {"World01.yaml", firstPack}};
    // try_emplace leaves an existing key alone, so a pack whose folder is World01 keeps the full
    // text above instead of becoming a skeleton.
    for (const auto& entry : BundledCurriculum::includedPacks())
        files.try_emplace(std::string(entry.folder) + ".yaml", "version: 1.0.0\n");
    return files;
}

// The course with one text of a source replaced; fails the test when the text is not there.
inline std::map<std::string, std::string> courseWith(const std::string& file, const std::string& from,
                                                     const std::string& to) {
    // An unknown file name throws from at() rather than adding an empty source. Just the first
    // occurrence of the text is replaced, so the text passed in must be long enough to pick out
    // the intended place.
    auto files = courseFiles();
    auto& text = files.at(file);
    const auto at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("fixture text not found: " + from);
    text.replace(at, from.size(), to);
    return files;
}

// The 1-based line of the first occurrence of the text.
inline int lineOf(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    if (at == std::string::npos)
        throw std::logic_error("fixture text not found: " + needle);
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The packs come back in a vector, and a test for the last world takes its back().
inline std::vector<GeneratedPack> generateFrom(const std::map<std::string, std::string>& files) {
    return generate(MemorySourceFiles(files));
}

} // namespace tonemoor::ContentGenerator::testing
