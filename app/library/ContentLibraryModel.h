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
        std::string versionText; // also the version menu's title
        std::vector<std::string> versions;
        std::vector<std::string> warnings;
        bool operator==(const PackRow&) const = default;
    };

    std::optional<std::string> libraryIssue;
    bool showsRetryRecovery = false;
    std::vector<std::string> repairLines;
    std::optional<Preview> preview;
    std::vector<PackRow> packs;

    bool operator==(const ContentLibraryModel&) const = default;

    // `activationIssue`: why the pending pack could not join the active packs, if it could not.
    static ContentLibraryModel build(const RootState& state,
                                     const std::optional<std::string>& activationIssue);
    static Preview previewCard(const ContentPack& pack, const std::optional<std::string>& activationIssue);
    static PackRow packRow(const ContentPack& pack,
                           const std::map<std::string, std::vector<std::string>>& versions);
};

} // namespace tonemoor
