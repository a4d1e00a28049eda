#pragma once

// Names the output that the computer currently plays through, so that a timing calibration
// measured on one output is not applied to another.

#include <optional>
#include <string>

namespace tonemoor {

class OutputRouteProvider {
public:
    virtual ~OutputRouteProvider() = default;
    // No value when there is no default output or it cannot be named.
    virtual std::optional<std::string> currentID() const = 0;
};

// The sound server's default sink name (PulseAudio or PipeWire), else the card ID behind
// ALSA "default", else none.
class MacOutputRoute final : public OutputRouteProvider {
public:
    std::optional<std::string> currentID() const override;

    static std::optional<std::string> defaultSinkName();
    static std::optional<std::string> alsaDefaultCardID();
};

// A route chosen by the test.
class FixedOutputRoute final : public OutputRouteProvider {
public:
    explicit FixedOutputRoute(std::optional<std::string> id = std::nullopt) : id_(std::move(id)) {}
    void set(std::optional<std::string> id) { id_ = std::move(id); }
    std::optional<std::string> currentID() const override { return id_; }

private:
    std::optional<std::string> id_;
};

} // namespace tonemoor
