/*
 * Reads MIDI from the ALSA sequencer over two non-blocking handles, one for input and one for
 * system announcements, each drained by its own thread. Input events become timestamped byte
 * packets, grouped by destination port and passed to that port's handler under the ports mutex.
 * Announcements count client starts, which go into source references, and then trigger a
 * notification so that the caller can scan again. createClient has to succeed before the other
 * calls have any effect; disposeClient wakes both threads through a shared eventfd and joins them
 * before it closes what they use.
 */
#include "app/practice/midi/AlsaMidiBackend.h"

#include "app/practice/QuietAlsa.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace tonemoor {

namespace {

constexpr const char* sequencerDevice = "/dev/snd/seq";

// The sequencer hands a client number that was given up to the next client, so a keyboard
// unplugged and plugged back in may come back under the same numbers, without the old
// subscription. The client's incarnation in the reference makes it a new source then.
MidiSourceRef sourceRef(std::uint16_t incarnation, int client, int port) {
    // Incarnation 2 of client 24, port 0, gives 0x20000 | 0x1800 | 0 = 0x21800. ALSA client
    // numbers fit in eight bits, so they stay clear of the incarnation above them.
    return static_cast<MidiSourceRef>((std::uint32_t{incarnation} << 16) |
                                      static_cast<std::uint32_t>(client << 8) |
                                      static_cast<std::uint32_t>(port & 0xFF));
}
// The incarnation is left out, since an ALSA address has only a client and a port. It serves to
// tell references apart, not to reach a source.
int sourceClient(MidiSourceRef ref) {
    return static_cast<int>((ref >> 8) & 0xFF);
}
int sourcePort(MidiSourceRef ref) {
    return static_cast<int>(ref & 0xFF);
}
// Port 0 is a real port; references keep 0 for "none".
MidiPortRef portRef(int port) {
    return static_cast<MidiPortRef>(port + 1);
}
int portNumber(MidiPortRef ref) {
    return static_cast<int>(ref) - 1;
}

// The monotonic clock does not jump when the wall clock is set, so packet times keep their order.
// Seconds are widened to 64 bits before the multiplication: 3 s and 5 ns give 3000000005.
std::uint64_t monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000ULL +
           static_cast<std::uint64_t>(now.tv_nsec);
}

// The manufacturer string of the USB device the sound card sits on; none for other buses.
std::optional<std::string> usbManufacturer(int card) {
    std::error_code error;
    // The path is resolved through its symbolic links first, because the parent taken below must
    // be the one in the device tree, not the card's folder under the class directory. A card
    // without a device link sets the error instead of throwing.
    const std::filesystem::path device =
        std::filesystem::canonical("/sys/class/sound/card" + std::to_string(card) + "/device", error);
    if (error)
        return std::nullopt;
    // The card's device is a USB interface; the manufacturer belongs to the device above it.
    std::ifstream file(device.parent_path() / "manufacturer");
    std::string line;
    // An empty line counts as no manufacturer, so that the caller falls back to the card's long
    // name.
    if (!file || !std::getline(file, line) || line.empty())
        return std::nullopt;
    return line.substr(0, 256);
}

std::optional<std::string> cardLongName(int card) {
    char* name = nullptr;
    if (snd_card_get_longname(card, &name) < 0 || name == nullptr)
        return std::nullopt;
    // ALSA allocates the name and leaves it to the caller, so it is copied before being freed.
    std::string text(name);
    free(name);
    return text;
}

// Returns 0 or a negative ALSA status. If naming the client fails, the handle is closed and set to
// null again, so a non-null handle afterwards is one the caller has to close.
int openHandle(snd_seq_t** handle, int mode, const std::string& name) {
    // A refused open is reported in the MIDI log with its status; the library's own line on
    // standard error would only repeat it.
    const int opened = [&] {
        const QuietAlsa quiet;
        // Non-blocking mode is what lets the reading threads empty the queue and return to poll. A
        // blocking read would wait inside ALSA, where the stop signal cannot reach it.
        return snd_seq_open(handle, "default", mode, SND_SEQ_NONBLOCK);
    }();
    if (const int status = opened; status < 0)
        return status;
    if (const int status = snd_seq_set_client_name(*handle, name.c_str()); status < 0) {
        snd_seq_close(*handle);
        *handle = nullptr;
        return status;
    }
    return 0;
}

