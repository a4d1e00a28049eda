#pragma once

#include "core/engine/midi/MIDIInputEvent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {

// Non-zero references name a backend's sources and ports; 0 means none.
using MidiSourceRef = std::uint32_t;
using MidiPortRef = std::uint32_t;

// What a scan reports of one source that can be read from.
struct MidiSourceInfo {
    MidiSourceRef ref = 0;
    std::optional<std::string> displayName;
    std::optional<std::string> name;
    // Whether the source belongs to a hardware device; when it does, only the device's maker
    // counts, even if it reports none.
    bool hasDevice = false;
    std::optional<std::string> deviceManufacturer;
    std::optional<std::string> sourceManufacturer;

    bool operator==(const MidiSourceInfo&) const = default;
};

// The computer's MIDI system as the MIDI service uses it: one client, sources to scan, one
// input port at a time. Calls come from the GUI thread; the handlers are called on the
// backend's own threads. Status values are 0 for success, otherwise the system's code.
class MidiBackend {
public:
    // Something among the MIDI objects was added, removed or changed.
    using NotificationHandler = std::function<void()>;
    // Everything that arrived on a port at one wake-up, stamped with host time, in order.
    using BatchHandler = std::function<void(std::vector<MIDITimestampedPacket> batch)>;

    virtual ~MidiBackend() = default;

    // Leaves no client behind on failure.
    virtual int createClient(const std::string& name, NotificationHandler notifications) = 0;
    // In the system's own order.
    virtual std::vector<MidiSourceInfo> sources() = 0;
    virtual int createInputPort(const std::string& name, BatchHandler batches, MidiPortRef& port) = 0;
    virtual int connectSource(MidiPortRef port, MidiSourceRef source) = 0;
    virtual void disconnectSource(MidiPortRef port, MidiSourceRef source) = 0;
    // Once this returns, the port's handler is never called again.
    virtual void disposePort(MidiPortRef port) = 0;
    // Once this returns, no handler of the client is called again.
    virtual void disposeClient() = 0;
};

} // namespace tonemoor
