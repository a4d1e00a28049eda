#include "core/libraries/StandardMIDIFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace tonemoor::StandardMIDIFile {

namespace {

using Byte = std::uint8_t;

std::uint32_t bigEndian32(const Byte* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

int bigEndian16(const Byte* p) {
    return p[0] << 8 | p[1];
}

// A variable-length quantity of one to four bytes, most significant first. False when the
// bytes end inside it or a fourth byte still asks for more.
inline bool readQuantity(const Byte*& p, const Byte* end, std::uint32_t& value) {
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        if (p == end)
            return false;
        const Byte b = *p++;
        result = result << 7 | (b & 0x7Fu);
        if (!(b & 0x80u)) {
            value = result;
            return true;
        }
    }
    return false;
}

// The notes waiting for their release: one first-in-first-out list per channel and pitch,
// threaded through a shared pool so that opening and releasing never search.
class OpenNotes {
public:
    struct Slot {
        std::uint64_t startTick;
        std::int32_t next;
        Byte velocity;
    };

    OpenNotes() {
        heads_.fill(none);
        tails_.fill(none);
    }

    static unsigned key(unsigned channel, unsigned pitch) { return channel << 7 | pitch; }

    void open(unsigned key, Byte velocity, std::uint64_t tick) {
        std::int32_t slot = free_;
        if (slot != none) {
            free_ = slots_[static_cast<std::size_t>(slot)].next;
            slots_[static_cast<std::size_t>(slot)] = {tick, none, velocity};
        } else {
            // A chunk of at most 50,000,000 bytes cannot open 2^31 notes.
            slot = static_cast<std::int32_t>(slots_.size());
            slots_.push_back({tick, none, velocity});
        }
        if (heads_[key] == none)
            heads_[key] = slot;
        else
            slots_[static_cast<std::size_t>(tails_[key])].next = slot;
        tails_[key] = slot;
        ++count_;
    }

    // Takes out the oldest open note of the key, if any.
    bool release(unsigned key, Slot& released) {
        const std::int32_t slot = heads_[key];
        if (slot == none)
            return false;
        Slot& entry = slots_[static_cast<std::size_t>(slot)];
        released = entry;
        heads_[key] = entry.next;
        entry.next = free_;
        free_ = slot;
        --count_;
        return true;
    }

    bool empty() const { return count_ == 0; }

private:
    static constexpr std::int32_t none = -1;
    static constexpr std::size_t keyCount = 16 * 128;

    std::array<std::int32_t, keyCount> heads_;
    std::array<std::int32_t, keyCount> tails_;
    std::vector<Slot> slots_;
    std::int32_t free_ = none;
    std::size_t count_ = 0;
};

template <class Event, class Entry, class Apply>
std::vector<Entry> buildMap(std::vector<TrackEvent<Event>> events, int pulsesPerQuarter, Entry first,
                            Apply apply) {
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return a.event.tick != b.event.tick ? a.event.tick < b.event.tick : a.trackIndex < b.trackIndex;
    });
    std::vector<Entry> map{first};
    for (const auto& tagged : events) {
        const double beat = static_cast<double>(tagged.event.tick) / static_cast<double>(pulsesPerQuarter);
        if (map.back().startBeat != beat) {
            map.push_back(first);
            map.back().startBeat = beat;
        }
        apply(map.back(), tagged.event);
    }
    return map;
}

} // namespace