// The announce port also reports subscriptions being made and removed. Those do not count, so
// connecting a source does not itself set off another scan.
bool isAnnouncement(const snd_seq_event_t& event) {
    switch (event.type) {
    case SND_SEQ_EVENT_CLIENT_START:
    case SND_SEQ_EVENT_CLIENT_EXIT:
    case SND_SEQ_EVENT_CLIENT_CHANGE:
    case SND_SEQ_EVENT_PORT_START:
    case SND_SEQ_EVENT_PORT_EXIT:
    case SND_SEQ_EVENT_PORT_CHANGE:
        return true;
    default:
        return false;
    }
}

} // namespace

// Destroying a std::thread that is still joinable ends the program, so the threads have to be
// joined here if nobody disposed the client earlier.
AlsaMidiBackend::~AlsaMidiBackend() {
    disposeClient();
}

bool AlsaMidiBackend::sequencerExists() {
    std::error_code error;
    return std::filesystem::exists(sequencerDevice, error);
}

int AlsaMidiBackend::createClient(const std::string& name, NotificationHandler notifications) {
    // A second call while the client is open reports success and changes nothing; its name and
    // handler are ignored.
    if (seq_ != nullptr)
        return 0;
    if (const int status = openHandle(&seq_, SND_SEQ_OPEN_DUPLEX, name); status < 0)
        return status;
    int status = openHandle(&announcements_, SND_SEQ_OPEN_INPUT, name);
    int listener = -1;
    if (status == 0) {
        // Without the subscription-write capability other clients cannot subscribe to this port,
        // and the no-export flag keeps third parties from wiring it up. The client may still
        // connect its own port, as the next call does.
        listener = snd_seq_create_simple_port(announcements_, "Announcements",
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                              SND_SEQ_PORT_TYPE_APPLICATION);
        status = listener < 0 ? listener
                              : snd_seq_connect_from(announcements_, listener, SND_SEQ_CLIENT_SYSTEM,
                                                     SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    }
    if (status == 0) {
        stopFd_ = eventfd(0, EFD_CLOEXEC);
        if (stopFd_ < 0)
            status = -errno;
    }
    // One place undoes a failure of any step above. The eventfd comes last, so it never needs
    // closing here, and the handles return to null so that createClient can be tried again.
    if (status < 0) {
        if (announcements_ != nullptr)
            snd_seq_close(announcements_);
        snd_seq_close(seq_);
        announcements_ = seq_ = nullptr;
        return status;
    }
    // The client numbers and the handler must be in place before the threads start, since the
    // announcement thread reads the handler without a lock.
    ownClient_ = snd_seq_client_id(seq_);
    announcementClient_ = snd_seq_client_id(announcements_);
    notifications_ = std::move(notifications);
    inputThread_ = std::thread([this] { readInput(); });
    announcementThread_ = std::thread([this] { readAnnouncements(); });
    return 0;
}

std::vector<MidiSourceInfo> AlsaMidiBackend::sources() {
    std::vector<MidiSourceInfo> found;
    if (seq_ == nullptr)
        return found;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_malloc(&client);
    snd_seq_port_info_malloc(&port);
    // ALSA's queries return the next number above the one given, so -1 starts at the first client;
    // the port query below starts the same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int clientID = snd_seq_client_info_get_client(client);
        if (clientID == SND_SEQ_CLIENT_SYSTEM || clientID == ownClient_ || clientID == announcementClient_)
            continue;
        const int card = snd_seq_client_info_get_card(client);
        std::optional<std::string> maker;
        // A software client has no card and reports a negative number, which leaves the maker
        // empty.
        if (card >= 0) {
            maker = usbManufacturer(card);
            if (!maker)
                maker = cardLongName(card);
        }
        const std::string clientName = snd_seq_client_info_get_name(client);
        const std::uint16_t incarnation = clientIncarnation(clientID);
        snd_seq_port_info_set_client(port, clientID);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            const unsigned capability = snd_seq_port_info_get_capability(port);
            // A port must be readable and also open to subscription; having only one of the two
            // bits is not enough to connect to it.
            constexpr unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
            if ((capability & readable) != readable || (capability & SND_SEQ_PORT_CAP_NO_EXPORT) != 0)
                continue;
            const std::string portName = snd_seq_port_info_get_name(port);
            found.push_back(MidiSourceInfo{
                .ref = sourceRef(incarnation, clientID, snd_seq_port_info_get_port(port)),
                .displayName = clientName + ":" + portName,
                .name = portName,
                .hasDevice = card >= 0,
                .deviceManufacturer = maker,
                .sourceManufacturer = std::nullopt,
            });
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    return found;
}

int AlsaMidiBackend::createInputPort(const std::string& name, BatchHandler batches, MidiPortRef& port) {
    if (seq_ == nullptr)
        return -ENODEV;
    const int number =
        snd_seq_create_simple_port(seq_, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (number < 0)
        return number;
    // The port is visible to other clients a moment before its handler is stored. Input arriving
    // in between finds no handler and is dropped.
    const std::lock_guard lock(portsMutex_);
    ports_[number] = std::move(batches);
    port = portRef(number);
    return 0;
}

int AlsaMidiBackend::connectSource(MidiPortRef port, MidiSourceRef source) {
    if (seq_ == nullptr)
        return -ENODEV;
    return snd_seq_connect_from(seq_, portNumber(port), sourceClient(source), sourcePort(source));
}

void AlsaMidiBackend::disconnectSource(MidiPortRef port, MidiSourceRef source) {
    if (seq_ != nullptr)
        snd_seq_disconnect_from(seq_, portNumber(port), sourceClient(source), sourcePort(source));
}

// Removing the handler waits for any batch being handed on, so no handler of this port runs after
// the lock is taken here. A batch handler must not call this itself: it runs with the same
// non-recursive mutex held.
void AlsaMidiBackend::disposePort(MidiPortRef port) {
    {
        const std::lock_guard lock(portsMutex_);
        ports_.erase(portNumber(port));
    }
    if (seq_ != nullptr)
        snd_seq_delete_simple_port(seq_, portNumber(port));
}

void AlsaMidiBackend::disposeClient() {
    if (seq_ == nullptr)
        return;
    const std::uint64_t one = 1;
    // Nobody reads the eventfd, so it stays readable and this one write wakes both threads,
    // whichever polls first.
    if (write(stopFd_, &one, sizeof one) < 0) {
        // An eventfd write fails only on overflow, which leaves it readable anyway.
    }
    // Both threads use the handles and the eventfd, so they must have ended before anything is
    // closed. For the same reason no batch or notification handler may dispose the client: its
    // thread would be joining itself.
    inputThread_.join();
    announcementThread_.join();
    close(stopFd_);
    stopFd_ = -1;
    snd_seq_close(announcements_);
    snd_seq_close(seq_);
    announcements_ = seq_ = nullptr;
    ownClient_ = announcementClient_ = -1;
    notifications_ = nullptr;
    const std::lock_guard lock(portsMutex_);
    ports_.clear();
}

bool AlsaMidiBackend::waitForEvents(snd_seq_t* handle) const {
    const int count = snd_seq_poll_descriptors_count(handle, POLLIN);
    // One slot more than ALSA asks for, with the stop descriptor in the last.
    std::vector<pollfd> descriptors(static_cast<std::size_t>(count) + 1);
    snd_seq_poll_descriptors(handle, descriptors.data(), static_cast<unsigned>(count), POLLIN);
    descriptors.back() = pollfd{stopFd_, POLLIN, 0};
    // A signal only restarts the wait. Any other poll error ends the reading loop just as disposal
    // does.
    while (poll(descriptors.data(), descriptors.size(), -1) < 0)
        if (errno != EINTR)
            return false;
    // Stopping takes precedence: events that are ready at the same wake-up are left unread.
    return (descriptors.back().revents & POLLIN) == 0;
}

std::uint16_t AlsaMidiBackend::clientIncarnation(int client) {
    const std::lock_guard lock(incarnationsMutex_);
    // A client that has not been announced gets an entry of 0 here, which is the right count for
    // one that was running before ours.
    return incarnations_[client];
}

void AlsaMidiBackend::readInput() {
    snd_midi_event_t* encoder = nullptr;
    if (snd_midi_event_new(256, &encoder) < 0)
        return;
    // Every message carries its own status byte, as the decoder downstream expects.
    snd_midi_event_no_status(encoder, 1);
    // Filled by this thread alone, so the ports mutex is needed only when the batches are handed
    // on.
    std::map<int, std::vector<MIDITimestampedPacket>> batches;
    unsigned char bytes[256];
    while (waitForEvents(seq_)) {
        // One batch per port for everything that arrived by this wake-up.
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int status = snd_seq_event_input(seq_, &event);
            if (status == -ENOSPC)
                continue; // the queue overran; what is left still counts
            // An empty queue reports an error on a non-blocking handle, which is the normal way
            // out of this loop.
            if (status < 0 || event == nullptr)
                break;
            // The time is when the event is read here, not a time carried by the event.
            MIDITimestampedPacket packet{monotonicNow(), {}};
            if (event->type == SND_SEQ_EVENT_SYSEX) {
                // The event only points at these bytes and ALSA may reuse its buffer on the next
                // read, so they are copied now. A long message can arrive as several events, each
                // becoming a packet of its own.
                const auto* data = static_cast<const std::uint8_t*>(event->data.ext.ptr);
                packet.bytes.assign(data, data + event->data.ext.len);
            } else {
                snd_midi_event_reset_decode(encoder);
                const long length = snd_midi_event_decode(encoder, bytes, sizeof bytes, event);
                // Sequencer events with no MIDI form, such as subscription notices, decode to
                // nothing and are skipped.
                if (length <= 0)
                    continue;
                packet.bytes.assign(bytes, bytes + length);
            }
            batches[event->dest.port].push_back(std::move(packet));
        }
        // Held while the handlers run, so a slow handler delays the creation and disposal of
        // ports.
        const std::lock_guard lock(portsMutex_);
        for (auto& [port, batch] : batches) {
            if (const auto handler = ports_.find(port); handler != ports_.end() && !batch.empty())
                handler->second(std::move(batch));
        }
        batches.clear();
    }
    snd_midi_event_free(encoder);
}

void AlsaMidiBackend::readAnnouncements() {
    while (waitForEvents(announcements_)) {
        // Gathers a whole burst into one notification: a keyboard whose client and two ports
        // appear together can cause a single scan instead of three.
        bool changed = false;
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int status = snd_seq_event_input(announcements_, &event);
            if (status == -ENOSPC) {
                changed = true; // something was lost: scan to be sure
                continue;
            }
            if (status < 0 || event == nullptr)
                break;
            if (event->type == SND_SEQ_EVENT_CLIENT_START) {
                // Counted before the notification goes out, so the scan it prompts already builds
                // references with the new incarnation. The lock ends with this block, which leaves
                // the handler free to call sources().
                const std::lock_guard lock(incarnationsMutex_);
                ++incarnations_[event->data.addr.client];
            }
            changed = changed || isAnnouncement(*event);
        }
        if (changed && notifications_)
            notifications_();
    }
}

} // namespace tonemoor
