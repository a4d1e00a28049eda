#pragma once

#include "app/practice/midi/MidiBackend.h"

#include <map>
#include <mutex>
#include <thread>

using snd_seq_t = struct _snd_seq;

namespace tonemoor {

// The ALSA sequencer. The client reads its input port on one thread and listens to the
// system's announcements of clients and ports coming and going on a second handle of its
// own, so disposing the input port never silences hot-plug news. Sources are the readable,
// subscribable ports of every other client except the system's. A hardware client's maker
// is the USB device's manufacturer string, else its sound card's long name.
class AlsaMidiBackend final : public MidiBackend {
public:
    AlsaMidiBackend() = default;
    ~AlsaMidiBackend() override;
    AlsaMidiBackend(const AlsaMidiBackend&) = delete;
    AlsaMidiBackend& operator=(const AlsaMidiBackend&) = delete;

    int createClient(const std::string& name, NotificationHandler notifications) override;
    std::vector<MidiSourceInfo> sources() override;
    int createInputPort(const std::string& name, BatchHandler batches, MidiPortRef& port) override;
    int connectSource(MidiPortRef port, MidiSourceRef source) override;
    void disconnectSource(MidiPortRef port, MidiSourceRef source) override;
    void disposePort(MidiPortRef port) override;
    void disposeClient() override;

    // Whether this computer has a sequencer at all.
    static bool sequencerExists();

private:
    void readInput();
    void readAnnouncements();
    // Waits until the handle has events or the client is being disposed; false for the latter.
    bool waitForEvents(snd_seq_t* handle) const;
    // How many clients have started under this number since our client was created.
    std::uint16_t clientIncarnation(int client);

    snd_seq_t* seq_ = nullptr;
    snd_seq_t* announcements_ = nullptr;
    int ownClient_ = -1;
    int announcementClient_ = -1;
    int stopFd_ = -1;
    NotificationHandler notifications_;
    std::mutex portsMutex_; // guards the handlers against disposal while a batch is handed on
    std::map<int, BatchHandler> ports_;
    std::mutex incarnationsMutex_;
    std::map<int, std::uint16_t> incarnations_;
    std::thread inputThread_;
    std::thread announcementThread_;
};

} // namespace tonemoor
