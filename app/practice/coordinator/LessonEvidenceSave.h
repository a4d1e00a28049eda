#pragma once

#include "app/stores/LocalLearningStore.h"
#include "core/model/LearningEvidence.h"

#include <exception>
#include <functional>
#include <vector>

namespace tonemoor {

// Hands a batch of evidence to the learning store's worker and returns at once; `finished`
// runs later on the GUI thread, once, with the store's failure or none. It holds no object of
// the caller's: the caller's closure guards what it touches.
void saveEvidenceInBackground(LocalLearningStore& store, std::vector<LearningEvidence> batch,
                              std::function<void(std::exception_ptr)> finished);

} // namespace tonemoor
