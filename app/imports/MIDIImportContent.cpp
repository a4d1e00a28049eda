/*
 * Turns the state of the MIDI import model into plain values that widgets can show: sentences, row
 * lists and enabled or visible flags. The builders for the page, the review and the focused player
 * each start from a default value, read the model and its controller, and keep nothing between
 * calls. The review is filled in stages, from file to parts, practice track, A50 version, bars and
 * passage, and returns at the first stage that is missing, so later fields stay at their defaults.
 * The button rules take plain flags and an engine snapshot instead of the model, and the text
 * helpers are shared by the builders, so a wording changed here changes wherever it is used.
 */
#include "app/imports/MIDIImportContent.h"

#include "app/imports/ImportTexts.h"
#include "core/base/NumberText.h"
#include "core/engine/notation/TrackPartSelector.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/libraries/ImportWorkflow.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace MC = MIDIImportContent;

namespace {

std::string text(std::int64_t value) {
    return integerText(value);
}

// The plural is the whole phrase with an "s" at its end, so the noun must come last and be
// regular: "accompaniment note" works, "note of accompaniment" would not.
std::string plural(std::int64_t count, const std::string& word) {
    return countText(count, word, word + "s");
}

// Where an assisted continuation began, as the learner counts bars. The result names the
// piece's bar, and the beat counts from the start of the passage played, which lies on a bar
// line of the piece: with one bar length all through, the beat in its bar follows. A piece
// whose bar length changes names the bar alone.
std::string continuationPlace(const ImportedPracticeResult& result,
                              const std::vector<MeterChange>& meterMap) {
    // A missing start beat counts as 0; `resultRow` calls this only when the beat is there.
    const double beat = result.segmentStartBeat.value_or(0);
    const auto meter = MeterTimeline::make(meterMap);
    // Without a valid timeline this is false, so such a piece is treated like one with changing
    // bars. The lengths are compared exactly with the first segment's.
    const bool oneBarLength =
        meter && std::ranges::all_of(meter->segments(), [&](const MeterTimeline::Segment& segment) {
            return segment.beatsPerBar == meter->segments().front().beatsPerBar;
        });
    if (!result.startBar)
        return MeterTimeline::placeText(meterMap, beat); // a take from the piece's first bar
    // This return also protects the dereference of `meter` below: `oneBarLength` can be true only
    // when the timeline was made.
    if (!oneBarLength)
        return "bar " + text(*result.startBar);
    const auto inPassage = meter->position(beat);
    // A beat that has no position in the timeline counts as lying in the passage's first bar,
    // which makes the offset below equal to `startBar`.
    const std::int64_t passageBar = inPassage ? inPassage->barNumber : 1;
    // The last argument is the number that the passage's first bar has in the piece. If the
    // continuation began in bar 9 of the piece and that is bar 2 of the passage, it is 9 - 2 + 1 =
    // 8.
    return MeterTimeline::placeText(meterMap, beat, *result.startBar - passageBar + 1);
}

// Capitalised because it opens a line of the review. `handTitle` answers a missing hand itself, so
// the wording for it here reaches only the hand lines.
std::string handWord(const std::optional<NoteHand>& hand) {
    if (!hand)
        return "Notes without a hand";
    return *hand == NoteHand::right ? "Right hand" : "Left hand";
}

// "left-hand notes", as a remedy's outcome names them.
std::string handNotes(const std::optional<NoteHand>& hand, std::int64_t written) {
    // The number of written notes decides between singular and plural, not the number kept: "1 of
    // 3 left-hand notes", but "0 of 1 left-hand note".
    const std::string kind = !hand ? "unassigned" : *hand == NoteHand::right ? "right-hand" : "left-hand";
    return kind + (written == 1 ? " note" : " notes");
}

// The phrase starts with the count and has no full stop, because `handLines` strings several
// together after "Left out:". `mode` matters only for the reason about too many or too wide keys.
std::string reasonPhrase(DroppedReason reason, std::int64_t count, ArrangementMode mode) {
    const std::string n = text(count);
    switch (reason) {
    case DroppedReason::easyMode:
        return n + " because Easy keeps only the main part";
    case DroppedReason::outsideKeys:
        return n + (count == 1 ? " falls" : " fall") + " outside the A50's 37 keys after the octave move";
    case DroppedReason::doubled:
        return n + (count == 1 ? " doubles" : " double") + " another note";
    case DroppedReason::tooManyOrTooWide:
        return n + " would need more keys at once, or a wider stretch, than " + MC::modeTitle(mode) +
               " allows";
    case DroppedReason::other:
        return n + " for another reason";
    }
    // Reached only by a value that no case names; the count then stands alone. The switch has no
    // default label, so a compiler can warn when a new reason is left without words.
    return n;
}

std::string outcomeText(const std::vector<HandArrangement>& hands) {
    std::string joined;
    for (std::size_t i = 0; i < hands.size(); ++i) {
        // The separator goes before an entry, so the first has none and the last of several gets
        // "and": two hands read "5 of 6 right-hand notes and 3 of 4 left-hand notes". No hands
        // give an empty text.
        if (i > 0)
            joined += i + 1 == hands.size() ? " and " : ", ";
        joined += text(hands[i].kept) + " of " + text(hands[i].written) + " " +
                  handNotes(hands[i].hand, hands[i].written);
    }
    return joined;
}

QString dateText(Instant instant, const QLocale& locale) {
    // Seconds become whole milliseconds by rounding, not by cutting: 1.9996 s gives 2000 ms. The
    // moment is then read in the computer's local time zone.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(std::llround(instant.unixSeconds() * 1000));
    // The locale's short time, without the seconds some locales give it.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // A format without ":ss" passes through unchanged. The date below keeps a fixed order of day,
    // month and year, and takes only the month's name from the locale.
    time.remove(QStringLiteral(":ss"));
    return locale.toString(moment.date(), QStringLiteral("d MMM yyyy")) + ' ' +
           locale.toString(moment.time(), time);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Words

std::string MC::roleTitle(ImportedPartRole role) {
    // The role's raw value is itself the label, so changing the raw value also changes what the
    // learner reads.
    return std::string(toRaw(role));
}

std::string MC::handTitle(std::optional<NoteHand> hand) {
    return hand ? handWord(hand) : ImportTexts::handUnknown;
}

// The reasons for dropped notes and the remedies' sentences and buttons all take the mode's name
// from here, so they agree with each other.
std::string MC::modeTitle(ArrangementMode mode) {
    return std::string(title(mode));
}

// The longer titles, with a hint after the dot. `summaryLine` and `resultRow` write the bare words
// themselves, so a renamed mode has to be changed there too.
std::string MC::sessionModeTitle(AssessmentMode mode) {
    switch (mode) {
    case AssessmentMode::learn:
        return "Learn \u00b7 wait for me";
    case AssessmentMode::practice:
        return "Practice \u00b7 with help";
    case AssessmentMode::perform:
        return "Perform \u00b7 independent";
    }
    return {};
}

std::string MC::speedTitle(double speed) {
    return text(roundedPercent(speed)) + "%";
}

const std::vector<double>& MC::speeds() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. All four values are exact in binary, so a speed taken from this list can be found
    // again with an equality test.
    static const std::vector<double> all{0.5, 0.75, 1.0, 1.25};
    return all;
}

std::string MC::formatLine(const ImportedMIDIFile& file) {
    return "Type " + text(file.format) + " \u00b7 " + plural(file.pulsesPerQuarter, "tick") +
           " per beat \u00b7 " + plural(static_cast<std::int64_t>(file.notes.size()), "note");
}

std::string MC::shiftSentence(std::int64_t shift) {
    if (shift == 0)
        return ImportTexts::keepOriginalPitches;
    // `shift` is expected in whole octaves, since the division by 12 drops any remainder. For -24
    // the magnitude is 24, which reads "2 octaves down"; for 12 the singular is chosen, "1 octave
    // up".
    const std::int64_t magnitude = shift < 0 ? -shift : shift;
    return "The selected A50 notes move together " + text(magnitude / 12) + " octave" +
           (magnitude == 12 ? "" : "s") + " " + (shift < 0 ? "down" : "up") + ", keeping their intervals.";
}

std::string MC::octaveChangesLine(std::int64_t count) {
    if (count == 0)
        return "Original pitches need no octave changes.";
    return "Original pitches need " + plural(count, "octave change") + ".";
}

std::string MC::earlierResultsTitle(std::size_t count) {
    return text(static_cast<std::int64_t>(count)) + " earlier arrangement result" + (count == 1 ? "" : "s");
}

std::string MC::resultRow(const ImportedPracticeResult& result, bool assisted, const QLocale& locale,
                          const std::string& bothHands, const std::vector<MeterChange>& meterMap) {
    std::string row;
    // A result that has a start beat still gets no passage text when `assisted` is false, and
    // `meterMap` is then not used at all.
    if (assisted && result.segmentStartBeat)
        row += "Assisted passage from " + continuationPlace(result, meterMap) + " \u00b7 ";
    row += dateText(result.recordedAt, locale).toStdString();
    // A result stored without a mode is shown as Practice, and below one without `timed` is worded
    // as a timed take, with "notes matched" in place of "targets found".
    const AssessmentMode mode = result.mode.value_or(AssessmentMode::practice);
    row += std::string(" \u00b7 ") + (mode == AssessmentMode::learn     ? "Learn"
                                      : mode == AssessmentMode::perform ? "Perform"
                                                                        : "Practice");
    row += " \u00b7 " + (result.part == PracticePart::both ? bothHands : std::string(title(result.part)));
    row += " \u00b7 " + text(roundedPercent(result.speed)) + "% speed";
    // The start bar alone decides between bars and whole piece. A missing end bar repeats the
    // start, so a result with only bar 5 reads "bars 5–5".
    row += " \u00b7 " + (result.startBar ? "bars " + text(*result.startBar) + "\u2013" +
                                               text(result.endBar.value_or(*result.startBar))
                                         : std::string("whole piece"));
    row += " \u00b7 " + text(result.matchedNotes) + "/" + text(result.targetNotes) + " " +
           (result.timed.value_or(true) ? "notes matched" : "targets found");
    row += std::string(" \u00b7 ") + (result.passed ? "passed" : "try again");
    return row;
}

// Gives one line for each hand in the report, in the report's order, and marks it as a warning
// exactly when that hand lost notes.
std::vector<ReviewLine> MC::handLines(const ArrangementReport& report, ArrangementMode mode) {
    std::vector<ReviewLine> lines;
    for (const HandArrangement& hand : report.hands) {
        std::string line = handWord(hand.hand) + ": ";
        // A hand that lost nothing needs no list of reasons, so its line ends here. Octave moves
        // are mentioned only in this case; a hand with dropped notes tells of its losses alone.
        if (hand.droppedCount() == 0) {
            line += hand.written == 1 ? "its one note kept" : "all " + text(hand.written) + " notes kept";
            if (hand.moved > 0)
                line += ", " + text(hand.moved) + " moved by octaves";
            lines.push_back({line + ".", false});
            continue;
        }
        // With 48 notes written and 40 kept, 5 doubled and 3 dropped for another reason, the line
        // reads "40 of 48 notes kept. Left out: 5 double another note; 3 for another reason."
        line += hand.kept == 0 ? "none of its " + plural(hand.written, "note") + " kept."
                               : text(hand.kept) + " of " + plural(hand.written, "note") + " kept.";
        line += " Left out: ";
        // `dropped` is walked as pairs without an index, so a flag tells whether a semicolon is
        // due.
        bool first = true;
        for (const auto& [reason, count] : hand.dropped) {
            if (!first)
                line += "; ";
            line += reasonPhrase(reason, count, mode);
            first = false;
        }
        lines.push_back({line + ".", true});
    }
    return lines;
}

RemedyOffer MC::remedyOffer(const ArrangementRemedy& remedy, const ImportedMIDIFile& file) {
    // The tail shared by the sentences below; it brings its own leading space and full stop, so
    // the text before it must end without either. The offer also carries the remedy itself, so the
    // button's action has the same values its text was made from.
    const std::string keeps = " keeps " + outcomeText(remedy.outcome) + ".";
    switch (remedy.kind) {
    case ArrangementRemedy::Kind::arrangementMode:
        return {modeTitle(remedy.mode) + keeps, "Use " + modeTitle(remedy.mode), remedy};
    case ArrangementRemedy::Kind::protectPart:
        return {"Making " + file.sourceLabel(remedy.source) + " a main part moves it with the melody and" +
                    keeps,
                "Make it a main part", remedy};
    case ArrangementRemedy::Kind::shareMainPart:
        return {"With " + file.sourceLabel(remedy.source) +
                    " as A50 support, the other main part fits one octave move and" + keeps,
                "Make it A50 support", remedy};
    case ArrangementRemedy::Kind::split:
        return {"Splitting " + file.sourceLabel(remedy.source) + " at MIDI " + text(remedy.splitPitch) +
                    keeps,
                "Split at MIDI " + text(remedy.splitPitch), remedy};
    // This sentence leaves out the outcome counts, because it already says that every note of both
    // hands is kept.
    case ArrangementRemedy::Kind::passage: {
        const std::string bars = text(remedy.startBar) + "\u2013" + text(remedy.endBar);
        return {"Bars " + bars + " keep every note of both hands.", "Practise bars " + bars, remedy};
    }
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// The player's rules

std::string MC::primaryTitle(bool pendingSaves, const EngineState& engine, AssessmentMode mode) {
    const bool learn = mode == AssessmentMode::learn;
    // Failed saves come before the engine's state, so the button offers the retry even while a
    // take is running or paused.
    if (pendingSaves)
        return ImportTexts::retrySaving;
    if (engine.preparing)
        return ImportTexts::cancelStart;
    // A paused engine still counts as running, so this test must come before the next one; the
    // other way round, "resume" would never be shown. It also applies to a paused example in
    // Learn.
    if (engine.running && engine.paused)
        return ImportTexts::resume;
    if (engine.running)
        return learn ? ImportTexts::stopExample : ImportTexts::pause;
    return learn ? ImportTexts::hearNotes : ImportTexts::startPlaying;
}

bool MC::primaryEnabled(bool pendingSaves, const EngineState& engine, AssessmentMode mode, bool loop,
                        bool connected, bool layoutConfirmed) {
    // In these states the button retries, cancels, stops, pauses or resumes, or plays the Learn
    // example. None of that waits for the A50, so a take can still be paused after the connection
    // is lost.
    if (pendingSaves || engine.running || engine.preparing || mode == AssessmentMode::learn)
        return true;
    // Without the A50 a loop plays on the computer. With it, a take waits for the layout: until
    // then no note falls onto a key, and the learner would play to an empty stage.
    return connected ? layoutConfirmed : loop;
}

std::optional<std::string> MC::primaryDisabledReason(bool enabled, bool connected) {
    if (enabled)
        return std::nullopt;
    // With the A50 connected, `primaryEnabled` refuses only for an unconfirmed layout, so the
    // connection alone is enough to pick the reason.
    return connected ? ImportTexts::confirmLayoutToPlay : ImportTexts::connectToPlay;
}

std::string MC::summaryLine(const MIDIPieceSetup& setup, const std::optional<CuratedMusicPiece>& curated) {
    const AssessmentMode mode = setup.sessionMode();
    std::string line = mode == AssessmentMode::learn     ? "Learn"
                       : mode == AssessmentMode::perform ? "Perform"
                                                         : "Practice";
    line += " \u00b7 ";
    line += setup.wholePiece()
                ? std::string("Whole piece")
                : "Bars " + text(setup.selectedBar()) + "\u2013" + text(setup.selectedEndBar());
    line += " \u00b7 ";
    // The curated piece's own label replaces the title only for the full player part; a single
    // hand is named the same way for every piece.
    line += curated && setup.practicePart() == PracticePart::both ? curated->handsLabel()
                                                                  : std::string(title(setup.practicePart()));
    line += " \u00b7 " + text(truncatedPercent(setup.speed())) + "% speed";
    return line;
}

std::string MC::tempoLine(double speed, const TrackDefinition& track) {
    const double bpm = track.tempoMap.empty() ? 60 : track.tempoMap.front().bpm;
    const double scaled = bpm * speed;
    // `std::llround` has no defined result for infinite, undefined or far too large values, so
    // those show as 0 BPM. Halves round away from zero: 98 BPM at 0.75 is 73.5 and reads 74.
    const std::int64_t rounded = std::isfinite(scaled) && std::abs(scaled) < 1e15 ? std::llround(scaled) : 0;
    return text(truncatedPercent(speed)) + "% \u00b7 " + text(rounded) + " BPM";
}

// ---------------------------------------------------------------------------------------------
// The page

PageContent MC::page(MIDIImportModel& model, const QLocale& locale) {
    PageContent page;
    page.title = ImportTexts::pageTitle;
    page.subtitle = ImportTexts::pageSubtitle;
    page.connected = model.midi().isConnected();
    page.issue = model.issue();
    page.recoveryIssue = model.controller().pendingImportQueueIssue();
    page.showsConnectionCard = model.showingConnection();
    page.connectionStatus = page.connected ? ImportTexts::connectedStatus : ImportTexts::notFoundStatus;
    page.confirmLayoutEnabled = page.connected;
    page.showsCuratedPanel = model.inputs().curatedPiece.has_value();
    // With the library shown, having no open file is an ordinary state; only a screen without the
    // library reports that its file could not be opened.
    page.showsCouldNotOpen = !model.imported() && !model.inputs().showsLibrary;
    page.showsLibrary = model.inputs().showsLibrary;
    if (page.showsLibrary) {
        for (const StoredMIDIFile& file : model.savedImports()) {
            // The size before the row is added is the index that row will get, so this test must
            // stay ahead of `emplace_back`. With no current file nothing matches and the selection
            // stays empty.
            if (file.id == model.currentSavedID())
                page.selectedFile = page.savedFiles.size();
            page.savedFiles.emplace_back(file.id, file.originalName + " \u00b7 " +
                                                      dateText(file.importedAt, locale).toStdString());
        }
        page.importing = model.isImporting();
        page.importEnabled = model.choicesEditable();
        // The order matters: the current file's existence is checked before its ID is
        // dereferenced. Stored copies that belong to curated pieces or lessons can be opened here
        // but not removed.
        page.removeEnabled = model.choicesEditable() && model.currentSavedID().has_value() &&
                             !model.isContentCopy(*model.currentSavedID());
        if (page.savedFiles.empty())
            page.libraryNote = ImportTexts::noSavedFiles;
    }
    return page;
}

// ---------------------------------------------------------------------------------------------
// The review

ReviewContent MC::review(MIDIImportModel& model, const QLocale& locale) {
    ReviewContent review;
    const auto& file = model.imported();
    // Shown when there are saved files to choose from but none is open. With no saved files at
    // all, the page's library note speaks instead.
    review.showsEmptyState = !file && !model.savedImports().empty();
    if (!file)
        return review;
    review.showsReview = true;
    const MIDIPieceSetup& setup = model.setup();
    const MetronomeAudioCheck& audio = model.audio();
    const bool busy = audio.isRunning() || audio.isPreparing();
    review.choicesEnabled = model.choicesEditable();
    // Set before the parts and the original sound, because both the missing-track message and the
    // listen button below depend on it.
    if (model.isPreparingChoices())
        review.preparing = ImportTexts::preparingTrack;

    review.fileTitle = model.pieceTitle().value_or(ImportTexts::untitledFile);
    review.formatLine = formatLine(*file);
    for (const MIDITrackChannel& source : model.noteChannels()) {
        PartChoiceRow row;
        row.source = source;
        row.label = file->sourceLabel(source);
        row.role = model.role(source);
        // Only a part the learner plays needs hands. A split already assigns them by pitch, so the
        // row shows either the split or the hand choice, not both, and suggests a split only while
        // there is none.
        const bool plays = ImportWorkflow::isPlayerRole(row.role);
        row.showsSplit = plays && model.hasSplit(source);
        row.showsHand = plays && !row.showsSplit;
        row.hand = model.hand(source);
        row.splitPitch = model.splitPitch(source);
        row.splitLabel = "Split at MIDI " + text(row.splitPitch) + ": lower notes left, higher notes right";
        row.offersSplitSuggestion = plays && !row.showsSplit && model.suggestedSplitPitch(source).has_value();
        review.rows.push_back(row);
    }

    PracticeChain& chain = model.chain();
    const auto& practice = chain.practiceTrack();
    if (!practice) {
        // The reason is given only once roles have been chosen and nothing is being prepared;
        // before that, a missing track is simply not ready yet.
        if (!model.choices().roles.empty() && !review.preparing)
            review.noPracticeTrack = chain.practiceTrackIssue().value_or(ImportTexts::noPracticeTrack);
        return review;
    }
    // An audio revision marks the notes as estimated from a recording, which changes the headings
    // here and the timing note further down.
    const bool estimated = model.audioRevision().has_value();
    review.showsOriginal = true;
    review.originalHeading = estimated ? ImportTexts::estimatedHeading : ImportTexts::originalHeading;
    review.listenOriginal = estimated ? ImportTexts::listenEstimated : ImportTexts::listenOriginal;
    review.listenEnabled = !busy && !review.preparing;
    review.showsStop = busy;
    review.originalCounts = plural(chain.practiceNoteCount("player"), "note") + " to play \u00b7 " +
                            plural(chain.practiceNoteCount("backing"), "accompaniment note");
    // A plan with an issue becomes a warning that quotes it; otherwise its number of actions is
    // the number of octave changes. Without a plan the line stays empty.
    if (const auto& plan = chain.octavePlan()) {
        if (plan->issue)
            review.octavePlanLine = {"Original pitches need simplification: " + *plan->issue, true};
        else
            review.octavePlanLine = {octaveChangesLine(static_cast<std::int64_t>(plan->actions.size())),
                                     false};
    }

    const auto& preview = chain.arrangementPreview();
    if (!preview)
        return review;
    review.showsA50Review = true;
    review.arrangementMode = setup.arrangementMode();
    for (const ArrangementRemedy& remedy : chain.remedies())
        review.remedies.push_back(remedyOffer(remedy, *file));
    // A file too long for one A50 version is arranged by passage: its bars stay offered
    // while no passage is chosen or the chosen one cannot be arranged.
    const bool byPassage = chain.arrangesPassage();
    // After this block the preview may still have no track, when the piece is arranged by passage.
    // Code further down must therefore test `preview->track` again before using it.
    if (!preview->track) {
        review.previewIssue = preview->issue;
        if (!byPassage)
            return review;
    } else {
        const TrackDefinition& arranged = *preview->track;
        review.hasPreviewTrack = true;
        const auto playerCount =
            std::ranges::count_if(arranged.notes, [](const TrackNote& n) { return n.isPlayer(); });
        review.previewHeading = "A50 preview \u00b7 " + plural(playerCount, "note") + " to play";
        if (const auto& report = chain.arrangementReport()) {
            review.handLines = handLines(*report, setup.arrangementMode());
            // The warning makes sense only when the report has both hands; a piece written for one
            // hand has no second one to lose.
            const bool twoHanded = report->find(NoteHand::left) && report->find(NoteHand::right);
            // There are two levels here: the outer optional says whether a group of notes was lost
            // entirely, the inner one which hand it belonged to. Lost notes without a hand leave
            // the inner one empty and raise no warning.
            if (const auto lost = report->lostHand(); lost && *lost && twoHanded)
                review.lostHandWarning =
                    std::string("No ") + (**lost == NoteHand::left ? "left" : "right") +
                    "-hand note is left in this A50 version, so it can be practised only as one part and a "
                    "lesson that asks for both hands cannot be met with it.";
        }
        if (preview->uniformShiftSemitones)
            review.shiftLine = shiftSentence(*preview->uniformShiftSemitones);
        review.changeCounts =
            plural(static_cast<std::int64_t>(preview->moves.size()), "note") + " moved by octaves \u00b7 " +
            plural(static_cast<std::int64_t>(preview->omitted.size()), "support note") + " omitted";
    }

    review.lastBar = chain.bars().count();
    if (review.lastBar == 0)
        return review;
    review.showsPracticeChoices = true;
    review.wholePiece = setup.wholePiece();
    // Bar numbers and timed modes both depend on the timing, so they stay closed until it has been
    // reviewed. Learn and the whole piece remain available.
    review.selectedBarsEnabled = !model.needsTimingReview();
    // A piece of 256 bars still gets lists; from 257 on, its bars are entered by number.
    review.barsByNumber = review.lastBar > listedBarLimit;
    review.fromBar = setup.selectedBar();
    review.throughBar = setup.selectedEndBar();
    review.speed = setup.speed();
    // A needed timing review wins over the note about reviewed timing, even when the notes were
    // estimated.
    if (model.needsTimingReview())
        review.timingNote = ReviewLine{ImportTexts::convertedTimingNote, false};
    else if (estimated)
        review.timingNote = ReviewLine{ImportTexts::reviewedTimingNote, false};
    review.sessionMode = setup.sessionMode();
    review.timedModesEnabled = !model.needsTimingReview();
    // With a single part there is nothing to choose, so `parts` stays empty. The one-hand caption
    // below reads that list and must be worked out after it.
    if (chain.availableParts().size() >= 2)
        review.parts = chain.availableParts();
    review.part = setup.practicePart();
    review.showsOneHandCaption = !review.parts.empty() && setup.practicePart() != PracticePart::both;

    if (!chain.selectedPracticeTrack()) {
        // Without an arranged passage the preview's issue already says what to choose.
        if (preview->track)
            review.noExcerpt = chain.heldPastEndMessage().value_or(ImportTexts::noA50Part);
        return review;
    }
    review.hasSelectedTrack = true;
    review.excerptHeading = setup.wholePiece() ? std::string(ImportTexts::practiseWhole)
                                               : "Practice bars " + text(setup.selectedBar()) + "\u2013" +
                                                     text(setup.selectedEndBar());
    // The engine keeps its last result until another take starts: it is shown only under the
    // passage it was played on, never under another piece's.
    if (const auto& assessment = audio.assessment();
        assessment && audio.takeTrackFingerprint() == chain.selectedTrackFingerprint())
        review.practiceResult = ImportTexts::practiceResult + assessment->feedback;
    // Results are divided by whether they were played on the arrangement now shown; without an
    // arrangement ID no history is given.
    if (const auto& id = chain.arrangementID()) {
        // These pointers refer to the list that `practiceResults()` hands out, so that list must
        // stay in place and unchanged until the last row has been written.
        std::vector<const ImportedPracticeResult*> current, earlier;
        for (const ImportedPracticeResult& result : model.practiceResults())
            (result.arrangementID == *id ? current : earlier).push_back(&result);
        // The list runs from oldest to newest and is read from its end: of 8 current results,
        // those at index 7 down to 3 are shown. Earlier results are not limited to five, and their
        // rows leave out where an assisted passage began.
        const std::size_t shown = std::min<std::size_t>(current.size(), 5);
        for (std::size_t i = 0; i < shown; ++i)
            review.history.push_back(resultRow(*current[current.size() - 1 - i], true, locale, "Both hands",
                                               chain.baseTrack()->meterMap));
        if (!earlier.empty()) {
            review.earlierTitle = earlierResultsTitle(earlier.size());
            for (auto it = earlier.rbegin(); it != earlier.rend(); ++it)
                review.earlier.push_back(resultRow(**it, false, locale));
        }
    }
    return review;
}

// ---------------------------------------------------------------------------------------------
// The focused player

FocusedContent MC::focused(MIDIImportModel& model) {
    FocusedContent content;
    const MIDIPieceSetup& setup = model.setup();
    const auto& curated = model.inputs().curatedPiece;
    const MetronomeAudioCheck& audio = model.audio();
    PracticeSessionController& controller = model.controller();
    const bool learn = setup.sessionMode() == AssessmentMode::learn;
    const bool pending = !controller.pendingImportSaves().empty();
    // Read once, so that the button's title, its enabled state and the flags below all judge the
    // same moment.
    const EngineState engine{audio.isRunning(), audio.isPaused(), audio.isPreparing()};

    content.title = curated ? curated->title : model.pieceTitle().value_or(ImportTexts::suppliedMusic);
    // A lesson supplies its file; the learner's own files are their own music.
    content.phase = curated                       ? ImportTexts::libraryPhase
                    : model.inputs().showsLibrary ? ImportTexts::ownMusicPhase
                                                  : ImportTexts::suppliedPhase;
    content.objective = summaryLine(setup, curated);
    // Learn waits for the keys and does not loop, even when the loop setting is on.
    content.loops = !learn && setup.loopBar();
    content.showTargets = setup.sessionMode() != AssessmentMode::perform;
    content.waitsForKeys = learn;
    // The player counts its bars from here, so a passage that starts at bar 9 keeps the piece's
    // own number.
    content.sourceStartBar = setup.wholePiece() ? 1 : setup.selectedBar();
    // Completion is reported in any mode, but the beat and the expected keys only in Learn. The
    // set puts the missing pitches in order and drops duplicates.
    if (const auto session = model.displayedWaitSession()) {
        content.waitCompleted = session->isComplete();
        if (learn) {
            content.previewBeat = session->currentGroupStartBeat();
            const auto missing = session->missingPitches();
            content.expectedPitches = std::set<std::int64_t>(missing.begin(), missing.end());
        }
    }
    // Without a wait session the message stays empty and the wrong keys stay at 0, so nothing is
    // left over from an earlier take.
    if (learn && controller.importWaitSession()) {
        content.keyMessage = controller.importWaitMessage();
        content.wrongKeys = controller.importWaitWrongAttacks();
    }
    // Counted across passages, so that a passage opened again tells nothing of its own.
    content.judgedKeys = controller.importWaitJudgedKeys();
    content.primaryTitle = primaryTitle(pending, engine, setup.sessionMode());
    const bool connected = model.midi().isConnected();
    const bool layoutConfirmed = model.midi().confirmedPanelMapping().has_value();
    content.primaryEnabled =
        primaryEnabled(pending, engine, setup.sessionMode(), setup.loopBar(), connected, layoutConfirmed);
    content.disabledReason = primaryDisabledReason(content.primaryEnabled, connected);
    // One line serves three purposes, the most pressing first: a problem with saving, then why the
    // button is disabled, and only then the tempo and the result's status.
    if (const auto& queueIssue = controller.pendingImportQueueIssue()) {
        content.helper = *queueIssue;
    } else if (content.disabledReason) {
        content.helper = *content.disabledReason;
    } else {
        std::vector<std::string> parts;
        if (const auto& track = model.selectedPracticeTrack())
            parts.push_back(tempoLine(setup.speed(), *track));
        if (const auto status = controller.importResultStatus(model.currentSavedID(), learn))
            parts.push_back(*status);
        // Either part may be missing, so the dot is written only between two that are there.
        for (std::size_t i = 0; i < parts.size(); ++i)
            content.helper += (i > 0 ? " \u00b7 " : "") + parts[i];
    }
    // Restarting needs the A50 even in Learn, unlike the primary button there; the timed modes
    // also need the confirmed layout, and a loop makes no exception.
    content.restartEnabled = !pending && connected && (learn || layoutConfirmed);
    content.listenEnabled = !engine.running && !engine.preparing;
    // A loop needs chosen bars, so it is not offered for the whole piece, and the setting is held
    // while the engine runs, paused or not.
    content.loopEnabled = !engine.running && !setup.wholePiece();
    return content;
}

} // namespace tonemoor
