#pragma once

// The record of a recording fake: each call as one line, its name and its arguments separated
// by blanks, in the order the calls came (from any thread).
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace basetest {

class CCallRecorder {
public:
    template <class... A>
    void Record(const char* pszName, const A&... args) {
        std::ostringstream line;
        line << pszName;
        ((line << ' ' << args), ...);
        std::lock_guard lock(m_mutex);
        m_calls.push_back(line.str());
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> TakeCalls() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Text of a possibly null text argument as the records show it.
inline const char* OrNull(const char* psz) { return psz ? psz : "null"; }

}  // namespace basetest