bool isValidUTF8(std::span<const std::uint8_t> bytes) {
    const Byte* p = bytes.data();
    const Byte* const end = p + bytes.size();
    while (p != end) {
        const Byte lead = *p++;
        if (lead < 0x80)
            continue;
        int continuation = 0;
        Byte low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuation = 2;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuation = 3;
            if (lead == 0xF0)
                low = 0x90; // overlong
            else if (lead == 0xF4)
                high = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (end - p < continuation || *p < low || *p > high)
            return false;
        ++p;
        for (int i = 1; i < continuation; ++i, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

ParsedTrack parseTrack(std::span<const std::uint8_t> body, int trackIndex) {
    ParsedTrack track;
    if (body.empty())
        return track;
    const auto invalid = [trackIndex] { return MIDIFileImportError::invalidEvent(trackIndex); };

    OpenNotes open;
    std::array<std::vector<ActiveNote>, 16> held; // released under a pedal that is still down
    unsigned pedalDown = 0;                       // one bit per channel
    std::uint64_t tick = 0;
    Byte runningStatus = 0; // 0: none

    const Byte* p = body.data();
    const Byte* const end = p + body.size();
    while (p != end) {
        std::uint32_t delta;
        if (!readQuantity(p, end, delta) || p == end ||
            delta > std::numeric_limits<std::uint64_t>::max() - tick)
            throw invalid();
        tick += delta;

        Byte status = *p;
        if (status & 0x80u) {
            ++p;
            if (status < 0xF0)
                runningStatus = status;
        } else if (runningStatus == 0) {
            throw invalid();
        } else {
            status = runningStatus; // this byte is the first data byte
        }

        if (status < 0xF0) {
            if (p == end || (*p & 0x80u))
                throw invalid();
            const Byte first = *p++;
            const unsigned kind = status >> 4;
            Byte second = 0;
            if (kind != 0xC && kind != 0xD) {
                if (p == end || (*p & 0x80u))
                    throw invalid();
                second = *p++;
            }
            const unsigned channel = status & 0x0Fu;
            if (kind == 0x9 && second > 0) {
                open.open(OpenNotes::key(channel, first), second, tick);
            } else if (kind == 0x8 || kind == 0x9) {
                OpenNotes::Slot note;
                if (!open.release(OpenNotes::key(channel, first), note))
                    continue;
                const MIDITrackChannel source{trackIndex, static_cast<Byte>(channel)};
                if (pedalDown >> channel & 1u)
                    held[channel].push_back({source, first, note.velocity, note.startTick});
                else
                    track.notes.push_back({source, first, note.velocity, note.startTick, tick});
            } else if (kind == 0xB && first == 64) {
                if (second >= 64) {
                    pedalDown |= 1u << channel;
                } else {
                    pedalDown &= ~(1u << channel);
                    for (const ActiveNote& note : held[channel])
                        track.notes.push_back({note.source, note.pitch, note.velocity, note.startTick, tick});
                    held[channel].clear();
                }
            }
        } else if (status == 0xFF) {
            std::uint32_t length;
            if (p == end)
                throw invalid();
            const Byte type = *p++;
            if (!readQuantity(p, end, length) || length > static_cast<std::size_t>(end - p))
                throw invalid();
            const std::span<const Byte> data(p, length);
            p += length;
            if (type == 0x58) {
                if (length == 4 && data[1] <= 7)
                    track.meterEvents.push_back({tick, data[0], 1 << data[1]});
            } else if (type == 0x51) {
                const std::uint32_t microseconds =
                    length == 3 ? std::uint32_t{data[0]} << 16 | std::uint32_t{data[1]} << 8 | data[2] : 0;
                if (microseconds != 0)
                    track.tempoEvents.push_back({tick, microseconds});
            } else if (type == 0x03) {
                if (isValidUTF8(data))
                    track.name.emplace(reinterpret_cast<const char*>(data.data()), data.size());
                else
                    track.name.reset();
            }
        } else if (status == 0xF0 || status == 0xF7) {
            std::uint32_t length;
            if (!readQuantity(p, end, length) || length > static_cast<std::size_t>(end - p))
                throw invalid();
            p += length;
            runningStatus = 0;
        } else {
            throw invalid(); // system common and real-time statuses have no place in a file
        }
    }

    if (!open.empty() ||
        std::any_of(held.begin(), held.end(), [](const auto& list) { return !list.empty(); }))
        throw MIDIFileImportError::unclosedNote(trackIndex);
    return track;
}

std::vector<TempoChange> buildTempoMap(std::vector<TrackEvent<TempoEvent>> events, int pulsesPerQuarter) {
    return buildMap(std::move(events), pulsesPerQuarter, TempoChange{0, 120},
                    [](TempoChange& entry, const TempoEvent& event) {
                        entry.bpm = 60'000'000.0 / static_cast<double>(event.microsecondsPerQuarter);
                    });
}

std::vector<MeterChange> buildMeterMap(std::vector<TrackEvent<MeterEvent>> events, int pulsesPerQuarter) {
    return buildMap(std::move(events), pulsesPerQuarter, MeterChange{0, 4, 4},
                    [](MeterChange& entry, const MeterEvent& event) {
                        entry.numerator = event.numerator;
                        entry.denominator = event.denominator;
                    });
}

ImportedMIDIFile parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > byteLimit)
        throw MIDIFileImportError::tooLarge();
    const Byte* const data = bytes.data();
    const std::size_t size = bytes.size();
    if (size < 8 || std::memcmp(data, "MThd", 4) != 0)
        throw MIDIFileImportError::invalidHeader();
    const std::uint32_t headerLength = bigEndian32(data + 4);
    if (headerLength < 6 || headerLength > size - 8)
        throw MIDIFileImportError::invalidHeader();

    ImportedMIDIFile file;
    file.format = bigEndian16(data + 8);
    if (file.format != 0 && file.format != 1)
        throw MIDIFileImportError::unsupportedFormat(file.format);
    const int trackCount = bigEndian16(data + 10);
    if (trackCount < 1 || trackCount > 128 || (file.format == 0 && trackCount != 1))
        throw MIDIFileImportError::invalidHeader();
    file.pulsesPerQuarter = bigEndian16(data + 12);
    if ((data[12] & 0x80u) || file.pulsesPerQuarter == 0)
        throw MIDIFileImportError::unsupportedTimeDivision();

    std::vector<TrackEvent<TempoEvent>> tempoEvents;
    std::vector<TrackEvent<MeterEvent>> meterEvents;
    file.trackNames.reserve(static_cast<std::size_t>(trackCount));
    std::size_t position = 8 + std::size_t{headerLength};
    for (int k = 0; k < trackCount; ++k) {
        const std::size_t remaining = size - position;
        if (remaining < 8 || std::memcmp(data + position, "MTrk", 4) != 0)
            throw MIDIFileImportError::truncatedTrack(k);
        const std::uint32_t length = bigEndian32(data + position + 4);
        if (length > remaining - 8)
            throw MIDIFileImportError::truncatedTrack(k);
        ParsedTrack track = parseTrack(bytes.subspan(position + 8, length), k);
        position += 8 + std::size_t{length};

        if (file.notes.empty())
            file.notes = std::move(track.notes);
        else
            file.notes.insert(file.notes.end(), track.notes.begin(), track.notes.end());
        file.trackNames.push_back(std::move(track.name));
        for (const TempoEvent& event : track.tempoEvents)
            tempoEvents.push_back({k, event});
        for (const MeterEvent& event : track.meterEvents)
            meterEvents.push_back({k, event});
    }

    file.tempoMap = buildTempoMap(std::move(tempoEvents), file.pulsesPerQuarter);
    file.meterMap = buildMeterMap(std::move(meterEvents), file.pulsesPerQuarter);
    std::stable_sort(file.notes.begin(), file.notes.end(),
                     [](const ImportedMIDINote& a, const ImportedMIDINote& b) {
                         if (a.startTick != b.startTick)
                             return a.startTick < b.startTick;
                         if (a.source.trackIndex != b.source.trackIndex)
                             return a.source.trackIndex < b.source.trackIndex;
                         if (a.source.channel != b.source.channel)
                             return a.source.channel < b.source.channel;
                         return a.pitch < b.pitch;
                     });
    return file;
}

} // namespace tonemoor::StandardMIDIFile
