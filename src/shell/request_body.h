// Request bodies of the loopback transport: the process-wide budget of memory that bodies being
// read and parsed may take together, and the parse of a call's body into its arguments, which
// refuses shapes that no command's arguments have.
//
// A body larger than kSmallBodyBytes takes its estimate (body_cost) from the budget before any of
// it is read and gives it back once its arguments are bound; past the budget it waits, at most
// kBodyWait and behind at most kBodyWaiters others, and is then refused (its text is read and
// discarded first, so that its client receives the refusal). Smaller bodies (every call of the page but the rarest) never
// wait. No command takes arguments of more than kMaxCallElements JSON values or nested deeper than
// kMaxCallTextDepth: a body beyond either is refused from a scan of its text, before any tree is
// built.
// Thread-safety: BodyBudget may be used from any thread; the functions are pure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/args.h"

namespace qm {

// The largest argument lists the commands take are region pairs ([x, z], three values each) and
// sample points ({x, z}, three values each); a route leg of 8 million blocks sampled every 24
// blocks is 1 million values. A call may hold twice that.
inline constexpr size_t kMaxCallElements = size_t{1} << 21;
// Memory that bodies being read and parsed may take together.
inline constexpr uint64_t kBodyBudgetBytes = uint64_t{256} << 20;
// Bodies up to this size are read without taking from the budget.
inline constexpr size_t kSmallBodyBytes = size_t{64} << 10;
// How long a body waits for its room in the budget before it is refused, and how many may wait
// (each holds one of the transport's workers).
inline constexpr auto kBodyWait = std::chrono::seconds(30);
inline constexpr size_t kBodyWaiters = 16;
// What one JSON value of a parsed body takes at most besides its text (a map node or a vector).
inline constexpr uint64_t kBytesPerParsedValue = 96;

// What reading and parsing a body of `length` bytes takes at most: its text, and the tree of at
// most length / 2 (and at most kMaxCallElements) values.
uint64_t body_cost(size_t length);

class BodyBudget {
public:
    BodyBudget(uint64_t bytes, size_t max_waiters) : total_(bytes), max_waiters_(max_waiters) {}

    // Bytes taken from a budget, given back when it ends.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { release(); }
        void release();

    private:
        friend class BodyBudget;
        Lease(BodyBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        BodyBudget* budget_ = nullptr;
        uint64_t bytes_ = 0;
    };

    // Takes `bytes` (at most the whole budget), waiting until `deadline` for them; none when they
    // did not come free in time, or when they are not free and `max_waiters` wait already.
    std::optional<Lease> take(uint64_t bytes, std::chrono::steady_clock::time_point deadline);

    uint64_t total() const { return total_; }
    uint64_t in_use();

private:
    void give_back(uint64_t bytes);

    const uint64_t total_;
    const size_t max_waiters_;
    size_t waiters_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
    uint64_t used_ = 0;
};

// The arguments of a call whose body is `text`: an empty text is an empty object, text that is
// not JSON a bytes payload (whose binding fails with the dispatcher's text). Text nested deeper
// than kMaxCallTextDepth or holding more than kMaxCallElements values is refused with a text that
// names the command and the limit.
Result<CallArgs> parse_call_body(std::string_view command, std::string_view text);

}  // namespace qm
