#include "app/library/LibraryHost.h"

namespace tonemoor {

LibraryHost::~LibraryHost() = default;

} // namespace tonemoor
