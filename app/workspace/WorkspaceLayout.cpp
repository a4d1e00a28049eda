/*
 * Works out the practice frame's sizes from its width and height, and decides what a key press
 * does from the state of the focus and the available actions. Both are pure calculations: the
 * caller passes everything in and applies the result.
 */
#include "app/workspace/WorkspaceLayout.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

WorkspaceLayout WorkspaceLayout::measure(double width, double height) {
    if (!std::isfinite(width))
        width = 0;
    if (!std::isfinite(height))
        height = 0;
    WorkspaceLayout layout;
    layout.compact = height < compactBelowHeight;
    layout.wide = width >= wideFromWidth;
    // Width is considered before compactness, so a wide but low frame reserves 360. A 900 by 700
    // frame gets a stage of 700 - 490 = 210.
    const double reserved = layout.wide ? 360 : layout.compact ? 335 : 490;
    // The cap applies first, then the floor.
    layout.stageHeight = std::max(std::min(height - reserved, maximumStageHeight), minimumStageHeight);
    layout.headerHeight = layout.compact ? 58 : 70;
    layout.titleSize = layout.compact ? 19 : 23;
    layout.teachingHeight = layout.compact ? readableTeachingHeight : 176;
    // The compact action area is the taller one, with less space around its content.
    layout.actionMinimumHeight = layout.compact ? 96 : 84;
    layout.actionVerticalPadding = layout.compact ? 8 : 12;
    return layout;
}

double WorkspaceLayout::stackedTeachingHeight(double mainHeight, double stageMinimum, double stagePreferred,
                                              double teachingContent) const {
    if (!std::isfinite(mainHeight) || mainHeight <= 0)
        return 0;
    if (!std::isfinite(stageMinimum))
        stageMinimum = 0;
    double wanted = teachingHeight;
    if (compact && std::isfinite(stagePreferred)) {
        const double spare = mainHeight - stagePreferred;
        // With 400 in all, a preferred stage of 200 and content of 150, the compact area grows
        // from 116 to 150. Unknown content takes the whole spare 200, and a negative spare leaves
        // 116.
        wanted = std::max(wanted, std::isfinite(teachingContent) ? std::min(teachingContent, spare) : spare);
    }
    // The stage's minimum yields to the teaching minimum of 40, and the last step keeps the result
    // within a main area smaller than that.
    const double height = std::min(wanted, std::max(mainHeight - stageMinimum, minimumTeachingHeight));
    return std::min(height, mainHeight);
}

WorkspaceShortcuts::Decision WorkspaceShortcuts::decide(Key key, const State& state) {
    switch (key) {
    case Key::returnKey:
    case Key::space:
        if (!state.workspaceFocused || state.showingOptions || state.shortcutsBlocked)
            return {};
        // Space stays unhandled here so the focused control receives it itself.
        if (state.focusOnControl)
            return key == Key::returnKey && state.focusOnButton ? Decision{true, Effect::clickFocused}
                                                                : Decision{};
        if (state.hasPrimaryAction)
            return {true, Effect::runPrimary};
        return {};
    case Key::escape:
        if (!state.workspaceFocused)
            return {};
        // Open options take Escape first, so closing them does not also pause the take.
        if (state.showingOptions)
            return {true, Effect::closeOptions};
        // Consumed even with nothing to pause, so Escape never leaks to the window behind.
        return {true, state.hasPauseAction ? Effect::runPause : Effect::none};
    case Key::other:
        break;
    }
    return {};
}

} // namespace tonemoor
