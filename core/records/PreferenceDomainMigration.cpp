#include "core/records/PreferenceDomainMigration.h"

#include "core/base/Error.h"

#include <set>

namespace tonemoor {

const std::array<std::string_view, 16>& PreferenceDomainMigration::migratedKeys() {
    static const std::array<std::string_view, 16> keys{
        "appearanceMode",         "keyboardLabelMode",      "noteSpellingPreference",
        "keyboardEveryOctave",    "showFallingNoteLabels",  "fallingLabelOctaves",
        "monochromeNoteRoles",    "staticPracticeNoteLane", "noteLookaheadSeconds",
        "showEngineeringContent", "metronomeGain",          "accompanimentGain",
        "previewGuideGain",       "timingCalibrationJSON",  "keyboardTransmitChannel",
        "hasSeenPracticeHelp"};
    return keys;
}

std::int64_t PreferenceDomainMigration::migrate(const std::optional<std::string>& bundleIdentifier,
                                                const std::string& developmentDomainName,
                                                const DomainReader& readDomain,
                                                PreferenceStore& applicationDomain) {
    if (!bundleIdentifier || *bundleIdentifier == developmentDomainName)
        return 0;
    const std::optional<PreferenceDictionary> development = readDomain(developmentDomainName);
    if (!development || development->empty())
        return 0;

    const std::vector<std::string> heldKeys = applicationDomain.keys();
    const std::set<std::string, std::less<>> held(heldKeys.begin(), heldKeys.end());
    // Only a stored Boolean counts: a text "true" or a number leaves the migration pending.
    if (applicationDomain.boolean(std::string(markerKey)) == true)
        return 0;

    std::int64_t copied = 0;
    try {
        for (const std::string_view key : migratedKeys()) {
            const auto found = development->find(std::string(key));
            if (found == development->end() || held.contains(key))
                continue;
            applicationDomain.set(std::string(key), found->second);
            ++copied;
        }
        applicationDomain.setBoolean(std::string(markerKey), true);
    } catch (const Error&) {
        // A store that cannot write stops the pass without its marker, so the next start
        // copies what is still missing. Start-up goes on either way.
    }
    return copied;
}

} // namespace tonemoor
