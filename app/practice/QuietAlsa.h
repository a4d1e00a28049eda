#pragma once

#include <alsa/asoundlib.h>

namespace tonemoor {

// While one lives, the ALSA library does not print its own lines on standard error. Opens that
// may fail on a computer without sound or a sequencer report their status themselves; the
// library's lines would only repeat it. The handler is process-wide, so keep the scope short.
class QuietAlsa {
public:
    QuietAlsa() { snd_lib_error_set_handler(&ignore); }
    ~QuietAlsa() { snd_lib_error_set_handler(nullptr); }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    static void ignore(const char*, int, const char*, int, const char*, ...) {}
};

} // namespace tonemoor
