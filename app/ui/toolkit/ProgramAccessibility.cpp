#include "app/ui/toolkit/ProgramAccessibility.h"

#include "app/ui/toolkit/AccessibilityUpdates.h"
#include "app/ui/toolkit/CoveredControls.h"
#include "app/ui/toolkit/PickerAccessibility.h"
#include "app/ui/toolkit/ScrollAreaAccessibility.h"
#include "app/ui/toolkit/SliderAccessibility.h"

namespace tonemoor::ProgramAccessibility {

void install() {
    AccessibilityUpdates::install();
    ScrollAreaAccessibility::install();
    PickerAccessibility::install();
    // Before CoveredControls, which then keeps a presented slider out of reach behind a sheet.
    SliderAccessibility::install();
    CoveredControls::install();
}

} // namespace tonemoor::ProgramAccessibility
