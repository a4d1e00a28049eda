/*
 * Keeps a whole MIDI system in memory, with the sources, client, ports and port–source pairs
 * guarded by one mutex. A batch handed to `deliver` is matched against the pairs and goes straight
 * to the batch handler of each matching port while the lock is held. Notification and connection
 * handlers are copied out and run after the lock is released, so they may call back into this
 * object. A batch handler must not, because the mutex is not recursive.
 */
#include "app/practice/midi/SimulatedMidiBackend.h"

namespace tonemoor {

int SimulatedMidiBackend::createClient(const std::string& name, NotificationHandler notifications) {
    const std::lock_guard lock(mutex_);
    // Counted before the status is looked at, so refused attempts count too.
    ++clientCreationAttempts_;
    if (clientStatus_ != 0)
        return clientStatus_;
    clientName_ = name;
    notifications_ = std::move(notifications);
    return 0;
}

std::vector<MidiSourceInfo> SimulatedMidiBackend::sources() {
    const std::lock_guard lock(mutex_);
    return sources_;
}

// On failure `port` is left as it was and no number is used up. Numbers start at 1 and are not
// reused: after port 1 is disposed, the next one is 2.
int SimulatedMidiBackend::createInputPort(const std::string& name, BatchHandler batches, MidiPortRef& port) {
    const std::lock_guard lock(mutex_);
    if (portStatus_ != 0)
        return portStatus_;
    port = nextPort_++;
    ports_[port] = Port{name, std::move(batches)};
    return 0;
}

int SimulatedMidiBackend::connectSource(MidiPortRef port, MidiSourceRef source) {
    ConnectionHandler connected;
    {
        const std::lock_guard lock(mutex_);
        if (connectStatus_ != 0)
            return connectStatus_;
        // The set keeps a repeated pair once, though the handler is told again. Neither number is
        // checked for existence here.
        connections_.emplace(port, source);
        connected = connectionHandler_;
    }
    // Outside the lock: the handler may deliver to the port it was just told about.
    if (connected)
        connected(source);
    return 0;
}

void SimulatedMidiBackend::setConnectionHandler(ConnectionHandler handler) {
    const std::lock_guard lock(mutex_);
    connectionHandler_ = std::move(handler);
}

bool SimulatedMidiBackend::isListenedTo(MidiSourceRef source) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [port, connectedSource] : connections_)
        if (connectedSource == source && ports_.contains(port))
            return true;
    return false;
}

void SimulatedMidiBackend::disconnectSource(MidiPortRef port, MidiSourceRef source) {
    const std::lock_guard lock(mutex_);
    connections_.erase({port, source});
}

void SimulatedMidiBackend::disposePort(MidiPortRef port) {
    const std::lock_guard lock(mutex_);
    ports_.erase(port);
    // The pairs go with the port, so `connections` does not list a port that no longer exists.
    std::erase_if(connections_, [port](const auto& connection) { return connection.first == port; });
}

// Scripted sources and statuses, the attempt count, the connection handler and the next port
// number survive, so a later client carries on from them.
void SimulatedMidiBackend::disposeClient() {
    const std::lock_guard lock(mutex_);
    clientName_.reset();
    notifications_ = nullptr;
    ports_.clear();
    connections_.clear();
}

void SimulatedMidiBackend::setSources(std::vector<MidiSourceInfo> sources) {
    const std::lock_guard lock(mutex_);
    sources_ = std::move(sources);
}

void SimulatedMidiBackend::setClientStatus(int status) {
    const std::lock_guard lock(mutex_);
    clientStatus_ = status;
}

void SimulatedMidiBackend::setPortStatus(int status) {
    const std::lock_guard lock(mutex_);
    portStatus_ = status;
}

void SimulatedMidiBackend::setConnectStatus(int status) {
    const std::lock_guard lock(mutex_);
    connectStatus_ = status;
}

void SimulatedMidiBackend::notify() {
    NotificationHandler handler;
    {
        const std::lock_guard lock(mutex_);
        handler = notifications_;
    }
    if (handler)
        handler();
}

bool SimulatedMidiBackend::deliver(MidiSourceRef source, std::vector<MIDITimestampedPacket> batch) {
    // Held while the handlers run, so a port disposed meanwhile is never called afterwards.
    const std::lock_guard lock(mutex_);
    bool delivered = false;
    for (const auto& [port, connectedSource] : connections_) {
        const auto found = ports_.find(port);
        if (connectedSource != source || found == ports_.end())
            continue;
        found->second.batches(batch);
        delivered = true;
    }
    // True means that at least one handler has run, not merely that the source exists.
    return delivered;
}

bool SimulatedMidiBackend::hasClient() const {
    const std::lock_guard lock(mutex_);
    return clientName_.has_value();
}

std::string SimulatedMidiBackend::clientName() const {
    const std::lock_guard lock(mutex_);
    // An empty text stands for no client; `hasClient` tells that apart from a client with an empty
    // name.
    return clientName_.value_or("");
}

int SimulatedMidiBackend::clientCreationAttempts() const {
    const std::lock_guard lock(mutex_);
    return clientCreationAttempts_;
}

std::vector<std::string> SimulatedMidiBackend::portNames() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // The map is ordered by port number, so names come out in order of creation.
    for (const auto& [ref, port] : ports_)
        names.push_back(port.name);
    return names;
}

std::set<std::pair<MidiPortRef, MidiSourceRef>> SimulatedMidiBackend::connections() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

} // namespace tonemoor
