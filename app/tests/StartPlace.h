// A client start's own place in a test: an endpoint folder of its own, whatever another test left
// in the environment, the own address and a free port each for the porter and the transfer
// listener. The environment and the porter's port are put back at the end.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/settings/Registry.h"
#include "net/Porter.h"
#include "platform/net/Socket.h"
#include "platform/testing/LoopbackPeer.h"

class CStartPlace {
public:
    CStartPlace(const std::filesystem::path& folder, uint32_t dwOwnAddress) {
        const char* pszRuntime = std::getenv("XDG_RUNTIME_DIR");
        m_strRuntime = pszRuntime ? pszRuntime : "";
        const std::filesystem::path runtime = folder / "runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        m_ports = {platformtest::FreePort(dwOwnAddress), platformtest::FreePort(dwOwnAddress)};
        RegPutProductString("Communication", "OwnAddress", platform::AddressToDotted(dwOwnAddress));
        RegPutProductString("Communication", "Q7Port", std::to_string(m_ports[0]));
        RegPutString("Communication", "Q7XFerPort", std::to_string(m_ports[1]));
        SetPorterPort(0);
    }
    ~CStartPlace() {
        SetPorterPort(0);
        setenv("XDG_RUNTIME_DIR", m_strRuntime.c_str(), 1);
    }
    CStartPlace(const CStartPlace&) = delete;
    CStartPlace& operator=(const CStartPlace&) = delete;

    uint16_t PorterPort() const { return m_ports[0]; }
    uint16_t XferPort() const { return m_ports[1]; }

private:
    std::string m_strRuntime;
    std::array<uint16_t, 2> m_ports{};
};
