// The template tool. Its structure-copy feature exists only in developer builds; a release
// build says so and ends with status 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char kNotice[] = "blueprint_tool: not available in release builds (structure_copy is dev-only)\n";

void print_release_notice() {
    const char* p = kNotice;
    size_t left = sizeof(kNotice) - 1;
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EBADF) return;  // no standard error: the notice is dropped
            std::fprintf(stderr, "failed printing to stderr: %s\n", std::strerror(errno));
            std::abort();
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

int main() {
    print_release_notice();
    std::fflush(stdout);
    return 1;
}
