#pragma once

// The storage of one port: the interface through which lower subsystems call a higher one.
// The owner installs its implementation at start-up; until then, and after it is taken out,
// the port answers through its Null implementation, which gives each member's "none" value.
// A caller takes a stable copy and calls through it, so an installer racing with a script
// thread never leaves the caller half-way between testing a member and calling it, and the
// implementation lives on until the last call through it has returned.
#include <memory>
#include <mutex>
#include <utility>

template <class I>
class CPort {
public:
    explicit CPort(std::shared_ptr<I> pNull) : m_pNull(pNull), m_pImpl(std::move(pNull)) {}

    // Installs pImpl (nullptr puts the Null implementation back) and gives back what was
    // installed before, or nullptr when that was the Null implementation.
    std::shared_ptr<I> Install(std::shared_ptr<I> pImpl) {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<I> pPrev = std::exchange(m_pImpl, pImpl ? std::move(pImpl) : m_pNull);
        return pPrev == m_pNull ? nullptr : pPrev;
    }
    // Never null.
    std::shared_ptr<I> Get() const {
        std::lock_guard lock(m_mutex);
        return m_pImpl;
    }
    bool Installed() const {
        std::lock_guard lock(m_mutex);
        return m_pImpl != m_pNull;
    }

private:
    mutable std::mutex m_mutex;
    const std::shared_ptr<I> m_pNull;
    std::shared_ptr<I> m_pImpl;
};

// Installs a port for a scope and puts back what it replaced: the form tests and nested
// installers use.
template <class I>
class CScopedPort {
public:
    using Installer = std::shared_ptr<I> (*)(std::shared_ptr<I>);
    CScopedPort(Installer fnInstall, std::shared_ptr<I> pImpl)
        : m_fnInstall(fnInstall), m_pPrev(fnInstall(std::move(pImpl))) {}
    ~CScopedPort() { m_fnInstall(std::move(m_pPrev)); }
    CScopedPort(const CScopedPort&) = delete;
    CScopedPort& operator=(const CScopedPort&) = delete;

private:
    Installer m_fnInstall;
    std::shared_ptr<I> m_pPrev;
};
