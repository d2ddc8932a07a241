#pragma once

// A recording fake of the toolkit port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ToolkitPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
#include <optional>
#include <string>
#include <string_view>
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace basetest {

class CToolkitPortFake : public CNullToolkitPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    std::function<void(const char*)> m_fnSetStyleNames;
    std::function<int(const char*)> m_fnLoadStyle;
    std::function<bool(const std::string&, uint32_t&)> m_fnGetStyleColor;
    std::function<bool(const std::string&, uint32_t)> m_fnPutStyleColor;
    std::function<void()> m_fnFreePinPictures;
    std::function<int(const std::string&)> m_fnUIProblemDlg;
    std::function<int(const CInfoDlgRequest&)> m_fnUIInfoDlg;
    std::function<std::optional<uint32_t>()> m_fnColorDlg;
    std::function<bool(const CPoly*, const std::optional<std::string>&, int32_t)>
        m_fnRunContextMenu;
    std::function<uint32_t()> m_fnConsoleWindow;
    std::function<void(std::string_view)> m_fnSetConsoleText;

    void SetStyleNames(const char* pszText) override {
        m_rec.Record("SetStyleNames", (pszText ? pszText : "<null>"));
        if (m_fnSetStyleNames) m_fnSetStyleNames(pszText);
    }
    int LoadStyle(const char* pszName) override {
        m_rec.Record("LoadStyle", (pszName ? pszName : "<null>"));
        return m_fnLoadStyle ? m_fnLoadStyle(pszName) : CNullToolkitPort::LoadStyle(pszName);
    }
    bool GetStyleColor(const std::string& strName, uint32_t& cr) override {
        m_rec.Record("GetStyleColor", strName);
        return m_fnGetStyleColor ? m_fnGetStyleColor(strName, cr)
                                 : CNullToolkitPort::GetStyleColor(strName, cr);
    }
    bool PutStyleColor(const std::string& strName, uint32_t cr) override {
        m_rec.Record("PutStyleColor", strName, cr);
        return m_fnPutStyleColor ? m_fnPutStyleColor(strName, cr)
                                 : CNullToolkitPort::PutStyleColor(strName, cr);
    }
    void FreePinPictures() override {
        m_rec.Record("FreePinPictures");
        if (m_fnFreePinPictures) m_fnFreePinPictures();
    }
    int UIProblemDlg(const std::string& strText) override {
        m_rec.Record("UIProblemDlg", strText);
        return m_fnUIProblemDlg ? m_fnUIProblemDlg(strText)
                                : CNullToolkitPort::UIProblemDlg(strText);
    }
    int UIInfoDlg(const CInfoDlgRequest& request) override {
        m_rec.Record("UIInfoDlg", int(request.m_form), request.m_strText);
        return m_fnUIInfoDlg ? m_fnUIInfoDlg(request) : CNullToolkitPort::UIInfoDlg(request);
    }
    std::optional<uint32_t> ColorDlg() override {
        m_rec.Record("ColorDlg");
        return m_fnColorDlg ? m_fnColorDlg() : CNullToolkitPort::ColorDlg();
    }
    bool RunContextMenu(const CPoly* pArgs, const std::optional<std::string>& title,
                        int32_t nFlags) override {
        m_rec.Record("RunContextMenu", title.value_or("-"), nFlags);
        return m_fnRunContextMenu ? m_fnRunContextMenu(pArgs, title, nFlags)
                                  : CNullToolkitPort::RunContextMenu(pArgs, title, nFlags);
    }
    uint32_t ConsoleWindow() override {
        m_rec.Record("ConsoleWindow");
        return m_fnConsoleWindow ? m_fnConsoleWindow() : CNullToolkitPort::ConsoleWindow();
    }
    void SetConsoleText(std::string_view text) override {
        m_rec.Record("SetConsoleText", text);
        if (m_fnSetConsoleText) m_fnSetConsoleText(text);
    }
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
