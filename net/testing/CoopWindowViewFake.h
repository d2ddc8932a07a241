#pragma once

// A recording cooperation window view: what the layer asked of each window, in order, across
// all views the factory made. Install with CScopedCoopViews for a test's scope.
#include <memory>
#include <string>
#include <vector>

#include "net/coop/CoopWindowView.h"

namespace nettest {

struct CCoopViewLog {
    // "open <handle> <kind> <title>|<url>|<w>|<h>", "exec <handle> <text>", "destroy <handle>".
    std::vector<std::string> events;
    // Texts run per window handle, in order.
    std::vector<std::pair<uint32_t, std::string>> execs;
    bool bOpenFails = false;
    bool bExecFails = false;
    size_t nOpen = 0;  // views open now

    std::vector<std::string> ExecsOf(uint32_t hWindow) const {
        std::vector<std::string> out;
        for (const auto& [h, text] : execs)
            if (h == hWindow) out.push_back(text);
        return out;
    }
};

class CCoopWindowViewFake : public CCoopWindowView {
public:
    CCoopWindowViewFake(std::shared_ptr<CCoopViewLog> pLog, const CCoopViewRequest& request)
        : m_pLog(std::move(pLog)), m_request(request) {}
    ~CCoopWindowViewFake() override {
        if (m_bOpen) --m_pLog->nOpen;
    }
    bool Open(const std::string& strTitle, const std::string& strUrl, int32_t nWidth,
              int32_t nHeight) override {
        m_pLog->events.push_back("open " + std::to_string(m_request.hWindow) + " " +
                                 std::to_string(m_request.nKind) + (m_request.bHostRequested ? "h " : " ") +
                                 strTitle + "|" + strUrl + "|" + std::to_string(nWidth) + "|" +
                                 std::to_string(nHeight));
        if (m_pLog->bOpenFails) return false;
        m_bOpen = true;
        ++m_pLog->nOpen;
        return true;
    }
    bool Exec(const std::string& strText) override {
        m_pLog->events.push_back("exec " + std::to_string(m_request.hWindow) + " " + strText);
        if (m_pLog->bExecFails) return false;
        m_pLog->execs.emplace_back(m_request.hWindow, strText);
        return true;
    }
    void Destroy() override {
        m_pLog->events.push_back("destroy " + std::to_string(m_request.hWindow));
        if (m_bOpen) --m_pLog->nOpen;
        m_bOpen = false;
    }

private:
    std::shared_ptr<CCoopViewLog> m_pLog;
    CCoopViewRequest m_request;
    bool m_bOpen = false;
};

// Installs a factory of recording views for its scope.
class CScopedCoopViews {
public:
    CScopedCoopViews() : m_pLog(std::make_shared<CCoopViewLog>()) {
        std::shared_ptr<CCoopViewLog> pLog = m_pLog;
        m_previous = SetCoopWindowViewFactory([pLog](const CCoopViewRequest& request) {
            return std::make_unique<CCoopWindowViewFake>(pLog, request);
        });
    }
    ~CScopedCoopViews() { SetCoopWindowViewFactory(std::move(m_previous)); }
    CScopedCoopViews(const CScopedCoopViews&) = delete;
    CScopedCoopViews& operator=(const CScopedCoopViews&) = delete;
    CCoopViewLog& Log() { return *m_pLog; }

private:
    std::shared_ptr<CCoopViewLog> m_pLog;
    CoopWindowViewFactory m_previous;
};

}  // namespace nettest
