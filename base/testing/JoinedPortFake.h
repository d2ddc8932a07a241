#pragma once

// A recording port fake shared by the fakes of one test: the fake of that kind installed
// already, or a new one installed for the life of the object. A fake that joins one sets only
// its own members and puts them back at the end, so that the test's other fakes of the same
// port keep their answers whatever order they were made in.
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

namespace basetest {

template <class Fake>
class CJoinedPortFake {
public:
    // members(fake) ties the members the user sets: std::tie(fake.m_fnA, fake.m_fnB, ...).
    template <class I, class Members>
    CJoinedPortFake(std::shared_ptr<I> (*fnInstall)(std::shared_ptr<I>),
                    std::shared_ptr<I> (*fnInstalled)(), Members members)
        : m_pFake(std::dynamic_pointer_cast<Fake>(fnInstalled())) {
        if (m_pFake) {
            auto saved =
                std::apply([](auto&... m) { return std::make_tuple(m...); }, members(*m_pFake));
            m_fnRestore = [pFake = m_pFake, members, saved] { members(*pFake) = saved; };
            return;
        }
        m_pFake = std::make_shared<Fake>();
        m_fnRestore = [fnInstall, pPrev = fnInstall(m_pFake)]() mutable {
            fnInstall(std::move(pPrev));
        };
    }
    ~CJoinedPortFake() { m_fnRestore(); }
    CJoinedPortFake(const CJoinedPortFake&) = delete;
    CJoinedPortFake& operator=(const CJoinedPortFake&) = delete;

    Fake& operator*() const { return *m_pFake; }
    Fake* operator->() const { return m_pFake.get(); }

private:
    std::shared_ptr<Fake> m_pFake;
    std::function<void()> m_fnRestore;
};

}  // namespace basetest
