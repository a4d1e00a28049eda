#pragma once

// The models' texts (UTF-8 in std::string) as Qt shows them.

#include <QString>

#include <string_view>

namespace tonemoor {

inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace tonemoor
