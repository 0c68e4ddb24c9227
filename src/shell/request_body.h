// Request bodies of the loopback transport: the process-wide budget of memory that bodies being
// read and parsed may take together, what a body takes of it, and the parse of a call's body into
// its arguments, which refuses shapes that no command's arguments have.
//
// A body larger than kSmallBodyBytes holds from the budget the text that has arrived (twice: as
// read, and as handed to the parse), taken a step ahead of its reads, so a body that trickles in
// holds next to nothing, whatever length it announced; once whole, it takes the room of its parse
// too (body_cost of its length and the JSON values counted in it as it arrived) and holds it until
// its arguments are bound. The head reader (request_head.h) reads bodies and decides who may
// grow: past the budget a body waits, unread and in its place in arrival order, at most
// kBodyWait in all and is then refused. Smaller bodies (every call of the page but the rarest)
// never wait. No command takes arguments of more than kMaxCallElements JSON values or nested
// deeper than kMaxCallTextDepth: a body beyond either is refused from a scan of its text, before
// any tree is built; a body found to hold too many values while it arrives keeps none of its text
// from then on.
// Thread-safety: BodyBudget may be used from any thread (a Lease by one at a time); a
// JsonValueCounter by one thread at a time; the functions are pure.
#pragma once

#include <chrono>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
// How long a body waits, in all, for its room in the budget before it is refused. A waiting body
// holds no worker: it is simply not read meanwhile.
inline constexpr auto kBodyWait = std::chrono::seconds(30);
// What one JSON value of a parsed body takes at most besides its text (a map node or a vector).
inline constexpr uint64_t kBytesPerParsedValue = 96;

// What reading and parsing a body of `length` bytes takes at most: its text twice (as read, and as
// handed to the parse), and the tree of at most length / 2 (and at most kMaxCallElements) values.
uint64_t body_cost(size_t length);
// The same for text of `length` bytes in which `values` JSON values were counted (JsonValueCounter).
uint64_t body_cost(size_t length, uint64_t values);
// What a body of `length` bytes is likely to take once whole, from the values counted in the
// `received` bytes that have arrived: as many per byte in the rest (never more than body_cost;
// body_cost itself while nothing has arrived).
uint64_t projected_body_cost(size_t length, size_t received, uint64_t values);

// Counts the JSON values of a text as its bytes arrive, exactly as the scan of a whole text does
// (scan_json_text with kMaxCallTextDepth and kMaxCallElements + 1): it stops at the first
// nesting too deep or value too many.
class JsonValueCounter {
public:
    void feed(const char* data, size_t n);
    uint64_t values() const { return values_; }
    bool too_deep() const { return too_deep_; }
    bool too_many() const { return too_many_; }

private:
    uint64_t values_ = 1;
    int depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    bool too_deep_ = false;
    bool too_many_ = false;
};

// The error of a call whose arguments hold more than kMaxCallElements JSON values.
std::string too_many_values_text(std::string_view command);

class BodyBudget {
public:
    explicit BodyBudget(uint64_t bytes) : total_(bytes) {}

    // Bytes taken from a budget, given back when it ends.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { release(); }
        void release();
        // Gives back what it holds beyond `bytes`.
        void shrink_to(uint64_t bytes);
        uint64_t bytes() const { return budget_ == nullptr ? 0 : bytes_; }

    private:
        friend class BodyBudget;
        BodyBudget* budget_ = nullptr;
        uint64_t bytes_ = 0;
    };

    // Adds `more` bytes to `lease` (an empty one is bound to this budget) when they fit with
    // `keep_free` bytes still left over; false, changing nothing, when they do not. Never waits.
    bool grow(Lease& lease, uint64_t more, uint64_t keep_free = 0);
    // Called (under the budget's lock, so it must only signal) whenever bytes are given back.
    void set_on_free(std::function<void()> on_free);

    uint64_t total() const { return total_; }
    uint64_t in_use();

private:
    void give_back(uint64_t bytes);

    const uint64_t total_;
    std::mutex mutex_;
    uint64_t used_ = 0;
    std::function<void()> on_free_;
};

// The arguments of a call whose body is `text`: an empty text is an empty object, text that is
// not JSON a bytes payload (whose binding fails with the dispatcher's text). Text nested deeper
// than kMaxCallTextDepth or holding more than kMaxCallElements values is refused with a text that
// names the command and the limit.
Result<CallArgs> parse_call_body(std::string_view command, std::string_view text);

}  // namespace qm
