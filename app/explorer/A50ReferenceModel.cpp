/*
 * Formats each catalogue record once into a title, a caption and a search key, then answers every
 * category or search change by filtering those prepared rows. The constructor fills one vector per
 * category; after that the filter only collects pointers into them, so the vectors must not change
 * while the pointers are in use. Category names are compared by content, and an unknown one is
 * treated as the drum keys both for the rows and for the hint.
 */
#include "app/explorer/A50ReferenceModel.h"

#include <cstdio>

namespace tonemoor {

namespace A50ReferenceRows {

namespace {

const std::string dot = " \u00b7 ";

// Pads with zeros to at least three digits: 7 becomes "007", while 1000 keeps its four.
std::string padded(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

// Starts with the separator, so it is appended straight after other caption text.
std::string page(int number) {
    return dot + "manual p." + std::to_string(number);
}

} // namespace

// The order here is the order in which the sheet builds its category buttons and later finds them
// by position.
const std::array<const char*, 4>& categories() {
    static const std::array<const char*, 4> all{voices, arpeggios, effects, drums};
    return all;
}

// The title pads the number but the key does not: voice 7 shows as "007" and is found by "7".
// Bank, programme and page appear in the caption only, so a search does not look at them.
Row row(const A50VoiceReference& voice) {
    return {padded(voice.number) + dot + voice.name,
            voice.category + dot + "bank " + std::to_string(voice.bankMSB) + "/" +
                std::to_string(voice.bankLSB) + dot + "programme " + std::to_string(voice.programOneBased) +
                page(voice.page),
            std::to_string(voice.number) + " " + voice.name + " " + voice.category};
}

Row row(const A50PatternReference& pattern) {
    return {padded(pattern.number) + dot + pattern.name, pattern.category + page(pattern.page),
            std::to_string(pattern.number) + " " + pattern.name + " " + pattern.category};
}

// The effect's number is already text, so it goes into title and key unchanged.
Row row(const A50EffectReference& effect) {
    return {effect.number + dot + effect.name, effect.category + page(effect.page),
            effect.number + " " + effect.name + " " + effect.category};
}

Row row(const A50DrumReference& drum) {
    // Where the manual's print leaves the dance kit's name in doubt, none is claimed.
    const std::string dance = drum.dance.value_or("\u2014");
    std::string caption = "039: " + drum.standard + dot + "040: " + dance + page(drum.page);
    // Both ends count: 48 gives physical key 1 and 84 gives key 37, the whole 37-key range. The 47
    // must move with the lower limit.
    if (drum.keyboardNote >= 48 && drum.keyboardNote <= 84)
        caption += dot + "physical key " + std::to_string(drum.keyboardNote - 47) + " at normal register";
    else
        caption += dot + "outside the normal 37-key register";
    // A missing dance name adds nothing to the search key, so the dash shown in the caption cannot
    // be searched for.
    return {"Keyboard note " + std::to_string(drum.keyboardNote) + dot + "MIDI " +
                std::to_string(drum.midiNote),
            caption,
            std::to_string(drum.keyboardNote) + " " + std::to_string(drum.midiNote) + " " + drum.standard +
                " " + drum.dance.value_or("")};
}

std::string hint(const std::string& category) {
    if (category == voices)
        return "Press a VOICE category repeatedly to cycle its sounds. Choosing a voice also chooses a "
               "suitable "
               "arpeggio. Programme numbers below are one-based; MIDI wire programmes subtract one.";
    if (category == arpeggios)
        return "Use \u2212/+ with the arpeggio-number dot showing; holding one steps quickly. Patterns "
               "117\u2013138 use drum voice 039 or 040. These generated notes are excluded from live "
               "scoring.";
    if (category == effects)
        return "SHIFT + Motion Effect advances to the next effect; the display shows its code, such as A01. "
               "Release "
               "controls after reading the display. Apply an effect with a free hand at a comfortable level.";
    return "Standard Kit 039 / Dance Kit 040. Yamaha\u2019s keyboard-note and MIDI-note columns differ by "
           "one octave. "
           "Use the physical key position at the normal register for these lessons; do not treat a drum "
           "identity as a "
           "piano pitch score.";
}

} // namespace A50ReferenceRows

namespace {

// The target type is deduced because the model's row struct is private and cannot be named here.
// The record type picks the matching row overload.
template <class Record> void prepare(auto& into, const std::vector<Record>& records) {
    into.reserve(records.size());
    for (const Record& record : records) {
        A50ReferenceRows::Row made = A50ReferenceRows::row(record);
        // The key must be converted before the row is moved into the vector, since the move may
        // empty its strings.
        QString key = QString::fromStdString(made.searchKey);
        into.push_back({std::move(made), std::move(key)});
    }
}

} // namespace

// These positions must agree with rowsOf(). The closing filter() makes all voices visible at once,
// as the search starts empty.
A50ReferenceModel::A50ReferenceModel(const A50ReferenceCatalogue& catalogue) {
    prepare(rows_[0], catalogue.voices);
    prepare(rows_[1], catalogue.patterns);
    prepare(rows_[2], catalogue.effects);
    prepare(rows_[3], catalogue.drums);
    filter();
}

const std::vector<A50ReferenceModel::Prepared>& A50ReferenceModel::rowsOf(const std::string& category) const {
    if (category == A50ReferenceRows::voices)
        return rows_[0];
    if (category == A50ReferenceRows::arpeggios)
        return rows_[1];
    if (category == A50ReferenceRows::effects)
        return rows_[2];
    return rows_[3];
}

void A50ReferenceModel::setCategory(std::string category) {
    category_ = std::move(category);
    filter();
}

void A50ReferenceModel::setSearch(std::string search) {
    search_ = std::move(search);
    filter();
}

// Rebuilds the visible list in place, so anything displaying rows() must be told to read it again
// afterwards.
void A50ReferenceModel::filter() {
    shown_.clear();
    const QString needle = QString::fromStdString(search_);
    // The whole search is one piece of text, matched anywhere and without regard to case. "grand
    // pi" finds "12 Grand Piano Keys", but "piano grand" does not, because words are not matched
    // separately.
    for (const Prepared& prepared : rowsOf(category_))
        if (needle.isEmpty() || prepared.key.contains(needle, Qt::CaseInsensitive))
            shown_.push_back(&prepared.row);
}

} // namespace tonemoor
