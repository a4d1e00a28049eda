/*
 * Supplies the titles, options and history rows of a curated piece's panel and carries out its
 * choices. The piece is fixed at construction, while the selection, speed, part and mode live in
 * the screen's setup, so the panel keeps no copy that could drift. Each choice writes to that
 * setup, drops the selected start beat and saves last, so that what is saved is the complete new
 * state. Changes come back through the forwarded changed signal, after which the getters give
 * fresh values.
 */
#include "app/pieces/CuratedPanelModel.h"

#include "app/imports/MIDIImportContent.h"
#include "app/pieces/RehearsalModel.h"
#include "core/base/PlatformWords.h"
#include "core/engine/notation/TrackPartSelector.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/PracticeExcerpt.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

std::string CuratedPanelTexts::listenCaption() {
    return "Simple " + std::string(PlatformWords::computer) +
           " tones illustrate the written notes. Your keys supply the player part.";
}

std::string CuratedPanelModel::modeTitle(AssessmentMode mode) {
    switch (mode) {
    case AssessmentMode::learn:
        return "Learn \u00B7 wait for my keys";
    case AssessmentMode::practice:
        return "Practice \u00B7 with targets";
    case AssessmentMode::perform:
        return "Perform \u00B7 targets hidden";
    }
    // Reached only by a value outside the three modes, which gets an empty title.
    return {};
}

std::string CuratedPanelModel::historyRow(const ImportedPracticeResult& result, const QLocale& locale,
                                          const std::string& handsLabel) {
    return MIDIImportContent::resultRow(result, false, locale, handsLabel);
}

std::vector<CuratedPanelModel::Phrase> CuratedPanelModel::phrases(const CuratedMusicPiece& piece) {
    std::vector<Phrase> shown;
    const auto meter = MeterTimeline::make(piece.track.meterMap);
    for (const CuratedMusicPhrase& phrase : piece.phrases) {
        // These defaults stand when the track has no usable meter map, so such a phrase is shown
        // as bars 1 to 1.
        std::int64_t first = 1;
        std::int64_t last = 1;
        if (meter) {
            if (const auto start = meter->position(phrase.startBeat))
                first = start->barNumber;
            const auto end = meter->position(phrase.endBeat);
            // The end beat is exclusive, so the bar it falls in is not part of the phrase. In 4/4
            // a phrase from beat 0 to 16 ends where bar 5 begins and shows bars 1 to 4. An end
            // without a position counts as bar 2, which gives 1.
            last = (end ? end->barNumber : 2) - 1;
        }
        shown.push_back(
            {phrase.id,
             phrase.title + " \u00B7 Bars " + std::to_string(first) + "\u2013" + std::to_string(last), first,
             last});
    }
    return shown;
}

CuratedPanelModel::CuratedPanelModel(MIDIImportModel& screen, CuratedMusicPiece piece, QObject* parent)
    : QObject(parent), screen_(screen), piece_(std::move(piece)) {
    // The bar list is built once, since the piece never changes afterwards; fromBars and
    // throughBars both draw on it.
    for (const PracticeWindow& window : PracticeExcerpt::barWindows(piece_.track, 256))
        bars_.push_back(window.barNumber);
    // The screen is held by reference and must outlive this object. Changes in it, its setup or
    // its audio are all passed on as one signal, so a view needs to listen only here.
    connect(&screen_, &ViewModel::changed, this, &CuratedPanelModel::changed);
    connect(&screen_.setup(), &MIDIPieceSetup::changed, this, &CuratedPanelModel::changed);
    connect(&screen_.audio(), &MetronomeAudioCheck::changed, this, &CuratedPanelModel::changed);
}

std::string CuratedPanelModel::listenTitle() const {
    const MetronomeAudioCheck& audio = screen_.audio();
    // Preparing counts as playing, matching toggleGuidePlayback, so the title always names what a
    // press would do.
    return audio.isRunning() || audio.isPreparing() ? CuratedPanelTexts::stopListening
                                                    : CuratedPanelTexts::listen;
}

std::vector<std::int64_t> CuratedPanelModel::fromBars() const {
    return bars_;
}

std::vector<std::int64_t> CuratedPanelModel::throughBars() const {
    std::vector<std::int64_t> bars;
    // Only bars from the selected first bar onward are offered: with bars 1 to 8 and bar 5
    // selected, the list is 5, 6, 7, 8. This is what keeps a passage from ending before it starts.
    for (const std::int64_t bar : bars_)
        if (bar >= screen_.setup().selectedBar())
            bars.push_back(bar);
    return bars;
}

CuratedPanelModel::Options CuratedPanelModel::speedOptions() const {
    Options options;
    for (const double speed : RehearsalModel::speeds())
        options.emplace_back(MIDIImportContent::speedTitle(speed), speed);
    const double current = screen_.setup().speed();
    // A current speed that is not one of the presets is added at the end, out of order, so the
    // list always contains the value in force. The comparison is exact.
    if (std::ranges::find(RehearsalModel::speeds(), current) == RehearsalModel::speeds().end())
        options.emplace_back(MIDIImportContent::speedTitle(current), current);
    return options;
}

