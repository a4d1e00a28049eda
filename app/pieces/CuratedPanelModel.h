#pragma once

// The curated piece's practice panel on the MIDI practice screen, without its widgets: the
// piece's guide, listening to it, the practice choices (passage, bars, speed, hands, mode),
// the named phrases and the saved history. It keeps no state: it reads and writes the screen's
// setup and saves every choice at once. GUI thread; QtCore only.

#include "app/imports/MIDIImportModel.h"

#include <QLocale>
#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonemoor {

namespace CuratedPanelTexts {
inline constexpr const char* listen = "Listen to guide";
inline constexpr const char* stopListening = "Stop listening";
inline constexpr const char* choicesTitle = "Choose your practice";
inline constexpr const char* passage = "Passage";
inline constexpr const char* whole = "Whole arrangement";
inline constexpr const char* custom = "Selected bars";
inline constexpr const char* from = "From";
inline constexpr const char* through = "Through";
inline constexpr const char* speed = "Speed";
inline constexpr const char* hands = "Hands";
inline constexpr const char* mode = "Mode";
inline constexpr const char* openPlayer = "Open player";
inline constexpr const char* partialCaption =
    "Passage or one-hand results stay practice; they do not prove the whole arrangement.";
inline constexpr const char* heldNote =
    "A held note crosses this passage boundary. Choose a wider range so its "
    "beginning and release are included.";
inline constexpr const char* prepareWhole = "Prepare a whole performance";
inline constexpr const char* wholeCaption =
    "A whole take uses the complete written part, including the held ending. Aim for 90% notes and 85% "
    "releases; "
    "key phrase entries and the ending are required. Optional library results do not clear course lessons.";
inline constexpr const char* phrasesTitle = "Named phrases";
inline constexpr const char* historyTitle = "Saved practice history";
std::string listenCaption();
} // namespace CuratedPanelTexts

class CuratedPanelModel final : public QObject {
    Q_OBJECT

public:
    struct Phrase {
        std::string id;
        std::string title; // "<title> · Bars a–b"
        std::int64_t firstBar = 1;
        std::int64_t lastBar = 1;
        bool operator==(const Phrase&) const = default;
    };
    using Options = std::vector<std::pair<std::string, double>>;

    static constexpr std::size_t historyLimit = 8;
    static std::string modeTitle(AssessmentMode mode);
    // The import screen's row, with the piece's own name for its whole part.
    static std::string historyRow(const ImportedPracticeResult& result, const QLocale& locale,
                                  const std::string& handsLabel);
    static std::vector<Phrase> phrases(const CuratedMusicPiece& piece);

    CuratedPanelModel(MIDIImportModel& screen, CuratedMusicPiece piece, QObject* parent = nullptr);

    const CuratedMusicPiece& piece() const { return piece_; }
    MIDIImportModel& screen() const { return screen_; }

    std::string listenTitle() const;
    bool wholePiece() const { return screen_.setup().wholePiece(); }
    // Bar numbers of the piece's windows (at most 256), and those the "Through" picker offers.
    std::vector<std::int64_t> fromBars() const;
    std::vector<std::int64_t> throughBars() const;
    // The three speeds; a stored speed outside them is shown too, so the picker never lies.
    Options speedOptions() const;
    std::vector<std::pair<std::string, PracticePart>> handOptions() const;
    bool showsOpenPlayer();
    bool showsPartialCaption() const;
    std::vector<std::string> history(const QLocale& locale) const;

    void toggleGuidePlayback();
    void choosePassage(bool whole);
    void chooseFrom(std::int64_t bar);
    void chooseThrough(std::int64_t bar);
    void chooseSpeed(double speed);
    void choosePart(PracticePart part);
    void chooseMode(AssessmentMode mode);
    void openPlayer();
    void prepareWholePerformance();
    void choosePhrase(const Phrase& phrase);

signals:
    void changed();

private:
    MIDIImportModel& screen_;
    CuratedMusicPiece piece_;
    std::vector<std::int64_t> bars_;
};

} // namespace tonemoor
