#pragma once

#include <memory>
#include <new>
#include <utility>

// The ordinary heap's allocator, except that a value made without arguments is left unset
// (default-initialised): resize() then makes room for an array that the caller fills whole
// (often in parts on several threads) without a zeroing pass first. Unlike LargeBuffer's
// allocator it maps nothing of its own, so a heap that keeps freed memory hands it back
// already faulted in.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    using value_type = T;
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
