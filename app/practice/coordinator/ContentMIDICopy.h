#pragma once

// A MIDI file the content brings (a curated piece's, a lesson's supplied file) as the learner's
// imported-MIDI library keeps it. The library keeps one record per file's bytes: the content's
// own copy is the record its import made, which carries the library's content mark; a record
// of the same bytes the learner imported is theirs, and the history of the piece or lesson is
// kept in it too.

#include <string>

namespace tonemoor {

struct ContentMIDICopy {
    std::string title;            // the curated piece's; empty for a lesson's file
    std::string lessonTitle = {}; // the first lesson that supplies the file; empty when none does
    std::string packTitle = {};   // what the pack declaring the file is called; empty for a piece's
    bool operator==(const ContentMIDICopy&) const = default;
};

} // namespace tonemoor
