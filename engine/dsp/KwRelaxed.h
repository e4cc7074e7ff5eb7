#pragma once

#include <atomic>

// A value written on one thread and read on another where only the value itself matters, not its order with
// other memory: parameter listeners write unit settings while the audio thread reads them. Relaxed ordering keeps
// every read and write whole at the cost of a plain load or store on x86-64.
template <typename T>
class KwRelaxed
{
public:
    constexpr KwRelaxed() noexcept : value (T {}) {}
    constexpr KwRelaxed (T initial) noexcept : value (initial) {}
    KwRelaxed (const KwRelaxed& other) noexcept : value (other.load()) {}
    KwRelaxed& operator= (const KwRelaxed& other) noexcept
    {
        store (other.load());
        return *this;
    }
    KwRelaxed& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    operator T() const noexcept { return load(); }
    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }
    T exchange (T newValue) noexcept { return value.exchange (newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
