#pragma once

#include "core/base/Files.h"

#include <cerrno>
#include <filesystem>
#include <string>

namespace tonemoor::testing {

// While it lives, every write of the file layer below `folder` fails as on a full disk; the
// rest of the file system works as usual.
class FullFolder {
public:
    explicit FullFolder(const std::filesystem::path& folder)
        : scope_([prefix = folder.lexically_normal().string() + "/"](FileOperation operation,
                                                                     const std::filesystem::path& path) {
              const bool below = path.lexically_normal().string().starts_with(prefix);
              return below && operation == FileOperation::write ? ENOSPC : 0;
          }) {}

private:
    Files::FaultHookScope scope_;
};

} // namespace tonemoor::testing
