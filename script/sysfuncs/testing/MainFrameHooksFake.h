#pragma once

// The shell's main frame as the program-execution functions see it, in a recording shell port
// fake installed for the life of the object: each request to start the e-mail client is
// recorded and answered as the test set.
#include <memory>
#include <string>
#include <vector>

#include "base/ports/Port.h"
#include "base/testing/ShellPortFake.h"

namespace sysfunctest {

class CMainFrameHooksFake {
public:
    CMainFrameHooksFake() {
        m_pPort->m_fnStartEmailClient = [this](const std::string& strParams) {
            m_emailRequests.push_back(strParams);
            return m_bAnswer;
        };
    }

    bool m_bAnswer = true;
    std::vector<std::string> m_emailRequests;

private:
    std::shared_ptr<basetest::CShellPortFake> m_pPort =
        std::make_shared<basetest::CShellPortFake>();
    CScopedPort<IShellPort> m_scope{&InstallShellPort, m_pPort};
};

}  // namespace sysfunctest
