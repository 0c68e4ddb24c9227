/*
 * Writes each error line to standard error with an "ERR " prefix.
 */
#include "report.h"

#include <cstdio>

void zdReportError(const char* message) {
    std::fprintf(stderr, "ERR %s\n", message);
}
