#pragma once

// Where a test writes what a person should look at (screenshots): a folder of its own under the
// build's test output folder, <Suite>.<Test>, never inside the repository. For test programs,
// which are built with TONEMOOR_TEST_OUTPUT_DIR.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tonemoor::testing {

inline std::filesystem::path outputFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::filesystem::path folder = std::filesystem::path(TONEMOOR_TEST_OUTPUT_DIR) / name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        // A run as a user other than the build's own cannot write there; its output goes to a
        // folder of that user's under the temporary folder, so the test's verdict still stands.
        folder = std::filesystem::temp_directory_path() /
                 ("tonemoor-test-output-" + std::to_string(::getuid())) / name;
        std::filesystem::create_directories(folder);
    }
    return folder;
}

} // namespace tonemoor::testing
