#include "core/libraries/StandardMIDIFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <sys/mman.h>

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

// Reserves room for count notes. Large lists are backed by huge pages where the system allows,
// because faulting fresh memory in 4 KB pages costs more than reading the file.
void reserveNotes(std::vector<ImportedMIDINote>& notes, std::size_t count) {
    notes.reserve(count);
    constexpr std::uintptr_t hugePage = 2 << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(notes.data());
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + notes.capacity() * sizeof(ImportedMIDINote)) & ~(hugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // only advice
}

// Every note is appended to the reading's note list at its note-on, so a track's notes come
// out in start order without sorting. The notes waiting for their release form one
// first-in-first-out list per channel and pitch, threaded through the end ticks of the waiting
// notes: an end tick holds the index of the next waiting note until the note is released.
class OpenNotes {
public:
    explicit OpenNotes(std::vector<ImportedMIDINote>& notes) : notes_(notes) {
        heads_.fill(none);
        tails_.fill(none);
    }

    static unsigned key(unsigned channel, unsigned pitch) { return channel << 7 | pitch; }

    void open(unsigned key, const ImportedMIDINote& note) {
        const std::size_t index = notes_.size();
        notes_.push_back(note);
        notes_.back().endTick = none;
        if (heads_[key] == none)
            heads_[key] = index;
        else
            notes_[tails_[key]].endTick = index;
        tails_[key] = index;
        ++count_;
    }

    // Takes out the oldest waiting note of the key, if any; its end is still to be set.
    std::optional<std::size_t> release(unsigned key) {
        const std::size_t index = heads_[key];
        if (index == none)
            return std::nullopt;
        heads_[key] = static_cast<std::size_t>(notes_[index].endTick);
        --count_;
        return index;
    }

    bool empty() const { return count_ == 0; }

private:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    std::vector<ImportedMIDINote>& notes_;
    std::array<std::size_t, 16 * 128> heads_;
    std::array<std::size_t, 16 * 128> tails_;
    std::size_t count_ = 0;
};

bool channelPitchBefore(const ImportedMIDINote& a, const ImportedMIDINote& b) {
    return a.source.channel != b.source.channel ? a.source.channel < b.source.channel : a.pitch < b.pitch;
}

// Orders notes that start at one tick by channel and pitch. Notes equal in both keep their
// note-on order, which is also their release order: releases of one channel and pitch are
// first in, first out, and held notes end in the order they were released.
void orderWithinTicks(std::span<ImportedMIDINote> notes) {
    for (std::size_t begin = 0; begin < notes.size();) {
        std::size_t end = begin + 1;
        while (end < notes.size() && notes[end].startTick == notes[begin].startTick)
            ++end;
        const auto first = notes.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = notes.begin() + static_cast<std::ptrdiff_t>(end);
        if (!std::is_sorted(first, last, channelPitchBefore)) {
            if (end - begin <= 32) {
                for (auto i = first + 1; i != last; ++i)
                    std::rotate(std::upper_bound(first, i, *i, channelPitchBefore), i, i + 1);
            } else {
                std::stable_sort(first, last, channelPitchBefore);
            }
        }
        begin = end;
    }
}

// Merges the tracks' runs, each already in start order, into one list ordered by start tick
// and then track.
std::vector<ImportedMIDINote> mergeTracks(std::vector<ImportedMIDINote>&& collected,
                                          const std::vector<std::size_t>& trackEnds) {
    struct Run {
        std::size_t next;
        std::size_t end;
    };
    std::vector<Run> runs;
    std::size_t begin = 0;
    for (const std::size_t end : trackEnds) {
        if (end > begin)
            runs.push_back({begin, end});
        begin = end;
    }
    if (runs.size() <= 1)
        return std::move(collected);

    // A binary heap of runs keyed by their next note's start tick, then track.
    const auto after = [&](const Run& a, const Run& b) {
        const std::uint64_t ta = collected[a.next].startTick, tb = collected[b.next].startTick;
        return ta != tb ? ta > tb : a.next > b.next;
    };
    std::make_heap(runs.begin(), runs.end(), after);
    std::vector<ImportedMIDINote> merged;
    reserveNotes(merged, collected.size());
    while (!runs.empty()) {
        std::pop_heap(runs.begin(), runs.end(), after);
        Run& run = runs.back();
        merged.push_back(collected[run.next]);
        if (++run.next == run.end)
            runs.pop_back();
        else
            std::push_heap(runs.begin(), runs.end(), after);
    }
    return merged;
}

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

