#include "app/platform/TestHold.h"

#include <unistd.h>

#include <iostream>
#include <mutex>
#include <vector>

namespace tonemoor::TestHold {

namespace fs = std::filesystem;

std::optional<Point> requested(const RuntimeProfile& profile, const EnvironmentLookup& environment) {
    const std::optional<std::string> value = environment(variable);
    if (!profile.isIsolated() || !value)
        return std::nullopt;
    const std::size_t space = value->find(' ');
    if (space == std::string::npos || space + 1 == value->size())
        return std::nullopt;
    const std::optional<FileOperation> operation = fromRaw<FileOperation>(value->substr(0, space));
    if (!operation)
        return std::nullopt;
    return Point{*operation, value->substr(space + 1)};
}

std::unique_ptr<Files::FaultHookScope> install(const fs::path& dataRoot, const Point& point) {
    auto told = std::make_shared<std::once_flag>();
    return std::make_unique<Files::FaultHookScope>(
        [roots = std::vector{dataRoot.lexically_normal(), Files::resolved(dataRoot)}, point,
         told](FileOperation operation, const fs::path& path) {
            if (operation != point.operation)
                return 0;
            // Some operations name the data root as written, others as resolved.
            std::string within;
            for (const fs::path& root : roots) {
                const fs::path relative = path.lexically_normal().lexically_relative(root);
                if (!root.empty() && !relative.empty() && !relative.generic_string().starts_with(".."))
                    within = relative.generic_string();
            }
            if (within.empty() || !within.starts_with(point.pathPrefix))
                return 0;
            std::call_once(*told, [&] {
                std::cerr << "tonemoor: held at " << toRaw(operation) << " " << within << std::endl;
            });
            for (;;)
                ::pause();
        });
}

} // namespace tonemoor::TestHold
