#pragma once

#include "core/content/ContentPackLibrary.h"
#include "core/model/RepertoirePieceDefinition.h"

#include <string>

namespace tonemoor {

// A course piece: one repertoire piece of an installed pack.
struct InstalledRepertoirePiece {
    InstalledContentPack installed;
    RepertoirePieceDefinition definition;

    // The pack's ID, ":" and the piece's ID.
    std::string id() const { return installed.pack.manifest.id + ":" + definition.id; }

    bool operator==(const InstalledRepertoirePiece&) const = default;
};

} // namespace tonemoor
