/*
 * Estimates and limits the memory of request bodies. body_cost prices a body at twice its length
 * plus a fixed cost per parsed JSON value, and projected_body_cost extrapolates a count taken from
 * part of a body to its full length. JsonValueCounter counts values and depth across chunks fed in
 * order. BodyBudget hands out leases of a shared byte total that return their bytes when shrunk,
 * released or moved over; parse_call_body checks depth and value count before building call
 * arguments.
 */
#include "shell/request_body.h"

#include <algorithm>

namespace qm {

uint64_t body_cost(size_t length) {
    // Assumes the most values the text could hold; e.g. length 10 counts 6 values, capped at
    // kMaxCallElements.
    const uint64_t values = std::min<uint64_t>(length / 2 + 1, kMaxCallElements);
    return 2 * uint64_t(length) + values * kBytesPerParsedValue;
}

uint64_t body_cost(size_t length, uint64_t values) {
    // Text that parses holds at most a value per two bytes; more counted is not JSON (no tree).
    const uint64_t tree = std::min<uint64_t>({values, length / 2 + 1, kMaxCallElements});
    return 2 * uint64_t(length) + tree * kBytesPerParsedValue;
}

uint64_t projected_body_cost(size_t length, size_t received, uint64_t values) {
    if (received == 0) return body_cost(length);  // nothing to tell yet: the most it may take
    // E.g. 100 values in the first 1000 bytes of a 10000-byte body: 0.1 per byte, 1001 expected.
    const long double per_byte = static_cast<long double>(values) / static_cast<long double>(received);
    // The added 1 makes up for the truncation.
    const auto expected = static_cast<uint64_t>(per_byte * static_cast<long double>(length)) + 1;
    // Never priced below what was already counted.
    return body_cost(length, std::max(values, expected));
}

void JsonValueCounter::feed(const char* data, size_t n) {
    // Once a limit is hit, further input is ignored.
    if (too_deep_ || too_many_) return;
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (in_string_) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (escaped_) escaped_ = false;
            else if (c == '\\') escaped_ = true;
            else if (c == '"') in_string_ = false;
            continue;
        }
        switch (c) {
            case '"': in_string_ = true; break;
            case '[':
            case '{':
                if (++depth_ > kMaxCallTextDepth) {
                    too_deep_ = true;
                    return;
                }
                // An opening bracket counts its container and each comma one more element; e.g.
                // [1,2] counts 2.
                ++values_;
                break;
            case ']':
            case '}':
                // A stray closer cannot make depth_ wrap below zero.
                if (depth_ > 0) --depth_;
                break;
            case ',': ++values_; break;
            default: break;
        }
        // The same kMaxCallElements + 1 limit that parse_call_body passes to scan_json_text.
        if (values_ > kMaxCallElements + 1) {
            too_many_ = true;
            return;
        }
    }
}

std::string too_many_values_text(std::string_view command) {
    return "The arguments of " + std::string(command) + " hold more than " + std::to_string(kMaxCallElements) +
           " JSON values, more than any command takes";
}

BodyBudget::Lease& BodyBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The lease's own bytes return before it takes over the other's.
        release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        // The moved-from lease no longer gives anything back.
        other.budget_ = nullptr;
    }
    return *this;
}

void BodyBudget::Lease::shrink_to(uint64_t bytes) {
    // Shrinking only: a larger or equal size leaves the lease as it is.
    if (budget_ == nullptr || bytes >= bytes_) return;
    const uint64_t back = bytes_ - bytes;
    bytes_ = bytes;
    budget_->give_back(back);
}

void BodyBudget::Lease::release() {
    if (budget_ != nullptr) budget_->give_back(bytes_);
    budget_ = nullptr;
}

bool BodyBudget::grow(Lease& lease, uint64_t more, uint64_t keep_free) {
    // A lease bound to another budget cannot grow here.
    if (lease.budget_ != nullptr && lease.budget_ != this) return false;
    std::lock_guard lock(mutex_);
    // The first test guards the subtraction from wrapping; e.g. total 100, used 60, more 30,
    // keep_free 20 leaves 10 free and is refused.
    if (used_ + more > total_ || total_ - used_ - more < keep_free) return false;
    used_ += more;
    if (lease.budget_ == nullptr) {
        lease.budget_ = this;
        lease.bytes_ = 0;
    }
    lease.bytes_ += more;
    return true;
}

void BodyBudget::set_on_free(std::function<void()> on_free) {
    std::lock_guard lock(mutex_);
    on_free_ = std::move(on_free);
}

uint64_t BodyBudget::in_use() {
    std::lock_guard lock(mutex_);
    return used_;
}

void BodyBudget::give_back(uint64_t bytes) {
    std::lock_guard lock(mutex_);
    used_ -= bytes;
    // on_free_ runs with mutex_ held, so it must not call back into this budget.
    if (on_free_) on_free_();
}

Result<CallArgs> parse_call_body(std::string_view command, std::string_view text) {
    // Asks for one more element than allowed, so exceeding the limit is told apart from reaching
    // it.
    const JsonTextShape shape = scan_json_text(text, kMaxCallTextDepth, kMaxCallElements + 1);
    if (shape.too_deep) {
        // Left to binding, which names the first argument and the depth.
        CallArgs call;
        call.too_deep = true;
        return call;
    }
    if (shape.too_many) return fail(too_many_values_text(command));
    // Limits passed: the text is parsed into call arguments.
    return call_args_from_text(text);
}

}  // namespace qm
