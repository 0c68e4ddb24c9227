#include "shell/request_body.h"

#include <algorithm>

namespace qm {

uint64_t body_cost(size_t length) {
    const uint64_t values = std::min<uint64_t>(length / 2 + 1, kMaxCallElements);
    return uint64_t(length) + values * kBytesPerParsedValue;
}

BodyBudget::Lease& BodyBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        budget_ = other.budget_;
        bytes_ = other.bytes_;
        other.budget_ = nullptr;
    }
    return *this;
}

void BodyBudget::Lease::release() {
    if (budget_ != nullptr) budget_->give_back(bytes_);
    budget_ = nullptr;
}

std::optional<BodyBudget::Lease> BodyBudget::take(uint64_t bytes, std::chrono::steady_clock::time_point deadline) {
    bytes = std::min(bytes, total_);
    std::unique_lock lock(mutex_);
    if (used_ + bytes > total_) {
        if (waiters_ >= max_waiters_) return std::nullopt;
        ++waiters_;
        const bool freed = freed_.wait_until(lock, deadline, [&] { return used_ + bytes <= total_; });
        --waiters_;
        if (!freed) return std::nullopt;
    }
    used_ += bytes;
    return Lease(this, bytes);
}

uint64_t BodyBudget::in_use() {
    std::lock_guard lock(mutex_);
    return used_;
}

void BodyBudget::give_back(uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}

Result<CallArgs> parse_call_body(std::string_view command, std::string_view text) {
    const JsonTextShape shape = scan_json_text(text, kMaxCallTextDepth, kMaxCallElements + 1);
    const std::string name(command);
    if (shape.too_deep) {
        // Left to binding, which names the first argument and the depth.
        CallArgs call;
        call.too_deep = true;
        return call;
    }
    if (shape.too_many) {
        return fail("The arguments of " + name + " hold more than " + std::to_string(kMaxCallElements) +
                    " JSON values, more than any command takes");
    }
    return call_args_from_text(text);
}

}  // namespace qm
