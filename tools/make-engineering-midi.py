#!/usr/bin/env python3
"""Writes the two Standard MIDI Files that the engineering checks import.

Their SHA-256 digests mark them as engineering content, so any change to the bytes
written here must be matched in ContentClassification::engineeringMIDIDigests.

Usage: tools/make-engineering-midi.py [output folder]
(default: app/resources/Engineering beside this script's folder)
"""

import pathlib
import struct
import sys

PULSES_PER_QUARTER = 480
MICROSECONDS_PER_QUARTER = 500_000  # 120 beats per minute


def variable_length(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append((value & 0x7F) | 0x80)
        value >>= 7
    return bytes(reversed(groups))


def track_chunk(events):
    """events: (absolute pulse, message bytes), already in time order."""
    body = bytearray()
    now = 0
    for pulse, message in events:
        body += variable_length(pulse - now) + message
        now = pulse
    body += variable_length(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def header_chunk(format_type, track_count):
    return b"MThd" + struct.pack(">IHHH", 6, format_type, track_count, PULSES_PER_QUARTER)


def conductor_events(name):
    encoded = name.encode("ascii")
    return [
        (0, b"\xff\x03" + bytes([len(encoded)]) + encoded),
        (0, b"\xff\x51\x03" + MICROSECONDS_PER_QUARTER.to_bytes(3, "big")),
        (0, b"\xff\x58\x04\x04\x02\x18\x08"),  # 4/4
    ]


def notes(channel, pitches, start, length, gap, velocity):
    """One note per beat slot: note-on at each slot, note-off `gap` pulses before the next."""
    events = []
    for index, pitch in enumerate(pitches):
        onset = start + index * length
        events.append((onset, bytes([0x90 | channel, pitch, velocity])))
        events.append((onset + length - gap, bytes([0x80 | channel, pitch, 0])))
    return events


def three_note_phrase():
    # C4, E4, G4 as quarter notes on channel 1: inside the A50's default key range.
    events = conductor_events("Three-note phrase") + notes(0, [60, 64, 67], 0, PULSES_PER_QUARTER, 48, 96)
    return header_chunk(0, 1) + track_chunk(events)


def count_in_phrase():
    # One bar of side-stick clicks on channel 10, then a four-note phrase on channel 1.
    clicks = notes(9, [37, 37, 37, 37], 0, PULSES_PER_QUARTER, 240, 100)
    phrase = notes(0, [60, 62, 64, 60], 4 * PULSES_PER_QUARTER, PULSES_PER_QUARTER, 48, 90)
    events = conductor_events("Count-in phrase") + sorted(clicks + phrase, key=lambda event: event[0])
    return header_chunk(0, 1) + track_chunk(events)


def main():
    default = pathlib.Path(__file__).resolve().parent.parent / "app" / "resources" / "Engineering"
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "three-note-phrase.mid").write_bytes(three_note_phrase())
    (folder / "count-in-phrase.mid").write_bytes(count_in_phrase())


if __name__ == "__main__":
    main()
