/*
 * Fits an assessment profile to a track and converts profiles to and from JSON. Adapting works on
 * a copy and only ever removes optional demands that the player's notes cannot meet; the
 * tolerances, tempo limits and pass accuracy stay as they were. The JSON reader and writer use the
 * same keys, so a field added to the profile has to be added to both.
 */
#include "core/model/AssessmentProfileDefinition.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace tonemoor {

AssessmentProfileDefinition AssessmentProfileDefinition::adaptedToTrack(const TrackDefinition& track) const {
    const std::vector<const TrackNote*> playerNotes = track.playerNotes();

    AssessmentProfileDefinition result = *this;

    const auto groups = TrackNote::chordGroups(playerNotes);
    // all_of is true for an empty range, so a track without player notes needs the separate test.
    // Groups of 3, 2 and 1 notes fail because of the single note, and the overlap minimum is then
    // dropped.
    const bool everyGroupIsAChord =
        !groups.empty() &&
        std::all_of(groups.begin(), groups.end(), [](const auto& g) { return g.members.size() >= 2; });
    if (!everyGroupIsAChord)
        result.minimumChordOverlapBeats.reset();

    // A profile without a list of required notes stays without one.
    if (requiredNoteIDs) {
        std::unordered_set<std::string> playerIDs;
        for (const TrackNote* note : playerNotes)
            playerIDs.insert(note->id);
        // The kept IDs stay in their written order. With player notes n1 and n2, the list n1, n9
        // becomes n1.
        std::vector<std::string> kept;
        std::copy_if(requiredNoteIDs->begin(), requiredNoteIDs->end(), std::back_inserter(kept),
                     [&](const std::string& id) { return playerIDs.count(id) > 0; });
        // When nothing is left, as for a list of n9 alone, the result has no list at all rather
        // than an empty one.
        if (kept.empty())
            result.requiredNoteIDs.reset();
        else
            result.requiredNoteIDs = std::move(kept);
    }
    return result;
}

// The values fill the structure by position, so their order must match its field declarations.
// Many neighbours are doubles, and swapping two of them would still compile.
AssessmentProfileDefinition JsonCodec<AssessmentProfileDefinition>::read(const JsonValue& v) {
    return {v.required<std::string>("id"),
            v.required<AssessmentMode>("mode"),
            v.required<double>("onsetToleranceBeats"),
            v.required<double>("passAccuracy"),
            v.required<double>("minimumTempoBPM"),
            v.required<double>("maximumTempoBPM"),
            v.optional<double>("releaseToleranceBeats"),
            v.optional<std::int64_t>("velocityTolerance"),
            v.optional<ChordPitchPolicy>("chordPitchPolicy"),
            v.optional<double>("chordSpreadToleranceBeats"),
            v.optional<double>("minimumChordOverlapBeats"),
            v.optional<std::vector<std::string>>("requiredNoteIDs"),
            v.optional<double>("minimumReleaseAccuracy")};
}

// Each key is spelled as in read, which lets a written profile be read back.
JsonNode JsonCodec<AssessmentProfileDefinition>::write(const AssessmentProfileDefinition& value) {
    JsonNode node = JsonNode::object();
    node.set("id", value.id)
        .set("mode", value.mode)
        .set("onsetToleranceBeats", value.onsetToleranceBeats)
        .set("passAccuracy", value.passAccuracy)
        .set("minimumTempoBPM", value.minimumTempoBPM)
        .set("maximumTempoBPM", value.maximumTempoBPM)
        .setOptional("releaseToleranceBeats", value.releaseToleranceBeats)
        .setOptional("velocityTolerance", value.velocityTolerance)
        .setOptional("chordPitchPolicy", value.chordPitchPolicy)
        .setOptional("chordSpreadToleranceBeats", value.chordSpreadToleranceBeats)
        .setOptional("minimumChordOverlapBeats", value.minimumChordOverlapBeats)
        .setOptional("requiredNoteIDs", value.requiredNoteIDs)
        .setOptional("minimumReleaseAccuracy", value.minimumReleaseAccuracy);
    return node;
}

} // namespace tonemoor