namespace {

// Reads one track chunk: its notes are appended to notes in start order (see OpenNotes), the
// rest goes to track, whose own note list is left alone.
void readTrack(std::span<const Byte> body, int trackIndex, std::vector<ImportedMIDINote>& notes,
               ParsedTrack& track) {
    const auto invalid = [trackIndex] { return MIDIFileImportError::invalidEvent(trackIndex); };

    OpenNotes open(notes);
    std::array<std::vector<std::size_t>, 16> held; // released under a pedal that is still down
    unsigned pedalDown = 0;                        // one bit per channel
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
                open.open(OpenNotes::key(channel, first),
                          {{trackIndex, static_cast<Byte>(channel)}, first, second, tick, 0});
            } else if (kind == 0x8 || kind == 0x9) {
                const auto released = open.release(OpenNotes::key(channel, first));
                if (!released)
                    continue;
                if (pedalDown >> channel & 1u)
                    held[channel].push_back(*released);
                else
                    notes[*released].endTick = tick;
            } else if (kind == 0xB && first == 64) {
                if (second >= 64) {
                    pedalDown |= 1u << channel;
                } else {
                    pedalDown &= ~(1u << channel);
                    for (const std::size_t index : held[channel])
                        notes[index].endTick = tick;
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
}

} // namespace

ParsedTrack parseTrack(std::span<const std::uint8_t> body, int trackIndex) {
    ParsedTrack track;
    readTrack(body, trackIndex, track.notes, track);
    orderWithinTicks(track.notes);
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
    std::vector<ImportedMIDINote> collected;
    // A note takes at least six bytes (two events of delta and two data bytes), so this is
    // enough for every readable file; only the pages actually written are ever touched.
    reserveNotes(collected, size / 6);
    std::vector<std::size_t> trackEnds;
    file.trackNames.reserve(static_cast<std::size_t>(trackCount));
    std::size_t position = 8 + std::size_t{headerLength};
    for (int k = 0; k < trackCount; ++k) {
        const std::size_t remaining = size - position;
        if (remaining < 8 || std::memcmp(data + position, "MTrk", 4) != 0)
            throw MIDIFileImportError::truncatedTrack(k);
        const std::uint32_t length = bigEndian32(data + position + 4);
        if (length > remaining - 8)
            throw MIDIFileImportError::truncatedTrack(k);
        ParsedTrack track;
        const std::size_t trackBegin = collected.size();
        readTrack(bytes.subspan(position + 8, length), k, collected, track);
        position += 8 + std::size_t{length};

        orderWithinTicks(std::span(collected).subspan(trackBegin));
        trackEnds.push_back(collected.size());
        file.trackNames.push_back(std::move(track.name));
        for (const TempoEvent& event : track.tempoEvents)
            tempoEvents.push_back({k, event});
        for (const MeterEvent& event : track.meterEvents)
            meterEvents.push_back({k, event});
    }

    file.tempoMap = buildTempoMap(std::move(tempoEvents), file.pulsesPerQuarter);
    file.meterMap = buildMeterMap(std::move(meterEvents), file.pulsesPerQuarter);
    file.notes = mergeTracks(std::move(collected), trackEnds);
    return file;
}

} // namespace tonemoor::StandardMIDIFile
