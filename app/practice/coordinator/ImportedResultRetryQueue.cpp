#include "app/practice/coordinator/ImportedResultRetryQueue.h"

namespace tonemoor {} // namespace tonemoor
