/*
 * Defines the logging category that labels MIDI messages as "MIDI".
 */
#include "app/practice/midi/MidiLog.h"

Q_LOGGING_CATEGORY(midiLog, "MIDI")
