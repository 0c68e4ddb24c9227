// `quillmere --serve` as a child process for tests: its own cache folder, calls over HTTP with
// its token, standard error kept for inspection, its address space limited and its memory read
// from /proc. One test thread owns an instance; invoke() may be called from several threads.
#pragma once

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qm::test {

class ServedProgram {
public:
    // `extra_env`: variables added to the program's environment.
    explicit ServedProgram(const std::filesystem::path& cache_home, const std::vector<std::string>& extra_env = {})
        : cache_home_(cache_home) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> env_store;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0) env_store.emplace_back(*e);
        env_store.push_back("XDG_CACHE_HOME=" + cache_home.string());
        env_store.insert(env_store.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp;
        for (auto& s : env_store) envp.push_back(s.data());
        envp.push_back(nullptr);
        char bin[] = QM_QUILLMERE_BIN;
        char serve[] = "--serve";
        char port[] = "--port=0";
        char* argv[] = {bin, serve, port, nullptr};
        if (posix_spawn(&pid_, bin, &actions, nullptr, argv, envp.data()) != 0) throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        err_fd_ = err[0];
        out_ = ::fdopen(out[0], "r");
        char line[512] = {0};
        if (!std::fgets(line, sizeof line, out_)) throw std::runtime_error("no line from quillmere");
        std::smatch m;
        const std::string first = line;
        static const std::regex re(R"(^quillmere: serving http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)\n$)");
        if (!std::regex_match(first, m, re)) throw std::runtime_error("unexpected first line: " + first);
        port_ = std::stoi(m[1]);
        token_ = m[2];
    }
    ~ServedProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
        ::close(err_fd_);
    }
    ServedProgram(const ServedProgram&) = delete;
    ServedProgram& operator=(const ServedProgram&) = delete;

    // {"ok":..,"value"|"error":..}, or {"http": status} when the call failed as such.
    nlohmann::json invoke(const std::string& name, const nlohmann::json& args, int timeout_s = 60) const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(timeout_s, 0);
        auto res = c.Post(("/invoke/" + name).c_str(), {{"X-Quillmere-Token", token_}}, args.dump(), "application/json");
        if (!res || res->status != 200) return nlohmann::json{{"http", res ? res->status : -1}};
        return nlohmann::json::parse(res->body);
    }

    // Reads standard error until `text` shows up or `limit` passes.
    bool wait_for_error_text(const std::string& text, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (err_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{err_fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::read(err_fd_, buf, sizeof buf);
            if (n <= 0) return false;
            err_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    // Sends SIGTERM and waits at most `limit` for the exit; the wait status, or -1 on timeout.
    int terminate(std::chrono::milliseconds limit, std::chrono::milliseconds& took) {
        const auto start = std::chrono::steady_clock::now();
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (std::chrono::steady_clock::now() - start < limit) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Whether the program still runs (a program that ended is reaped here).
    bool running() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, nullptr, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }

    // Limits the program's address space from now on to what it uses now and `more_kib`.
    bool limit_address_space(long more_kib) const {
        const long now = status_kib("VmSize");
        if (now <= 0) return false;
        const rlim_t bytes = static_cast<rlim_t>(now + more_kib) * 1024;
        const rlimit limit{bytes, bytes};
        return ::prlimit(pid_, RLIMIT_AS, &limit, nullptr) == 0;
    }

    // A "kB" field of /proc/PID/status (VmHWM, VmPeak, VmSize, ...), or -1.
    long status_kib(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
        }
        return -1;
    }

    const std::string& error_output() const { return err_; }

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    // The program's cache home (its XDG_CACHE_HOME).
    const std::filesystem::path& cache_home() const { return cache_home_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int err_fd_ = -1;
    int port_ = 0;
    std::string token_;
    std::string err_;
    std::filesystem::path cache_home_;
};

}  // namespace qm::test
