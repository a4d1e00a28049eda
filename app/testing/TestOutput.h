#pragma once

// Where a test writes what a person should look at (screenshots): a folder of its own under the
// build's test output folder, <Suite>.<Test>, never inside the repository. For test programs,
// which are built with TONEMOOR_TEST_OUTPUT_DIR.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tonemoor::testing {

inline std::filesystem::path outputFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder = std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) /
                                         (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace tonemoor::testing
