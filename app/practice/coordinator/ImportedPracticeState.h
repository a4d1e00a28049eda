#pragma once

namespace tonemoor {

// What the imported, curated and repertoire practice keeps between calls: registered takes, results already
// judged and the imported wait mode.
struct ImportedPracticeState {};

} // namespace tonemoor
