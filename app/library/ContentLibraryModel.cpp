/*
 * Computes what the content library sheet shows from the window's state, as plain comparable
 * values that the sheet can hold against the ones it last displayed. build() gathers the library
 * issue, the repair lines, the card of a pending pack, a row for each installed learner pack and
 * the engineering section. previewCard(), packRow() and engineeringPreviewOf() work out the single
 * parts and depend on their arguments alone. Nothing here changes the state.
 */
#include "app/library/ContentLibraryModel.h"

#include "app/library/LibraryTexts.h"
#include "app/state/RootLookups.h"
#include "app/state/RootState.h"
#include "core/base/NumberText.h"
#include "core/content/ContentValidator.h"

#include <algorithm>

namespace tonemoor {

namespace {

std::string count(std::size_t value, std::string_view one, std::string_view many) {
    return countText(static_cast<std::int64_t>(value), one, many);
}

} // namespace

// Describes the pack that waits to be installed. The activation issue is worked out by the caller;
// here it only decides the card's last line and whether installing is possible.
ContentLibraryModel::Preview
ContentLibraryModel::previewCard(const ContentPack& pack, const std::optional<std::string>& activationIssue) {
    using namespace LibraryTexts;
    Preview card;
    card.title = previewTitle;
    card.identity = pack.manifest.id + versionJoiner + pack.manifest.version;
    card.counts = count(pack.worlds.size(), "world", "worlds") + " · " +
                  count(pack.lessons.size(), "lesson", "lessons") + " · " +
                  count(pack.tracks.size(), "track", "tracks") + " · " +
                  count(pack.skills.size(), "skill", "skills") + " · " +
                  count(pack.manifest.assets.size(), "media asset", "media assets");
    card.worldTitles = RootLookups::packTitle(pack, "");
    // An issue comes first and blocks installing. Without one, a pack that has dependencies gets
    // the line saying they are met, and a pack without dependencies gets no line at all. In both
    // of those cases installEnabled keeps its default of true.
    if (activationIssue) {
        card.activation = ActivationLine{"exclamationmark.triangle", cannotActivate + *activationIssue, true};
        card.installEnabled = false;
    } else if (!pack.manifest.dependencyList().empty()) {
        card.activation = ActivationLine{"checkmark.circle", dependenciesMet, false};
    }
    return card;
}

ContentLibraryModel::PackRow
ContentLibraryModel::packRow(const ContentPack& pack,
                             const std::map<std::string, std::vector<std::string>>& versions) {
    PackRow row;
    row.packID = pack.manifest.id;
    row.title = RootLookups::packTitle(pack, LibraryTexts::additionalLessons);
    row.versionText = LibraryTexts::versionPrefix + pack.manifest.version;
    row.versionMenuName = std::string(LibraryTexts::versionMenu) + ", " + row.title;
    // A pack with no entry in the map keeps an empty list, so its menu offers no version.
    if (const auto found = versions.find(pack.manifest.id); found != versions.end())
        row.versions = found->second;
    // One line for each validator warning, as "<entity>: <problem>".
    for (const ContentDiagnostic& warning : ContentValidator::warnings(pack, "pack.json"))
        row.warnings.push_back(warning.entity + ": " + warning.problem);
    return row;
}

// Decides which of the four states the engineering group is in. A loaded example wins over a
// stored error; the error counts only while there is no example, and with neither the example is
// still loading.
ContentLibraryModel::EngineeringPreview ContentLibraryModel::engineeringPreviewOf(const RootState& state) {
    using Content = EngineeringPreview::Content;
    EngineeringPreview preview;
    if (!state.acceptancePreview) {
        preview.content = state.previewError ? Content::unavailable : Content::loading;
        preview.error = state.previewError;
        return preview;
    }
    const std::string& id = state.acceptancePreview->manifest.id;
    // Only the ID is compared, so an installed pack hides the example's worlds even when its
    // version differs.
    const bool installed =
        std::any_of(state.installedPacks.begin(), state.installedPacks.end(),
                    [&](const InstalledContentPack& entry) { return entry.pack.manifest.id == id; });
    preview.content = installed ? Content::installed : Content::worlds;
    // Takes part in the comparison of previews, so an example going from "demo@1" to "demo@2"
    // makes the sheet build the group again.
    preview.packKey = id + "@" + state.acceptancePreview->manifest.version;
    return preview;
}

ContentLibraryModel ContentLibraryModel::build(const RootState& state,
                                               const std::optional<std::string>& activationIssue) {
    // Default Engineering has both flags off, so this overload leaves the whole engineering
    // section out.
    return build(state, activationIssue, Engineering{});
}

ContentLibraryModel ContentLibraryModel::build(const RootState& state,
                                               const std::optional<std::string>& activationIssue,
                                               Engineering engineering) {
    using namespace LibraryTexts;
    ContentLibraryModel model;
    model.libraryIssue = state.libraryIssue;
    // The recovery error of an interrupted restore says this; only then is a retry offered.
    model.showsRetryRecovery =
        state.libraryIssue && state.libraryIssue->find(recoveryMarker) != std::string::npos;
    // These lines come from the active pack issues, not from installedPacks, so a pack can be
    // named here without having a row below.
    for (const ActivePackIssue& issue : state.activePackIssues)
        model.repairLines.push_back(issue.packID + " " + issue.version + needsRepair + issue.reason +
                                    repairAdvice);
    if (state.pendingPack)
        model.preview = previewCard(*state.pendingPack, activationIssue);
    // Installed packs that are not learner packs get no row, but engineeringPreviewOf() still
    // takes them into account.
    for (const InstalledContentPack& installed : state.installedPacks)
        if (RootLookups::isLearnerPack(installed.pack))
            model.packs.push_back(packRow(installed.pack, state.packVersions));
    // Without the build's tools nothing of the section shows, whatever the stored switch says.
    model.showsEngineeringToggle = engineering.tools;
    model.engineeringToggleOn = engineering.tools && engineering.showContent;
    // Left unset otherwise, which tells the sheet to hide the group and drop its content.
    if (model.engineeringToggleOn)
        model.engineeringPreview = engineeringPreviewOf(state);
    return model;
}

} // namespace tonemoor
