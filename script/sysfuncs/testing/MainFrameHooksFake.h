#pragma once

// A recording fake of the shell's main-frame hook set, installed for the life of the object:
// each request to start the e-mail client is recorded and answered as the test set.
#include <string>
#include <vector>

#include "script/sysfuncs/MainFrameHooks.h"

namespace sysfunctest {

class CMainFrameHooksFake {
public:
    CMainFrameHooksFake() {
        m_prev = SetMainFrameHooks({[this](const std::string& strParams) {
            m_emailRequests.push_back(strParams);
            return m_bAnswer;
        }});
    }
    ~CMainFrameHooksFake() { SetMainFrameHooks(m_prev); }
    CMainFrameHooksFake(const CMainFrameHooksFake&) = delete;
    CMainFrameHooksFake& operator=(const CMainFrameHooksFake&) = delete;

    bool m_bAnswer = true;
    std::vector<std::string> m_emailRequests;

private:
    CMainFrameHooks m_prev;
};

}  // namespace sysfunctest
