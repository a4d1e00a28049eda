#pragma once

// Tells the real output when the sound server has moved this process's sound to another
// output: the default sink changed, or one of this process's streams was moved to another
// sink. The ALSA stream itself is not told: its reports show the new output's delay late, if
// at all.

#include <atomic>
#include <cstdint>
#include <memory>

namespace tonemoor {

class OutputRouteWatch {
public:
    // Starts watching this process's sound server on a thread of its own, without starting a
    // server, and returns once it knows where this process's streams play (at most a second);
    // where no server answers, no change is ever seen.
    OutputRouteWatch();
    ~OutputRouteWatch();
    OutputRouteWatch(const OutputRouteWatch&) = delete;
    OutputRouteWatch& operator=(const OutputRouteWatch&) = delete;

    // How many changes of route have been seen so far; any thread may ask.
    std::uint64_t changes() const { return changes_.load(std::memory_order_relaxed); }
    // Whether the server has said where this process's streams play: a move from then on is
    // seen. A busy server may answer after the constructor has stopped waiting.
    bool knowsRoute() const { return knows_.load(); }

private:
    struct Server;
    std::atomic<std::uint64_t> changes_{0};
    std::atomic<bool> knows_{false};
    std::unique_ptr<Server> server_;
};

} // namespace tonemoor
