// The root controller's engineering example: the pack the content library's engineering
// section previews, compiled into the program and decoded from its bytes.

#include "app/shell/root/RootController.h"

#include "app/platform/Tasks.h"
#include "app/shell/root/EngineeringExample.h"
#include "core/content/ContentPackLoader.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <QPointer>

#include <future>
#include <string_view>
#include <variant>

namespace tonemoor {

QCoro::Task<> RootController::installBundledEngineeringExample() {
    if (!services_.engineeringTools)
        co_return;
    const QPointer<RootController> self(this);
    // Decoding and validating a pack is work for a worker, however small the pack.
    using Decoded = std::variant<ContentPack, std::string>;
    std::string bytes = services_.engineeringExample ? *services_.engineeringExample
                                                     : std::string(resources::engineeringExampleJson());
    auto decoding = Tasks::result(std::async(std::launch::async, [bytes = std::move(bytes)]() -> Decoded {
        try {
            // No folder: the example is never installed, and so it may bring no media.
            return ContentPackLoader::decodeWithoutDirectory(
                bytes, "pack.json", A50RuntimeCompatibility::appVersion(),
                A50RuntimeCompatibility::supportedCapabilities());
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    }));
    Decoded decoded = co_await std::move(decoding);
    if (!self)
        co_return;
    if (auto* pack = std::get_if<ContentPack>(&decoded)) {
        state_.acceptancePreview = std::move(*pack);
        state_.previewError.reset();
    } else {
        state_.acceptancePreview.reset();
        state_.previewError = std::get<std::string>(std::move(decoded));
    }
    state_.publish();
}

} // namespace tonemoor
