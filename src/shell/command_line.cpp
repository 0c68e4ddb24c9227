/*
 * Reads the process's own arguments from procfs and interprets them. parse_launch_options builds
 * LaunchOptions or refuses with a message. command_line_answer gives the text for a lone --version
 * or --help. When --version or --help comes with other arguments, the answer function gives
 * nothing and the parser refuses.
 */
#include "shell/command_line.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "shell/app_config.h"
#include "world/world_commands.h"

namespace qm {

std::vector<std::string> process_arguments() {
    // On Linux this file holds the arguments, each ended by a NUL byte. For "a\0b\0" the loop
    // pushes "a" and "b", then stops because start reaches the size, 4.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // Drops the program path; an empty or unreadable file gives no arguments.
    if (!args.empty()) args.erase(args.begin());
    return args;
}

Result<LaunchOptions> parse_launch_options(const std::vector<std::string>& args) {
    LaunchOptions o;
    for (const std::string& a : args) {
        if (a == "--version" || a == "--help") {
            // Only a lone --version or --help is answered (command_line_answer); with anything
            // beside it the command line is refused rather than half obeyed.
            return fail(a + " takes no other argument (quillmere --help lists the options)");
        } else if (a == "--serve") {
            o.serve = true;
        } else if (a.rfind("--port=", 0) == 0) {
            // Seven is the length of "--port=". strtol must consume the whole value, so
            // "--port=80x" is refused. An empty value is refused explicitly, because strtol would
            // read it as 0.
            const std::string v = a.substr(7);
            char* end = nullptr;
            long p = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || p < 0 || p > 65535) return fail("invalid port: " + v);
            o.port = static_cast<int>(p);
        } else if (a.rfind("--level-dat=", 0) != 0) {
            return fail((a.rfind("-", 0) == 0 ? "unknown option " : "unexpected argument ") + a +
                        " (quillmere --help lists the options)");
        }
    }
    o.level_dat = find_level_dat_argument(args);
    return o;
}

std::optional<std::string> command_line_answer(const std::vector<std::string>& args) {
    // Any other count, including none, prints nothing.
    if (args.size() != 1) return std::nullopt;
    for (const std::string& a : args) {
        if (a == "--version") return std::string(kProductName) + " " + kAppVersion + "\n";
        if (a == "--help") {
            return "Usage: quillmere [OPTION]...\n"
                   "Shows Minecraft worlds (Java and Bedrock) as a map and predicts world generation from a seed.\n"
                   "\n"
                   "  --level-dat=PATH  open the world of this level.dat when the page starts\n"
                   "  --serve           serve the page on 127.0.0.1 for a browser instead of opening a\n"
                   "                    window (also done when there is no display)\n"
                   "  --port=N          the port to serve on (default 0: a free port)\n"
                   "  --help            print this help and exit\n"
                   "  --version         print the version and exit\n";
        }
    }
    return std::nullopt;
}

}  // namespace qm
