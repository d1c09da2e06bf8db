// An allocator whose arrays grow without their new elements being written
// (resize), for arrays whose new room is filled in place right after: a
// reader's millions of values or polygons are then written once, on the
// threads that fill them, rather than zeroed first on one. Copies and
// construction from values are made as usual.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace modeler {

template <class T>
struct UnfilledAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnfilledAllocator<U>;
    };
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) {}
    // Left unwritten, the element must be one whose bytes are a value.
    template <class U>
    void construct(U*) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

}  // namespace modeler
