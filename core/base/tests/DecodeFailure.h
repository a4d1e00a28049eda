#pragma once

#include "core/base/Json.h"

#include <string>

namespace tonemoor::testing {

// The description of the decoding error a document raises, or "" when it decodes.
template <class T> std::string decodeFailure(const std::string& text) {
    try {
        decodeJson<T>(text);
        return "";
    } catch (const DecodingError& error) {
        return error.description();
    }
}

} // namespace tonemoor::testing
