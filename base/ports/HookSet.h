#pragma once

// The storage of one hook set into a higher subsystem: the owner installs a whole set at
// start-up and gets the previous one back; a caller copies the member it needs under the lock
// and calls it outside, so a hook may itself install or call hooks. An unset member answers the
// caller's "none" value.
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

template <class Hooks>
class CHookSet {
public:
    Hooks Set(Hooks hooks) {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_hooks, std::move(hooks));
    }
    Hooks Get() const {
        std::lock_guard lock(m_mutex);
        return m_hooks;
    }
    template <class F>
    F Member(F Hooks::*pMember) const {
        std::lock_guard lock(m_mutex);
        return m_hooks.*pMember;
    }
    // The member's answer, or none while it is unset.
    template <class R, class... P, class... A>
    R Call(std::function<R(P...)> Hooks::*pMember, std::type_identity_t<R> none,
           A&&... args) const {
        auto fn = Member(pMember);
        return fn ? fn(std::forward<A>(args)...) : none;
    }
    // A member without an answer: nothing happens while it is unset.
    template <class... P, class... A>
    void Run(std::function<void(P...)> Hooks::*pMember, A&&... args) const {
        if (auto fn = Member(pMember)) fn(std::forward<A>(args)...);
    }

private:
    mutable std::mutex m_mutex;
    Hooks m_hooks;
};
