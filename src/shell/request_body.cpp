#include "shell/request_body.h"

#include <algorithm>

namespace qm {

uint64_t body_cost(size_t length) {
    const uint64_t values = std::min<uint64_t>(length / 2 + 1, kMaxCallElements);
    return 2 * uint64_t(length) + values * kBytesPerParsedValue;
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

bool BodyBudget::grow(Lease& lease, uint64_t more, uint64_t keep_free) {
    if (lease.budget_ != nullptr && lease.budget_ != this) return false;
    std::lock_guard lock(mutex_);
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
    if (on_free_) on_free_();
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
