#pragma once

#include "core/content/ContentPackLibrary.h"
#include "core/model/ContentPack.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

class RootState;

// What the content library sheet shows, computed from the window's state on every change.
struct ContentLibraryModel {
    struct ActivationLine {
        std::string symbol;
        std::string text;
        bool warning = false;
        bool operator==(const ActivationLine&) const = default;
    };
    // The card of a validated pack waiting to be installed.
    struct Preview {
        std::string title;
        std::string identity; // "<id> · version <version>"
        std::string counts;
        std::string worldTitles;
        std::optional<ActivationLine> activation;
        bool installEnabled = true;
        bool operator==(const Preview&) const = default;
    };
    struct PackRow {
        std::string packID;
        std::string title;
        std::string versionText;     // also the version menu's title
        std::string versionMenuName; // "Version, <title>": the menu as a screen reader names it
        std::vector<std::string> versions;
        std::vector<std::string> warnings;
        bool operator==(const PackRow&) const = default;
    };

    // The engineering section's group: what it holds.
    struct EngineeringPreview {
        enum class Content {
            loading,     // the example is still being read: a progress line
            unavailable, // it could not be read: a placeholder with `error` when there is one
            installed,   // a pack of the example's ID is installed: nothing
            worlds,      // one block per world of the example
        };
        Content content = Content::loading;
        std::optional<std::string> error;
        std::string packKey; // the example's ID and version, for `worlds`
        bool operator==(const EngineeringPreview&) const = default;
    };
    // What the engineering section reads: the build's tools and the learner's switch.
    struct Engineering {
        bool tools = false;
        bool showContent = false;
    };

    std::optional<std::string> libraryIssue;
    bool showsRetryRecovery = false;
    std::vector<std::string> repairLines;
    std::optional<Preview> preview;
    std::vector<PackRow> packs;
    // With the engineering tools only: the toggle "Show engineering examples" and its value.
    bool showsEngineeringToggle = false;
    bool engineeringToggleOn = false;
    // With the tools and the switch on: the group "Engineering diagnostic preview".
    std::optional<EngineeringPreview> engineeringPreview;

    bool operator==(const ContentLibraryModel&) const = default;

    // `activationIssue`: why the pending pack could not join the active packs, if it could not.
    static ContentLibraryModel build(const RootState& state,
                                     const std::optional<std::string>& activationIssue);
    static ContentLibraryModel build(const RootState& state,
                                     const std::optional<std::string>& activationIssue, Engineering engineering);
    static EngineeringPreview engineeringPreviewOf(const RootState& state);
    static Preview previewCard(const ContentPack& pack, const std::optional<std::string>& activationIssue);
    static PackRow packRow(const ContentPack& pack,
                           const std::map<std::string, std::vector<std::string>>& versions);
};

} // namespace tonemoor
