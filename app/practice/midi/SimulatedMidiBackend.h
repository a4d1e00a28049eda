#pragma once

#include "app/practice/midi/MidiBackend.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace tonemoor {

// A MIDI system driven by hand, for tests and benchmarks: sources come and go, calls can be
// made to fail, and batches of bytes arrive on whichever thread delivers them.
class SimulatedMidiBackend final : public MidiBackend {
public:
    int createClient(const std::string& name, NotificationHandler notifications) override;
    std::vector<MidiSourceInfo> sources() override;
    int createInputPort(const std::string& name, BatchHandler batches, MidiPortRef& port) override;
    int connectSource(MidiPortRef port, MidiSourceRef source) override;
    void disconnectSource(MidiPortRef port, MidiSourceRef source) override;
    void disposePort(MidiPortRef port) override;
    void disposeClient() override;

    // Called, on the connecting thread, each time a port is connected to a source.
    using ConnectionHandler = std::function<void(MidiSourceRef)>;
    void setConnectionHandler(ConnectionHandler handler);

    // Scripting. A status of 0 lets the call succeed.
    void setSources(std::vector<MidiSourceInfo> sources);
    void setClientStatus(int status);
    void setPortStatus(int status);
    void setConnectStatus(int status);
    // Tells the client that something changed, as plugging or unplugging a device does.
    void notify();
    // Hands a batch to every port connected to `source`, on the calling thread. False when
    // none is connected.
    bool deliver(MidiSourceRef source, std::vector<MIDITimestampedPacket> batch);

    // Observation.
    bool hasClient() const;
    std::string clientName() const;
    int clientCreationAttempts() const;
    // The names of the ports that exist.
    std::vector<std::string> portNames() const;
    // Whether a port is connected to `source`, so that what it plays is heard.
    bool isListenedTo(MidiSourceRef source) const;
    // (port, source) pairs that are connected.
    std::set<std::pair<MidiPortRef, MidiSourceRef>> connections() const;

private:
    struct Port {
        std::string name;
        BatchHandler batches;
    };

    mutable std::mutex mutex_;
    std::vector<MidiSourceInfo> sources_;
    int clientStatus_ = 0;
    int portStatus_ = 0;
    int connectStatus_ = 0;
    int clientCreationAttempts_ = 0;
    std::optional<std::string> clientName_;
    NotificationHandler notifications_;
    ConnectionHandler connectionHandler_;
    MidiPortRef nextPort_ = 1;
    std::map<MidiPortRef, Port> ports_;
    std::set<std::pair<MidiPortRef, MidiSourceRef>> connections_;
};

} // namespace tonemoor
