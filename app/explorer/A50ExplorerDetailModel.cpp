/*
 * Turns a topic and a control ID into one plain value that says what a topic's sheet shows, with
 * its fixed lines and connection heading beside it.
 */
#include "app/explorer/A50ExplorerDetailModel.h"

#include "app/explorer/ExplorerTexts.h"

namespace tonemoor {

// The control ID is kept as given, without a check that the topic covers it; an ID without a guide
// leaves focusedGuide empty.
A50ExplorerDetailModel A50ExplorerDetailModel::build(A50ExplorerTopic topic, const std::string& controlID) {
    A50ExplorerDetailModel model;
    model.topic = topic;
    model.controlID = controlID;
    model.showsDisplayPage = topic == A50ExplorerTopic::display;
    model.showsConnectionPage = topic == A50ExplorerTopic::speaker;
    const std::vector<std::string> ids = A50ExplorerTopics::guideIDs(topic);
    // One ID needs no choice, so the loop is skipped and showsPicker() is false. Two IDs of which
    // one has no guide still give a picker, with a single entry.
    if (ids.size() >= 2)
        for (const std::string& id : ids)
            if (const auto guide = A50ControlGuide::guide(id))
                model.pickerOptions.push_back({id, guide->label});
    model.focusedGuide = A50ControlGuide::guide(controlID);
    return model;
}

const std::vector<A50ExplorerDetailModel::DisplayLine>& A50ExplorerDetailModel::displayLines() {
    static const std::vector<DisplayLine> lines{
        {"Voice number: the dot marks Voice when you choose a sound.", "music.note"},
        {"Arpeggio number: the other dot marks the selected pattern.", "waveform"},
        {"Tempo: tEP or a number appears when you press Tempo/Tap.", "metronome"},
        {"Settings: messages such as Son / SoF mean sustain on / off.", "slider.horizontal.3"}};
    return lines;
}

std::string A50ExplorerDetailModel::connectionTitle(bool connected, bool midiSystemAvailable) {
    // Tested before the connection, so connected = true with no MIDI system still gives the "off"
    // title.
    if (!midiSystemAvailable)
        return ExplorerTexts::midiSystemOffTitle();
    return connected ? ExplorerTexts::connectedTitle : ExplorerTexts::disconnectedTitle;
}

} // namespace tonemoor
