#pragma once

// A shared library opened on its first use instead of at start-up: a program that never plays
// MIDI or fetches a URL does not pay for mapping and relocating the library and its dependencies
// (most of a short run's time otherwise).
#include <mutex>

namespace platform {

class CLazyLibrary {
public:
    // pszFile: the library's versioned file name (its soname), as the dynamic loader finds it.
    explicit CLazyLibrary(const char* pszFile) : m_pszFile(pszFile) {}
    CLazyLibrary(const CLazyLibrary&) = delete;
    CLazyLibrary& operator=(const CLazyLibrary&) = delete;

    // Opens the library once (on any thread); false when it cannot be opened, which is said once
    // on standard error with the loader's reason (the services on it then fail as without a
    // device).
    bool Open();
    // Sets pFunction to the library's function of that name, typed as the header declares it;
    // false (pFunction null) when the library or the name is missing (a missing name is said on
    // standard error too).
    template <class Fn>
    bool Bind(Fn*& pFunction, const char* pszName) {
        pFunction = reinterpret_cast<Fn*>(Symbol(pszName));
        return pFunction != nullptr;
    }

private:
    void* Symbol(const char* pszName);

    const char* m_pszFile;
    std::once_flag m_once;
    void* m_pHandle = nullptr;
};

// A table of a library's functions, bound on the first Get (once, on any thread) by fnBind,
// which answers whether it found every one (and may start the library).
template <class Api>
class CLazyApi {
public:
    using BindFn = bool (*)(CLazyLibrary& library, Api& api);
    CLazyApi(const char* pszFile, BindFn fnBind) : m_library(pszFile), m_fnBind(fnBind) {}

    // The table; null when the library or one of the functions is missing.
    const Api* Get() {
        std::call_once(m_once, [this] { m_bBound = m_fnBind(m_library, m_api); });
        return m_bBound ? &m_api : nullptr;
    }
    // The table once Get answered it, for code that runs only after that (a handle was made).
    const Api& Bound() const { return m_api; }

private:
    CLazyLibrary m_library;
    BindFn m_fnBind;
    std::once_flag m_once;
    bool m_bBound = false;
    Api m_api{};
};

}  // namespace platform
