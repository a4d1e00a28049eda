/*
 * Appends variable-length quantities and big-endian integers to byte vectors and builds the rest
 * from those two. A TrackWriter gathers one track's event bytes through chained calls, chunk()
 * puts a type and a length before a body, and smf() joins a header with one chunk per writer.
 * Values are not checked, so tests can write stray statuses, wrong counts or tracks without an end
 * event through the same helpers.
 */
#pragma once

// Builds Standard MIDI File bytes for tests, including malformed ones.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor::testing {

using SMFBytes = std::vector<std::uint8_t>;

// Splits the value into 7-bit groups, lowest first, then writes them in reverse with the top bit
// set on all but the last byte. 200 gives the groups 0x48 and 0x01, written as 0x81 0x48. Zero
// still yields one byte, as the loop body runs before its test.
inline void appendQuantity(SMFBytes& out, std::uint32_t value) {
    // Five groups of seven bits hold any 32-bit value.
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
}

// Keeps the lowest `bytes` bytes, highest first, and drops the rest: 500,000 in three bytes is 07
// A1 20. More than four would shift a 32-bit value too far.
inline void appendBigEndian(SMFBytes& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The body of one track chunk, event by event. Every event takes its delta time first.
class TrackWriter {
public:
    // Any bytes after the delta: a status with its data, data bytes under running status.
    TrackWriter& event(std::uint32_t delta, std::initializer_list<int> bytes) {
        appendQuantity(body_, delta);
        for (int b : bytes)
            body_.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    // The channel is ORed into the status byte, so it must be 0 to 15 or it changes the kind of
    // message.
    TrackWriter& noteOn(std::uint32_t delta, int channel, int pitch, int velocity) {
        return event(delta, {0x90 | channel, pitch, velocity});
    }
    TrackWriter& noteOff(std::uint32_t delta, int channel, int pitch, int velocity = 64) {
        return event(delta, {0x80 | channel, pitch, velocity});
    }
    TrackWriter& pedal(std::uint32_t delta, int channel, int value) {
        return event(delta, {0xB0 | channel, 64, value});
    }
    // The length comes from the data and so matches it; a wrong length has to be spelled out as
    // raw bytes.
    TrackWriter& meta(std::uint32_t delta, int type, const SMFBytes& data) {
        event(delta, {0xFF, type});
        appendQuantity(body_, static_cast<std::uint32_t>(data.size()));
        body_.insert(body_.end(), data.begin(), data.end());
        return *this;
    }
    TrackWriter& name(std::uint32_t delta, std::string_view text) {
        return meta(delta, 0x03, SMFBytes(text.begin(), text.end()));
    }
    TrackWriter& tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
        SMFBytes data;
        appendBigEndian(data, microsecondsPerQuarter, 3);
        return meta(delta, 0x51, data);
    }
    TrackWriter& timeSignature(std::uint32_t delta, int numerator, int denominatorPower) {
        return meta(
            delta, 0x58,
            {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(denominatorPower), 24, 8});
    }
    // A closing 0xF7 is not added; pass it as part of the data if it is wanted.
    TrackWriter& sysEx(std::uint32_t delta, int status, const SMFBytes& data) {
        event(delta, {status});
        appendQuantity(body_, static_cast<std::uint32_t>(data.size()));
        body_.insert(body_.end(), data.begin(), data.end());
        return *this;
    }
    // Not called by body() or smf(), so a track ends without this event unless the test adds it.
    TrackWriter& endOfTrack(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }

    const SMFBytes& body() const { return body_; }

private:
    SMFBytes body_;
};

inline SMFBytes chunk(std::string_view type, const SMFBytes& body) {
    SMFBytes out(type.begin(), type.end());
    appendBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline SMFBytes header(int format, int trackCount, int division = 480, int extraBytes = 0) {
    SMFBytes body;
    appendBigEndian(body, static_cast<std::uint32_t>(format), 2);
    appendBigEndian(body, static_cast<std::uint32_t>(trackCount), 2);
    appendBigEndian(body, static_cast<std::uint32_t>(division), 2);
    // The filler goes in before chunk() measures the body, so the declared header length grows
    // with it: four extra bytes give 10.
    body.resize(body.size() + static_cast<std::size_t>(extraBytes), 0xEE);
    return chunk("MThd", body);
}

// A whole file: the header declares as many tracks as are given.
inline SMFBytes smf(const std::vector<TrackWriter>& tracks, int division = 480) {
    SMFBytes out = header(tracks.size() == 1 ? 0 : 1, static_cast<int>(tracks.size()), division);
    for (const TrackWriter& track : tracks) {
        const SMFBytes bytes = chunk("MTrk", track.body());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// SMFBytes is a std::vector, so argument-dependent lookup does not search this namespace; code
// outside it needs a using directive.
inline SMFBytes operator+(SMFBytes a, const SMFBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace tonemoor::testing
