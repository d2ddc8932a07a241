#pragma once

// A word that script threads write and the update on the main thread reads without the instance
// lock: every access is a relaxed atomic one, so that a reader sees the old or the new value,
// never a torn one, and the sanitizers see no race.
#include <atomic>

template <class T>
class CRelaxed {
public:
    constexpr CRelaxed(T value = T{}) noexcept : m_value(value) {}
    CRelaxed(const CRelaxed& other) noexcept : m_value(other.Load()) {}
    CRelaxed& operator=(const CRelaxed& other) noexcept {
        Store(other.Load());
        return *this;
    }
    CRelaxed& operator=(T value) noexcept {
        Store(value);
        return *this;
    }
    operator T() const noexcept { return Load(); }
    T Load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void Store(T value) noexcept { m_value.store(value, std::memory_order_relaxed); }
    // Read and write are two steps: only for the thread that owns the value's changes.
    CRelaxed& operator*=(T factor) noexcept {
        Store(Load() * factor);
        return *this;
    }

private:
    std::atomic<T> m_value;
};
