#pragma once

// A MIDI file the content brings (a curated piece's, a lesson's supplied file) as the learner's
// imported-MIDI library keeps it. The library keeps one record per file's bytes: the content's
// own copy is the record its import made, which carries the library's content mark; a record
// of the same bytes without that mark (imported by the learner, or made before the mark
// existed) may be the learner's, and stays theirs.

#include <string>

namespace tonemoor {

struct ContentMIDICopy {
    std::string title; // the curated piece's; empty for a lesson's file
    bool operator==(const ContentMIDICopy&) const = default;
};

} // namespace tonemoor
