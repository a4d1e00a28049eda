#include "app/state/RootLookups.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// The sentence tells where the learner's copies went, and that the included ones are in use only
// where installing them succeeded: after a failure (a full disk) they are not.
TEST(SetAsideNotice, SaysWhereTheCopiesWentAndClaimsTheIncludedOnesOnlyWhenInstalled) {
    const SetAsidePacks one{"/data/SetAsidePacks",
                            {{"a50.curriculum.pulse", "1.0.0", "/data/SetAsidePacks/a/1.0.0"}}};
    SetAsidePacks two = one;
    two.copies.push_back({"a50.curriculum.flow", "1.0.0", "/data/SetAsidePacks/b/1.0.0"});
    EXPECT_EQ(RootLookups::setAsidePacksNotice(SetAsidePacks{"/data/SetAsidePacks", {}}), std::nullopt);
    for (const SetAsidePacks* copies : {&one, static_cast<const SetAsidePacks*>(&two)}) {
        const std::string used = *RootLookups::setAsidePacksNotice(*copies, true);
        const std::string failed = *RootLookups::setAsidePacksNotice(*copies, false);
        EXPECT_NE(used.find("a50.curriculum.pulse 1.0.0"), std::string::npos) << used;
        EXPECT_NE(
            used.find(copies->copies.size() == 1 ? "included copy is used" : "included copies are used"),
            std::string::npos)
            << used;
        EXPECT_NE(failed.find("kept aside in"), std::string::npos) << failed;
        EXPECT_EQ(failed.find("used"), std::string::npos) << failed;
        EXPECT_NE(failed.find("your records and settings are unchanged."), std::string::npos) << failed;
    }
}

} // namespace
} // namespace tonemoor
