/*
 * Turns environment variables into a hold request and stops the program where it asks. requested()
 * builds a Point. One that carries an operation can match inside the hook install() sets up, while
 * one without is acted on only by atTheEnd(). Both ways end in hold(), which blocks the calling
 * thread in a read.
 */
#include "app/platform/TestHold.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <iostream>
#include <mutex>
#include <vector>

namespace tonemoor::TestHold {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void holdForever() {
    for (;;)
        ::pause();
}

// Until the test lets the program go on, or for ever without a way to.
void hold(const Point& point) {
    if (!point.release)
        holdForever();
    char byte = 0;
    ssize_t count = 0;
    // A byte read (1) and a closed other end (0) both leave the loop; only a read broken off by a
    // signal is tried again.
    do {
        count = ::read(*point.release, &byte, 1);
    } while (count < 0 && errno == EINTR);
    // A descriptor that cannot be read lets nothing go on: the test kills the program.
    if (count < 0)
        holdForever();
}

} // namespace

std::optional<Point> requested(const RuntimeProfile& profile, const EnvironmentLookup& environment) {
    const std::optional<std::string> value = environment(variable);
    if (!profile.isIsolated() || !value)
        return std::nullopt;
    Point point;
    if (const std::optional<std::string> release = environment(releaseVariable)) {
        int descriptor = -1;
        const auto [end, error] =
            std::from_chars(release->data(), release->data() + release->size(), descriptor);
        // The whole text must be a number: "7x" stops the parse before its end, and "-1" parses
        // but is negative, so both give no point.
        if (error != std::errc() || end != release->data() + release->size() || descriptor < 0)
            return std::nullopt;
        point.release = descriptor;
    }
    if (*value == ending)
        return point;
    const std::size_t space = value->find(' ');
    // "write " is refused too, since an empty prefix would match every path.
    if (space == std::string::npos || space + 1 == value->size())
        return std::nullopt;
    point.operation = fromRaw<FileOperation>(value->substr(0, space));
    if (!point.operation)
        return std::nullopt;
    // Only the first space divides, so "rename a b/c" keeps the prefix "a b/c".
    point.pathPrefix = value->substr(space + 1);
    return point;
}

std::unique_ptr<Files::FaultHookScope> install(const fs::path& dataRoot, const Point& point) {
    // A once_flag can be neither copied nor moved, so the hook holds it through a pointer.
    auto told = std::make_shared<std::once_flag>();
    return std::make_unique<Files::FaultHookScope>(
        [roots = std::vector{dataRoot.lexically_normal(), Files::resolved(dataRoot)}, point,
         told](FileOperation operation, const fs::path& path) {
            if (operation != point.operation)
                return 0;
            // Some operations name the data root as written, others as resolved.
            std::string within;
            for (const fs::path& root : roots) {
                // Under the root /data, /data/a/b gives "a/b", while /other gives "../other" and
                // is passed over.
                const fs::path relative = path.lexically_normal().lexically_relative(root);
                if (!root.empty() && !relative.empty() && !relative.generic_string().starts_with(".."))
                    within = relative.generic_string();
            }
            if (within.empty() || !within.starts_with(point.pathPrefix))
                return 0;
            // Calls beside the first wait with it.
            std::call_once(*told, [&] {
                std::cerr << "tonemoor: held at " << toRaw(operation) << " " << within << std::endl;
                hold(point);
            });
            return 0;
        });
}

void atTheEnd(const std::optional<Point>& point) {
    if (!point || point->operation)
        return;
    std::cerr << "tonemoor: held at " << ending << std::endl;
    hold(*point);
}

} // namespace tonemoor::TestHold
