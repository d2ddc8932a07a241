#pragma once

// The peer link's tests: a registry and logs of their own, this thread as the main thread, the
// poll delays read from the settings given, the own address back at loopback; the network and
// trace logs read back since the last look.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "platform/threads/Thread.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

class CPeerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainThreadId(platform::CurrentThreadId());
        m_pPrevNet = SetProgramLog(EProgramLog::Net, NewLog("net.log"));
        m_pPrevTrace = SetProgramLog(EProgramLog::Error, NewLog("trace.log"));
        SetOwnAddress(LoopbackAddress());
        ReadDelays({});
    }
    void TearDown() override {
        FreeMGBuffer();
        SetOwnAddress(LoopbackAddress());
        SetProgramLog(EProgramLog::Net, m_pPrevNet);
        SetProgramLog(EProgramLog::Error, m_pPrevTrace);
    }
    // The "Communication" settings given, then the start's read.
    void ReadDelays(const std::vector<std::pair<const char*, const char*>>& settings) {
        for (const auto& [pszName, pszValue] : settings)
            RegPutString("Communication", pszName, pszValue);
        ReadSocketDelays();
    }
    std::string NewNet() { return Since("net.log", m_nNetSeen); }
    std::string NewTrace() { return Since("trace.log", m_nTraceSeen); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder{"peerlink"};

private:
    std::shared_ptr<CLogFile> NewLog(const char* pszName) {
        return std::make_shared<CLogFile>((m_folder.Path() / pszName).c_str(), kLogNoStamp, true,
                                          kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                                          kLogTrimRunning, false);
    }
    std::string Since(const char* pszName, size_t& nSeen) {
        std::ifstream in(m_folder.Path() / pszName, std::ios::binary);
        std::string s{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string out = nSeen < s.size() ? s.substr(nSeen) : std::string();
        nSeen = s.size();
        return out;
    }
    std::shared_ptr<CLogFile> m_pPrevNet;
    std::shared_ptr<CLogFile> m_pPrevTrace;
    size_t m_nNetSeen = 0;
    size_t m_nTraceSeen = 0;
};
