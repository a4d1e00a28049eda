#pragma once

// Tests of what a learner who is not the system's administrator meets (root, whom no permission
// stops, would prove nothing): they give files to another user and run as that user, which
// needs root. As an ordinary developer they skip themselves and say how to run them; where CI is
// set they fail instead, so CI never loses them.

#include <sys/types.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tonemoor::testing {

// The learner such tests act as: "nobody", whom every Debian system has.
inline constexpr uid_t learnerUser = 65534;
inline constexpr gid_t learnerGroup = 65534;

// Why this process cannot give a file to the learner and become the learner in a child; none
// when it can.
std::optional<std::string> cannotActAsLearner();

} // namespace tonemoor::testing

#define TONEMOOR_SKIP_UNLESS_ABLE_TO_ACT_AS_LEARNER()                                                        \
    do {                                                                                                     \
        if (const auto tonemoorWhyNot = ::tonemoor::testing::cannotActAsLearner()) {                         \
            if (std::getenv("CI") != nullptr)                                                                \
                FAIL() << *tonemoorWhyNot;                                                                   \
            GTEST_SKIP() << *tonemoorWhyNot;                                                                 \
        }                                                                                                    \
    } while (false)
