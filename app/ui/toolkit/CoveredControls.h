#pragma once

// Controls out of the learner's reach, as assistive technology meets them. A window that a sheet
// or prompt blocks holds back only the pointer and the keys, and Qt 6.4's accessibility
// interfaces act on a disabled control all the same: a picker opens its list, a text field
// takes text, a spin box or slider a value. Installed once, before any window: from then on a
// control that is disabled, or in a window something modal is presented over, refuses the
// actions and the text and value changes of the accessibility bus.

class QWidget;

namespace tonemoor::CoveredControls {

void install();

// Disabled, or in a window that a modal window blocks.
bool outOfReach(const QWidget& widget);

} // namespace tonemoor::CoveredControls
