#pragma once

// The reviewed pieces that ship with the application: each a written practice track backed
// by a Standard MIDI File beside the catalogue. The catalogue is verified whole at start-up,
// so the track the learner is judged against is exactly the music of the shipped file and
// fits the A50's keys; a catalogue that fails any rule is not offered at all.

#include "core/base/Error.h"
#include "core/base/Json.h"
#include "core/model/AssessmentProfileDefinition.h"
#include "core/model/ContentPack.h"
#include "core/model/StoredMIDIFile.h"
#include "core/model/TrackDefinition.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

// Every refusal of the catalogue; the description is the text itself.
class CuratedMusicError : public Error {
public:
    enum class Case { invalid };

    static CuratedMusicError invalid(std::string text) { return CuratedMusicError(std::move(text)); }

    Case errorCase() const { return Case::invalid; }
    const std::string& text() const { return description(); }
    bool operator==(const CuratedMusicError& other) const { return text() == other.text(); }

private:
    explicit CuratedMusicError(std::string text) : Error(std::move(text)) {}
};

// A named section of a piece's track.
struct CuratedMusicPhrase {
    std::string id;
    std::string title;
    double startBeat = 0;
    double endBeat = 0;

    bool operator==(const CuratedMusicPhrase&) const = default;
};

// Where the music comes from and under which terms it is shipped.
struct CuratedMusicSource {
    std::string url;
    std::string edition;
    std::string workStatus;
    std::string licence;
    std::string licenceURL;
    std::string attribution;
    std::string changes;

    bool operator==(const CuratedMusicSource&) const = default;
};

struct CuratedMusicPiece {
    std::string id;
    std::string version;
    std::string title;
    std::string composer;
    std::string subtitle;
    std::string difficulty;
    std::string style;
    std::string colour;
    std::string artwork;
    std::string preparation;
    std::string practiceGuide;
    std::vector<std::string> suggestedLessonIDs;
    std::string midiPath; // relative to the catalogue's folder
    std::string midiSHA256;
    TrackDefinition track;
    std::vector<CuratedMusicPhrase> phrases;
    AssessmentProfileDefinition profile;
    CuratedMusicSource source;

    bool operator==(const CuratedMusicPiece&) const = default;

    // The end of the track's first section named "whole"; 0 when there is none.
    double wholeSectionEndBeat() const;
    // The time at the whole section's end at the written tempo; 0 when it cannot be timed.
    double wholeDurationSeconds() const;
    std::int64_t barCount() const;
    // "Right hand" when every note that names a hand names the right one; "Both hands" else.
    std::string handsLabel() const;
    // The pieces page's filters. The search matches when every word of it is found, ignoring
    // case and accents, in the title, composer and subtitle, under the locale (the user's
    // when empty).
    bool matchesFilter(const std::string& search, const std::string& level, const std::string& style,
                       const std::string& collection, const std::string& localeIdentifier = {}) const;
    // The card's status line, from the takes kept for the piece's MIDI file in the
    // imported-MIDI library at the folder. Never fails.
    std::string practiceStatus(const std::filesystem::path& libraryFolder) const;
    // The identifier under which takes of the written track are stored.
    std::optional<std::string> arrangementID() const;
    // Whether a take was a passed, timed, unassisted run through the whole written piece.
    bool isWholeTakePass(const ImportedPracticeResult& result) const;
};

struct CuratedMusicLibrary {
    // The catalogue file is refused unread from this size on.
    static constexpr std::uint64_t catalogueByteLimit = 2'999'999;
    static constexpr const char* catalogueFileName = "catalogue.json";

    std::int64_t version = 0;
    std::vector<CuratedMusicPiece> pieces;

    bool operator==(const CuratedMusicLibrary&) const = default;

    // The eight pieces a complete catalogue holds, compared as a set.
    static const std::set<std::string>& pieceIDs();

    // Reads "catalogue.json" in the folder and verifies it with the MIDI files beside it.
    // Errors of reading, decoding and the MIDI reader pass through unchanged.
    static CuratedMusicLibrary loadBundled(const std::filesystem::path& folder);
    // Throws the first rule the library breaks as a CuratedMusicError.
    static void verify(const std::filesystem::path& folder, const CuratedMusicLibrary& library);
    // Throws when a piece suggests a lesson that no installed pack holds.
    static void verifySuggestedLessons(const std::vector<ContentPack>& packs,
                                       const std::vector<CuratedMusicPiece>& pieces);
};

template <> struct JsonCodec<CuratedMusicPhrase> {
    static CuratedMusicPhrase read(const JsonValue& v);
    static JsonNode write(const CuratedMusicPhrase& value);
};
template <> struct JsonCodec<CuratedMusicSource> {
    static CuratedMusicSource read(const JsonValue& v);
    static JsonNode write(const CuratedMusicSource& value);
};
template <> struct JsonCodec<CuratedMusicPiece> {
    static CuratedMusicPiece read(const JsonValue& v);
    static JsonNode write(const CuratedMusicPiece& value);
};
template <> struct JsonCodec<CuratedMusicLibrary> {
    static CuratedMusicLibrary read(const JsonValue& v);
    static JsonNode write(const CuratedMusicLibrary& value);
};

} // namespace tonemoor
