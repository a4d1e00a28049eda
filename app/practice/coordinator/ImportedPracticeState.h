#pragma once

// What the imported, curated and repertoire practice keeps between calls: registered takes,
// results already judged and the imported wait mode.

#include "app/practice/coordinator/ImportedWaitMode.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "core/base/Uuid.h"

#include <map>
#include <set>
#include <string>

namespace tonemoor {

struct ImportedPracticeState {
    // Registered timed takes by attempt. They stay until their piece is removed, so further
    // loop passes and continuations of a take still find them.
    std::map<Uuid, ImportedPracticeContext> importAttempts;
    // Result IDs already turned into results in this process: a result is made once.
    std::set<std::string> consumedImportResultIDs;
    // Of those, the ones the library would never take, which were let go.
    std::set<std::string> droppedImportResultIDs;
    // The passage of the imported-piece screen's wait mode, with its context and identity.
    ImportedWaitMode wait;
};

} // namespace tonemoor
