#pragma once

// A MIDI file the content brings (a curated piece's, a lesson's supplied file) as the learner's
// imported-MIDI library keeps it. The library keeps one record per file's bytes: the content's
// own copy is the record its import made, under the name it gives; a learner who imported the
// same bytes first holds that record under a name of their own, and it stays theirs.

#include <string>

namespace tonemoor {

struct ContentMIDICopy {
    std::string title;      // the curated piece's; empty for a lesson's file
    std::string recordName; // the name the content's import gives its record
    bool operator==(const ContentMIDICopy&) const = default;
};

} // namespace tonemoor
