// Byte buffers for data that is written before it is read.
// Types only; a buffer belongs to whoever holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

// An allocator whose default construction leaves bytes as they are: growing a
// vector with it does not clear the new bytes first.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    UnclearedAllocator() = default;
    template <class U>
    UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A whole file's bytes, read straight into storage that was never cleared.
using FileBytes = std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>>;

}  // namespace qm
