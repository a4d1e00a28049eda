// What the pieces page shows of a curated piece: length, bars, hands, the filters and the
// practice status kept by the imported-MIDI library.

#include "core/base/NumberText.h"
#include "core/base/Text.h"
#include "core/engine/assessment/PerformanceEvaluator.h"
#include "core/engine/time/PracticeExcerpt.h"
#include "core/engine/time/TempoTimeline.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace tonemoor {
namespace {

// The length of the white space (tab, line breaks and the Unicode space separators) that
// starts at `at`, or 0.
std::size_t whiteSpaceLength(std::string_view text, std::size_t at) {
    // Reads past the end as 0, so the look-ahead below needs no bounds tests. The cast matters
    // where char is signed: the byte 0xC2 would otherwise not compare equal to 0xC2.
    const auto byte = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    const unsigned first = byte(at);
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return 1;
    if (first == 0xC2 && (byte(at + 1) == 0x85 || byte(at + 1) == 0xA0)) // next line, no-break space
        return 2;
    if (first == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) // ogham space mark
        return 3;
    if (first == 0xE2 && byte(at + 1) == 0x80) {
        const unsigned third = byte(at + 2);
        if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF)
            return 3; // en quad to hair space, line and paragraph separators, narrow no-break space
    }
    if (first == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9F) // medium mathematical space
        return 3;
    if (first == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) // ideographic space
        return 3;
    return 0;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size();) {
        // The position just past the end counts as one space, which closes the last word. In "a
        // bc" the second space finds i equal to start and adds nothing, so the result is "a" and
        // "bc".
        const std::size_t space = i < text.size() ? whiteSpaceLength(text, i) : 1;
        if (space == 0) {
            // Steps by byte, not by character; the later bytes of a UTF-8 character lie between
            // 0x80 and 0xBF and so never look like the start of a space.
            ++i;
            continue;
        }
        if (i > start)
            result.emplace_back(text.substr(start, i - start));
        i += space;
        start = i;
    }
    return result;
}

} // namespace

double CuratedMusicPiece::wholeDurationSeconds() const {
    const auto tempo = TempoTimeline::make(track.tempoMap);
    // The same calculation as in hasValidFormAndSource, so a piece that passed verification gets
    // between 30 and 120 seconds.
    const auto seconds = tempo ? tempo->seconds(wholeSectionEndBeat()) : std::nullopt;
    return seconds.value_or(0);
}

std::int64_t CuratedMusicPiece::barCount() const {
    // Counted as in hasValidFormAndSource, which holds a verified piece to 8 to 32 bars.
    return static_cast<std::int64_t>(PracticeExcerpt::barWindows(track, 256).size());
}

std::string CuratedMusicPiece::handsLabel() const {
    bool right = false;
    bool left = false;
    for (const TrackNote& note : track.notes) {
        // Notes without a hand set neither flag, so a track with no hands named is labelled "Both
        // hands".
        right = right || note.hand == NoteHand::right;
        left = left || note.hand == NoteHand::left;
    }
    return right && !left ? "Right hand" : "Both hands";
}

bool CuratedMusicPiece::matchesFilter(const std::string& search, const std::string& level,
                                      const std::string& style, const std::string& collection,
                                      const std::string& localeIdentifier) const {
    // Any other collection value lets the piece go on to the remaining filters.
    if (collection == "Originals")
        return false;
    if (level != "All levels" && level != difficulty)
        return false;
    // The member needs this-> because the parameter style hides it.
    if (style != "All styles" && style != this->style)
        return false;
    // The spaces keep a word from matching across two fields, while different words may match in
    // different ones. A blank search has no words, and all_of then accepts the piece.
    const std::string searched = title + " " + composer + " " + subtitle;
    return std::ranges::all_of(words(search), [&](const std::string& word) {
        return Text::localizedStandardContains(searched, word, localeIdentifier);
    });
}

std::string CuratedMusicPiece::practiceStatus(const std::filesystem::path& libraryFolder) const {
    constexpr const char* ready = "Ready to practise";
    std::optional<ImportedMIDILibrary::Loaded> loaded;
    try {
        loaded.emplace(ImportedMIDILibrary(libraryFolder).load(midiSHA256));
    } catch (const std::exception&) {
        // A load that throws is shown as a piece not yet practised.
        return ready;
    }
    const std::optional<std::string> arrangement = arrangementID();
    if (!arrangement)
        return ready;
    // Points into loaded, which has to outlive the list.
    std::vector<const ImportedPracticeResult*> kept;
    if (const auto& results = loaded->metadata.practiceResults)
        for (const ImportedPracticeResult& result : *results)
            if (result.arrangementID == *arrangement)
                kept.push_back(&result);
    if (kept.empty())
        return ready;
    // Searches from the back, so the speed shown is that of the passing take stored last, not of
    // the fastest.
    const auto pass = std::find_if(kept.rbegin(), kept.rend(), [&](const ImportedPracticeResult* result) {
        return isWholeTakePass(*result);
    });
    if (pass == kept.rend())
        return "Practised";
    return "Whole take passed \xC2\xB7 " + std::to_string(truncatedPercent((*pass)->speed)) + "%";
}

std::optional<std::string> CuratedMusicPiece::arrangementID() const {
    return ImportedMIDILibrary::arrangementID(track);
}

bool CuratedMusicPiece::isWholeTakePass(const ImportedPracticeResult& result) const {
    const auto playerNotes =
        std::ranges::count_if(track.notes, [](const TrackNote& note) { return note.part == "player"; });
    // A whole take must aim at every player note: with 120 of them, a take of 119 does not pass.
    // The evaluator version is pinned, so takes judged by another version leave the status at
    // "Practised".
    return result.timed == true && result.completed == true && result.passed && !result.startBar &&
           !result.endBar && !result.segmentStartBeat &&
           (result.mode == AssessmentMode::practice || result.mode == AssessmentMode::perform) &&
           result.evaluatorVersion == PerformanceEvaluator::versionV4MusicalAnchors &&
           (!result.assistanceReasons || result.assistanceReasons->empty()) &&
           result.part == PracticePart::both && result.targetNotes == playerNotes;
}

} // namespace tonemoor
