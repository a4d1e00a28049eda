#pragma once

#include "core/base/PreferenceStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tonemoor {

// Copies the known preferences once from the domain that development builds use into the
// application's own domain, never overwriting a preference the application already holds.
namespace PreferenceDomainMigration {

// Also the identifier the application uses for itself when it has no other.
inline constexpr std::string_view developmentDomain = "org.tonemoor.develop";
// A stored Boolean true here means the migration has run.
inline constexpr std::string_view markerKey = "a50MigratedPreferencesFromDevelopment";

// The keys that are copied, in the order they are copied.
const std::array<std::string_view, 16>& migratedKeys();

// Reads a whole persistent domain by name; no value when the domain does not exist.
using DomainReader = std::function<std::optional<PreferenceDictionary>(const std::string& domainName)>;

// Returns the number of keys copied into `applicationDomain`, the store of the domain named
// `bundleIdentifier`. Values are copied as stored, without conversion. Nothing is written
// until the development domain exists and holds a key; from then on the marker is written
// even when no key was copied. Never throws: when the store refuses a write, the pass stops
// there, unmarked, and the next one copies what is still missing.
std::int64_t migrate(const std::optional<std::string>& bundleIdentifier,
                     const std::string& developmentDomainName, const DomainReader& readDomain,
                     PreferenceStore& applicationDomain);

} // namespace PreferenceDomainMigration

} // namespace tonemoor
