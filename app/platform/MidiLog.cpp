/*
 * Defines the logging category that the header declares, once for the program.
 */
#include "app/platform/MidiLog.h"

Q_LOGGING_CATEGORY(midiLog, "MIDI")
