#pragma once

#include <cstdint>

// Where a guard was taken, for lock-wait reports. Like std::source_location, but on the
// compiler built-ins that every compiler here has (clang 14's library cannot make the standard one).
struct CSourceSite {
    const char* m_pszFile;
    uint32_t m_nLine;

    static constexpr CSourceSite Current(const char* pszFile = __builtin_FILE(),
                                         uint32_t nLine = __builtin_LINE()) {
        return {pszFile, nLine};
    }
    constexpr const char* file_name() const { return m_pszFile; }
    constexpr uint32_t line() const { return m_nLine; }
};
