// The last bound on a test's wait for work it started: past every limit a test sets, work that
// still has not answered is stuck, and the test program stops naming it rather than run on while
// that work uses memory the test has given back.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qm::test {

inline constexpr std::chrono::minutes kNeverAnswered{10};

// Stops the test program: `what` never answered, and going on would let it run into the memory
// of later tests.
[[noreturn]] inline void abort_unanswered(const std::string& what) {
    std::fprintf(stderr, "never answered: %s; stopping the test program\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace qm::test
