#pragma once

// The machine's script port for tests: a member whose m_fn… is set answers through it (the
// run-time error reports recorded instead of reported, a call-stack analysis that fails), the
// others as the machine answers them. Installed for the life of the object.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/ports/Port.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/SimError.h"

namespace testasm {

class CMachinePortFake : public CMachineScriptPort {
public:
    std::function<void(const char*)> m_fnRunTimeError;
    std::function<std::string(const char*, size_t)> m_fnAnalyzeCallStack;

    void RunTimeError(const char* pszText) override {
        if (m_fnRunTimeError)
            m_fnRunTimeError(pszText);
        else
            CMachineScriptPort::RunTimeError(pszText);
    }
    std::string AnalyzeCallStack(const char* pszText, size_t nRoom) override {
        return m_fnAnalyzeCallStack ? m_fnAnalyzeCallStack(pszText, nRoom)
                                    : CMachineScriptPort::AnalyzeCallStack(pszText, nRoom);
    }
};

// Installs a CMachinePortFake whose run-time error reports go to fnReport, and puts back what it
// replaced.
class CRunTimeErrorCapture {
public:
    explicit CRunTimeErrorCapture(std::function<void(const char*)> fnReport)
        : m_pPort(Make(std::move(fnReport))), m_guard(&InstallScriptPort, m_pPort) {}

    CMachinePortFake& Port() { return *m_pPort; }

private:
    static std::shared_ptr<CMachinePortFake> Make(std::function<void(const char*)> fnReport) {
        auto pPort = std::make_shared<CMachinePortFake>();
        pPort->m_fnRunTimeError = std::move(fnReport);
        return pPort;
    }
    std::shared_ptr<CMachinePortFake> m_pPort;
    CScopedPort<IScriptPort> m_guard;
};

}  // namespace testasm
