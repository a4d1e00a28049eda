#pragma once

// The curated catalogue: "catalogue.json" and one MIDI file per piece, generated from
// content/catalogue.yaml so that the written track and its MIDI file hold the same notes.

#include "tools/content-generator/CourseSource.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tonemoor::ContentGenerator {

inline constexpr const char* catalogueSourceFile = "catalogue.yaml";

// The catalogue's files by name ("catalogue.json", "ode_to_joy.mid", ...).
using CatalogueFiles = std::map<std::string, std::string>;

// Reads the catalogue source and encodes it, then verifies the result as the application
// will load it. Throws SourceError with every finding.
CatalogueFiles generateCatalogue(const SourceFiles& sources);

// Brings `folder` to exactly the catalogue's files.
void writeCatalogue(const CatalogueFiles& files, const std::filesystem::path& folder);

// One line per file that differs from the generated catalogue; empty when up to date.
std::vector<std::string> catalogueDifferences(const CatalogueFiles& files,
                                              const std::filesystem::path& folder);

} // namespace tonemoor::ContentGenerator
