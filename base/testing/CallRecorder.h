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

namespace basetest {

// A fake of one hook set, installed from its construction (Install) to its end, which puts the
// set it replaced back; calls go to m_rec.
template <class Hooks, Hooks (*Setter)(Hooks)>
class CHooksFake {
public:
    CHooksFake(const CHooksFake&) = delete;
    CHooksFake& operator=(const CHooksFake&) = delete;
    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

protected:
    CHooksFake() = default;
    ~CHooksFake() { Setter(std::move(m_prev)); }
    void Install(Hooks hooks) { m_prev = Setter(std::move(hooks)); }
    CCallRecorder m_rec;

private:
    Hooks m_prev;
};

}  // namespace basetest
