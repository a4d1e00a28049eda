#pragma once

#include <QLoggingCategory>

// The MIDI connection's log lines, under the category "MIDI".
Q_DECLARE_LOGGING_CATEGORY(midiLog)
