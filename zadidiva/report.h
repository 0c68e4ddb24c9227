// Error reporting of the world-generation library.
// The library never ends the process. An unsupported or malformed request
// prints one line starting with "ERR " to standard error (standard output
// carries only what the program itself prints for scripts) and the call
// returns one of the error values below (or null / 0 where the function
// answers a pointer or a size).
// Thread-safety: zdReportError writes one whole line per call and flushes it;
// lines of concurrent calls do not interleave within a line.
#pragma once

#include <cstdint>

enum ZadidivaStatus : int32_t {
    ZD_OK = 0,
    ZD_NO_ENTRY = -1,        // a scale without a layer entry
    ZD_NOT_SEEDED = 1,       // unseeded generator, dimension without a path
    ZD_ERR_CHAIN = 2,        // a layer chain wired against its rules
    ZD_ERR_NOMEM = 3,        // a working allocation failed
    ZD_ERR_RANGE = 4,        // a request outside the supported sizes/coordinates
    ZD_ERR_UNSUPPORTED = 5,  // a generation path this build does not offer
};

// Prints "ERR " + message + line break to standard error; safe from any thread.
void zdReportError(const char* message);
