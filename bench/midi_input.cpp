/*
 * Measures how fast the MIDI normalizer turns raw packets into events. A synthetic byte stream is
 * built first and cut into timestamped packets, all before the timed loop, so generation costs
 * nothing in the result. Each pass then feeds the same packets in order to one normalizer, since a
 * message begun in one packet may end in the next.
 */
#include "core/engine/midi/MIDIInputNormalizer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using tonemoor::MIDITimestampedPacket;

// About 10 MB of keyboard traffic: notes under running status, controllers and program
// changes on neighbouring channels, SysEx blocks and clock bytes landing inside messages,
// cut into packets of uneven size so messages straddle packet boundaries.
std::vector<MIDITimestampedPacket> trafficPackets() {
    constexpr std::size_t totalBytes = 10 * 1024 * 1024;
    // The fixed seed gives the same traffic on every run, so timings can be compared.
    std::mt19937 random(20261214);
    std::vector<std::uint8_t> stream;
    // The last message starts below totalBytes and adds at most 112 bytes: a SysEx block of 55
    // data bytes, each followed by a clock, plus its two framing bytes. The spare 128 therefore
    // avoids a reallocation.
    stream.reserve(totalBytes + 128);
    const auto push = [&](std::uint8_t byte) {
        stream.push_back(byte);
        if (random() % 24 == 0)
            stream.push_back(0xF8);
    };
    while (stream.size() < totalBytes) {
        switch (random() % 10) {
        case 0: { // SysEx block
            stream.push_back(0xF0);
            const std::size_t length = 8 + random() % 48;
            for (std::size_t i = 0; i < length; ++i)
                push(static_cast<std::uint8_t>(random() % 0x80));
            stream.push_back(0xF7);
            break;
        }
        case 1:
            push(static_cast<std::uint8_t>(0xB1));
            push(static_cast<std::uint8_t>(random() % 0x80));
            push(static_cast<std::uint8_t>(random() % 0x80));
            break;
        case 2:
            push(0xC0);
            push(static_cast<std::uint8_t>(random() % 0x80));
            break;
        default: { // a run of notes sharing one status, ended with zero velocities
            push(0x90);
            const std::size_t notes = 1 + random() % 8;
            for (std::size_t i = 0; i < notes; ++i) {
                const auto pitch = static_cast<std::uint8_t>(48 + random() % 37);
                push(pitch);
                // Velocity stays within 1 to 127, because a note-on with velocity 0 means release.
                push(static_cast<std::uint8_t>(1 + random() % 127));
                push(pitch);
                push(0);
            }
            break;
        }
        }
    }

    std::vector<MIDITimestampedPacket> packets;
    std::uint64_t hostTime = 1;
    for (std::size_t offset = 0; offset < stream.size();) {
        // At least one byte is taken each time, so the loop ends; the last packet is cut to what
        // remains.
        const std::size_t length = std::min<std::size_t>(1 + random() % 256, stream.size() - offset);
        packets.push_back({hostTime,
                           {stream.begin() + static_cast<std::ptrdiff_t>(offset),
                            stream.begin() + static_cast<std::ptrdiff_t>(offset + length)}});
        hostTime += 1'000'000;
        offset += length;
    }
    return packets;
}

void decodeAndNormalize(benchmark::State& state) {
    const auto packets = trafficPackets();
    std::int64_t bytes = 0;
    for (const auto& packet : packets)
        bytes += static_cast<std::int64_t>(packet.bytes.size());

    std::int64_t events = 0;
    for (auto _ : state) {
        // A new normalizer for each pass keeps decoding state from the end of the stream out of
        // the next pass.
        auto normalizer = tonemoor::MIDIInputNormalizer::create(0);
        for (const auto& packet : packets) {
            auto batch = normalizer->normalize(packet, tonemoor::MIDIInputOrigin::hardware);
            events += static_cast<std::int64_t>(batch.size());
            benchmark::DoNotOptimize(batch.data());
        }
    }
    // bytes covers one pass and is multiplied by the iterations, while events already sums over
    // all passes.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(events);
    state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
}
BENCHMARK(decodeAndNormalize)->Unit(benchmark::kMillisecond);

} // namespace