std::vector<std::pair<std::string, PracticePart>> CuratedPanelModel::handOptions() const {
    std::vector<std::pair<std::string, PracticePart>> options;
    for (const PracticePart part : TrackPartSelector::availableParts(piece_.track))
        options.emplace_back(
            part == PracticePart::both ? piece_.handsLabel() : RehearsalModel::partTitle(part), part);
    return options;
}

bool CuratedPanelModel::showsOpenPlayer() {
    return screen_.selectedPracticeTrack().has_value();
}

bool CuratedPanelModel::showsPartialCaption() const {
    // Either limit is enough: a passage shorter than the piece, or a single part of it.
    return !screen_.setup().wholePiece() || screen_.setup().practicePart() != PracticePart::both;
}

std::vector<std::string> CuratedPanelModel::history(const QLocale& locale) const {
    const auto& results = screen_.practiceResults();
    std::vector<std::string> rows;
    // Capping by the number of results also protects the unsigned index below, which would wrap
    // around if it went under zero.
    const std::size_t shown = std::min(results.size(), historyLimit);
    for (std::size_t i = 0; i < shown; ++i)
        rows.push_back(historyRow(results[results.size() - 1 - i], locale, piece_.handsLabel()));
    return rows;
}

void CuratedPanelModel::toggleGuidePlayback() {
    MetronomeAudioCheck& audio = screen_.audio();
    // A press while the audio is still preparing stops it rather than starting a second playback.
    if (!audio.isRunning() && !audio.isPreparing())
        screen_.playTrackOnMac(piece_.track);
    else
        audio.stop(false);
}

void CuratedPanelModel::choosePassage(bool whole) {
    MIDIPieceSetup& setup = screen_.setup();
    setup.setWholePiece(whole);
    // A start beat picked within the former passage may not lie in the new one, so it is cleared
    // along with the bar loop.
    setup.setSelectedStartBeat(std::nullopt);
    setup.setLoopBar(false);
    screen_.savePracticeChoices();
}

void CuratedPanelModel::chooseFrom(std::int64_t bar) {
    MIDIPieceSetup& setup = screen_.setup();
    setup.setSelectedBar(bar);
    // Moving the start past the end pulls the end along: if the end is still 6 when bar 9 is
    // chosen, the passage becomes bar 9 alone.
    if (setup.selectedEndBar() < bar)
        setup.setSelectedEndBar(bar);
    setup.setSelectedStartBeat(std::nullopt);
    screen_.savePracticeChoices();
}

void CuratedPanelModel::chooseThrough(std::int64_t bar) {
    MIDIPieceSetup& setup = screen_.setup();
    // The bar is not compared with the first one here, so callers should pass a value from
    // throughBars.
    setup.setSelectedEndBar(bar);
    setup.setSelectedStartBeat(std::nullopt);
    screen_.savePracticeChoices();
}

void CuratedPanelModel::chooseSpeed(double speed) {
    screen_.setup().setSpeed(speed);
    screen_.setup().setSelectedStartBeat(std::nullopt);
    screen_.savePracticeChoices();
}

void CuratedPanelModel::choosePart(PracticePart part) {
    screen_.setup().setPracticePart(part);
    screen_.setup().setSelectedStartBeat(std::nullopt);
    screen_.savePracticeChoices();
}

void CuratedPanelModel::chooseMode(AssessmentMode mode) {
    screen_.setup().setSessionMode(mode);
    screen_.setup().setSelectedStartBeat(std::nullopt);
    screen_.savePracticeChoices();
}

void CuratedPanelModel::openPlayer() {
    screen_.openPlayer();
}

void CuratedPanelModel::prepareWholePerformance() {
    // The guide is stopped first so that it does not sound on into the performance.
    screen_.audio().stop(false);
    MIDIPieceSetup& setup = screen_.setup();
    // Every setting that could narrow the performance is reset, whatever was chosen before; the
    // speed alone is left as it stands.
    setup.setWholePiece(true);
    setup.setPracticePart(PracticePart::both);
    setup.setSessionMode(AssessmentMode::perform);
    setup.setSelectedStartBeat(std::nullopt);
    setup.setLoopBar(false);
    screen_.savePracticeChoices();
}

void CuratedPanelModel::choosePhrase(const Phrase& phrase) {
    MIDIPieceSetup& setup = screen_.setup();
    // The phrase becomes an ordinary bar passage, using the same bars its title shows, and
    // practice returns to waiting for the keys. Speed, part and bar loop keep their values.
    setup.setWholePiece(false);
    setup.setSelectedBar(phrase.firstBar);
    setup.setSelectedEndBar(phrase.lastBar);
    setup.setSelectedStartBeat(std::nullopt);
    setup.setSessionMode(AssessmentMode::learn);
    screen_.savePracticeChoices();
}

} // namespace tonemoor
