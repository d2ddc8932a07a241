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
    std::function<void(int32_t, const char*, const char*, const char*, const char*)> m_fnProblemDlg;
    std::function<void(int32_t, const char*, const char*, const char*, const char*)> m_fnInfoDlg;
    std::function<void(const platform::FileException&, const std::string&)> m_fnFileProblemDlg;
    std::function<int()> m_fnPopupMenuEndCapture;
    std::function<int(CPopupMenuSink*, int32_t)> m_fnPopupMenuBegin;
    std::function<void(uint32_t, uint32_t, bool, bool)> m_fnPopupMenuAddItemRes;
    std::function<int(int32_t, int32_t)> m_fnPopupMenuTrack;
    std::function<void(const std::string&, uint32_t, bool, bool)> m_fnPopupMenuAddItem;
    std::function<void()> m_fnPopupMenuAddSeparator;
    std::function<void()> m_fnPopupMenuBeginSubMenu;
    std::function<void(uint32_t)> m_fnPopupMenuEndSubMenu;
    std::function<int(const std::vector<CScriptMenuRecord>&, int32_t, int32_t)>
        m_fnPopupMenuTrackList;
    std::function<std::optional<uint32_t>(const CPopupMenuModel&, int32_t, int32_t, uint32_t)>
        m_fnPresentPopupMenu;
    std::function<std::shared_ptr<CStyleFont>(const std::string&)> m_fnCreateStyleFont;
    std::function<std::shared_ptr<CStyleBrush>(uint32_t)> m_fnCreateStyleBrush;
    std::function<std::shared_ptr<CStylePen>(uint32_t)> m_fnCreateStylePen;
    std::function<std::optional<uint32_t>(ESysColor)> m_fnStyleSysColor;
    std::function<void(const CHighlightWndSpec&, std::unique_ptr<IHighlightWnd>&)>
        m_fnCreateHighlightWnd;
    std::function<void()> m_fnDispatchHighlightEvents;

    void ProblemDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                    const char* pszNoWarnKey, const char* pszHelpKey) override {
        m_rec.Record("ProblemDlg", nString, OrNull(pszArg1), OrNull(pszArg2), OrNull(pszNoWarnKey),
                     OrNull(pszHelpKey));
        if (m_fnProblemDlg) m_fnProblemDlg(nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
    }
    void InfoDlg(int32_t nString, const char* pszArg1, const char* pszArg2, const char* pszNoWarnKey,
                 const char* pszHelpKey) override {
        m_rec.Record("InfoDlg", nString, OrNull(pszArg1), OrNull(pszArg2), OrNull(pszNoWarnKey),
                     OrNull(pszHelpKey));
        if (m_fnInfoDlg) m_fnInfoDlg(nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
    }
    void FileProblemDlg(const platform::FileException& error, const std::string& strName) override {
        m_rec.Record("FileProblemDlg", strName);
        if (m_fnFileProblemDlg) m_fnFileProblemDlg(error, strName);
    }
    int PopupMenuEndCapture() override {
        m_rec.Record("PopupMenuEndCapture");
        return m_fnPopupMenuEndCapture ? m_fnPopupMenuEndCapture()
                                       : CNullToolkitPort::PopupMenuEndCapture();
    }
    int PopupMenuBegin(CPopupMenuSink* pTarget, int32_t nMode) override {
        m_rec.Record("PopupMenuBegin", nMode);
        return m_fnPopupMenuBegin ? m_fnPopupMenuBegin(pTarget, nMode)
                                  : CNullToolkitPort::PopupMenuBegin(pTarget, nMode);
    }
    void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey,
                             bool bChecked) override {
        m_rec.Record("PopupMenuAddItemRes", nString, nCommand, int(bGrey), int(bChecked));
        if (m_fnPopupMenuAddItemRes) m_fnPopupMenuAddItemRes(nString, nCommand, bGrey, bChecked);
    }
    int PopupMenuTrack(int32_t x, int32_t y) override {
        m_rec.Record("PopupMenuTrack", x, y);
        return m_fnPopupMenuTrack ? m_fnPopupMenuTrack(x, y) : CNullToolkitPort::PopupMenuTrack(x, y);
    }
    void PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey,
                          bool bChecked) override {
        m_rec.Record("PopupMenuAddItem", strText, nCommand, int(bGrey), int(bChecked));
        if (m_fnPopupMenuAddItem) m_fnPopupMenuAddItem(strText, nCommand, bGrey, bChecked);
    }
    void PopupMenuAddSeparator() override {
        m_rec.Record("PopupMenuAddSeparator");
        if (m_fnPopupMenuAddSeparator) m_fnPopupMenuAddSeparator();
    }
    void PopupMenuBeginSubMenu() override {
        m_rec.Record("PopupMenuBeginSubMenu");
        if (m_fnPopupMenuBeginSubMenu) m_fnPopupMenuBeginSubMenu();
    }
    void PopupMenuEndSubMenu(uint32_t nCaption) override {
        m_rec.Record("PopupMenuEndSubMenu", nCaption);
        if (m_fnPopupMenuEndSubMenu) m_fnPopupMenuEndSubMenu(nCaption);
    }
    int PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x,
                           int32_t y) override {
        m_rec.Record("PopupMenuTrackList", x, y);
        return m_fnPopupMenuTrackList ? m_fnPopupMenuTrackList(records, x, y)
                                      : CNullToolkitPort::PopupMenuTrackList(records, x, y);
    }
    bool PresentPopupMenu(const CPopupMenuModel& model, int32_t x, int32_t y, uint32_t nFlags,
                          std::optional<uint32_t>& chosen) override {
        m_rec.Record("PresentPopupMenu", x, y, nFlags);
        if (!m_fnPresentPopupMenu)
            return CNullToolkitPort::PresentPopupMenu(model, x, y, nFlags, chosen);
        chosen = m_fnPresentPopupMenu(model, x, y, nFlags);
        return true;
    }
    std::shared_ptr<CStyleFont> CreateStyleFont(const std::string& strFontText) override {
        m_rec.Record("CreateStyleFont", strFontText);
        return m_fnCreateStyleFont ? m_fnCreateStyleFont(strFontText) : nullptr;
    }
    std::shared_ptr<CStyleBrush> CreateStyleBrush(uint32_t cr) override {
        m_rec.Record("CreateStyleBrush", cr);
        return m_fnCreateStyleBrush ? m_fnCreateStyleBrush(cr) : nullptr;
    }
    std::shared_ptr<CStylePen> CreateStylePen(uint32_t cr) override {
        m_rec.Record("CreateStylePen", cr);
        return m_fnCreateStylePen ? m_fnCreateStylePen(cr) : nullptr;
    }
    std::optional<uint32_t> StyleSysColor(ESysColor which) override {
        m_rec.Record("StyleSysColor", static_cast<int32_t>(which));
        return m_fnStyleSysColor ? m_fnStyleSysColor(which) : std::nullopt;
    }
    void CreateHighlightWnd(const CHighlightWndSpec& spec,
                            std::unique_ptr<IHighlightWnd>& pWnd) override {
        m_rec.Record("CreateHighlightWnd");
        if (m_fnCreateHighlightWnd) m_fnCreateHighlightWnd(spec, pWnd);
    }
    void DispatchHighlightEvents() override {
        m_rec.Record("DispatchHighlightEvents");
        if (m_fnDispatchHighlightEvents) m_fnDispatchHighlightEvents();
    }
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
