#pragma once

#include <exception>
#include <string>

namespace tonemoor {

// Base of every error the system names. The description is the exact sentence the
// learner or author sees; what() returns the same text.
class Error : public std::exception {
public:
    explicit Error(std::string description) : description_(std::move(description)) {}

    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

// A failure of the platform underneath (files, stores, libraries): a complete sentence
// naming what failed, with the original text kept after it, and then, where the learner can do
// something about it, what that is.
class PlatformError : public Error {
public:
    PlatformError(const std::string& sentence, const std::string& underlying, const std::string& advice = {})
        : Error((underlying.empty() ? sentence : sentence + " (" + underlying + ")") +
                (advice.empty() ? "" : " " + advice)) {}
};

} // namespace tonemoor
