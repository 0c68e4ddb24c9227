#include "report.h"

#include <cstdio>

void zdReportError(const char* message) {
    std::printf("ERR %s\n", message);
    std::fflush(stdout);
}
