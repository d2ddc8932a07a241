#pragma once

// The windows, dialogs and modules above the user-interface functions, recorded: each call as a
// line ("Open XferMon 0", "InfoDlg Question text", "Exec 32900" ...), and whether it ran on the
// main thread in m_bAllOnMain. The answers are the public members.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/CallRecorder.h"
#include "platform/Thread.h"
#include "script/sysfuncs/UIFuncHooks.h"

namespace sysfunctest {

inline const char* ToolWndName(EUIToolWnd wnd) {
    switch (wnd) {
        case EUIToolWnd::XferMon: return "XferMon";
        case EUIToolWnd::House: return "House";
        case EUIToolWnd::Painter: return "Painter";
    }
    return "?";
}

class CUIFuncHooksFake : public basetest::CHooksFake<CUIFuncHooks, &SetUIFuncHooks> {
public:
    CUIFuncHooksFake() {
        CUIFuncHooks h;
        h.m_fnSetStyleNames = [this](const char* psz) { Rec("StyleNames", psz); };
        h.m_fnLoadStyle = [this](const char* psz) {
            Rec("LoadStyle", basetest::OrNull(psz));
            return m_nLoadStyle;
        };
        h.m_fnGetStyleColor = [this](const std::string& s, uint32_t& cr) {
            auto it = m_styleColors.find(s);
            if (it == m_styleColors.end()) return false;
            cr = it->second;
            return true;
        };
        h.m_fnPutStyleColor = [this](const std::string& s, uint32_t cr) {
            auto it = m_styleColors.find(s);
            if (it == m_styleColors.end()) return false;
            it->second = cr;
            return true;
        };
        h.m_fnFreePinPictures = [this] { Rec("FreePins"); };
        h.m_fnProblemDlg = [this](const std::string& s) {
            Rec("ProblemDlg", s);
            return m_nDlgResult;
        };
        h.m_fnInfoDlg = [this](const CInfoDlgRequest& r) {
            static const char* const kForms[] = {"Question", "Confirm", "Tip", "Warning"};
            Rec("InfoDlg", kForms[int(r.m_form)], r.m_strText, r.m_nOptions,
                r.m_text2.value_or("-"));
            return m_nDlgResult;
        };
        h.m_fnColorDlg = [this] {
            Rec("ColorDlg");
            return m_color;
        };
        h.m_fnToolWndIsOpen = [this](EUIToolWnd w) { return m_open[w]; };
        h.m_fnToolWndOpenClose = [this](EUIToolWnd w, bool b) {
            Rec(b ? "Open" : "Close", ToolWndName(w));
            m_open[w] = b;
        };
        h.m_fnToolWndActivate = [this](EUIToolWnd w) { Rec("Activate", ToolWndName(w)); };
        h.m_fnVisiting = [this] { return m_bVisiting; };
        h.m_fnRoomChoiceDlg = [this](const std::string& g) {
            Rec("RoomChoice", g.size());
            m_strGuid = g;
            return m_roomChoice;
        };
        h.m_fnWriteSpaceRecord = [this](const std::string& g, const CRoomChoice& c) {
            Rec("WriteSpace", g == m_strGuid, c.m_nSpaceFlags);
        };
        h.m_fnHouseInfoPage = [this] {
            Rec("HouseInfo");
            return m_bHouseInfo;
        };
        h.m_fnRemoteLeaveQuestion = [this] {
            Rec("RemoteLeave");
            return m_bLeave;
        };
        h.m_fnEnterSpace = [this](const std::string& g) { Rec("Enter", g == m_strGuid); };
        h.m_fnCurrentSpaceGuid = [this] { return m_strCurrentGuid; };
        h.m_fnSetSpaceCaption = [this](const std::string& s) { Rec("Caption", s); };
        h.m_fnAccessDlg = [this] { Rec("AccessDlg"); };
        h.m_fnLightingDlg = [this] { Rec("LightingDlg"); };
        h.m_fnSpaceActors = [this](bool bV, bool bS) {
            Rec("Actors", bV, bS);
            return m_actors;
        };
        h.m_fnOwnActor = [this] { return m_own; };
        h.m_fnOwnerInteract = [this](const CPoly& v, const std::shared_ptr<void>& p) {
            Rec("OwnerInteract", v.Tag(), p == m_chosenCheck);
            return m_bInteract;
        };
        h.m_fnActorInfoCard = [this](const std::shared_ptr<void>&) { Rec("InfoCard"); };
        h.m_fnOpenShowcase = [this](const std::string& s, bool b, int32_t n,
                                    const std::optional<std::string>& sub) {
            Rec("Showcase", s, b, n, sub.value_or("-"));
            return m_pShowcase;
        };
        h.m_fnPicturePath = [this](const std::string& s, bool bJpeg, bool bSystem) {
            Rec("PicturePath", s, bJpeg, bSystem);
            return m_picturePath;
        };
        h.m_fnActorChoiceDlg = [this](const std::string& t, const std::string& o) {
            Rec("ActorChoice", t, o);
            return m_actorChoice;
        };
        h.m_fnStudioOpen = [this] { return m_bStudio; };
        h.m_fnStudioDlg = [this](EStudioDlg d) { Rec("StudioDlg", int(d)); };
        h.m_fnSoulChoiceDlg = [this] { return m_soul; };
        h.m_fnSetStudioSoul = [this](const std::string& s) { Rec("SetSoul", s); };
        h.m_fnExecCommand = [this](uint32_t n) {
            Rec("Exec", n);
            return true;
        };
        h.m_fnUpdateCommand = [this](uint32_t n, CCmdUIProbe& probe) {
            auto it = m_updates.find(n);
            if (it != m_updates.end()) it->second(probe);
        };
        h.m_fnPostEditor = [this](int32_t k, std::unique_ptr<std::string> p) {
            Rec("Editor", k, p ? *p : std::string("null"));
        };
        h.m_fnRoomMode = [this] { return m_bRoomMode; };
        h.m_fnSetRoomMode = [this] { Rec("RoomMode"); };
        h.m_fnMenuState = [this] { return m_nMenuState; };
        h.m_fnFixedView = [this] { return m_fixedView; };
        h.m_fnEnablePanel = [this](bool b) { Rec("EnablePanel", b); };
        h.m_fnSetMainRect = [this](int32_t l, int32_t t, int32_t r, int32_t b) {
            Rec("MainRect", l, t, r, b);
        };
        h.m_fnPanelItemCenter = [this](int32_t n) -> std::optional<CUIPoint> {
            if (n != 2) return std::nullopt;
            return CUIPoint{40, 50};
        };
        h.m_fnScopeLeftCenter = [this] { return m_scope; };
        h.m_fnCursorPos = [this](bool bClient) {
            Rec("Cursor", bClient);
            return m_cursor;
        };
        h.m_fnScreenSize = [this] { return m_screen; };
        h.m_fnBeginBusy = [this](const std::string& s) {
            Rec("BeginBusy", s);
            return true;
        };
        h.m_fnEndBusy = [this] { Rec("EndBusy"); };
        h.m_fnRunContextMenu = [this](const CPoly* p, const std::optional<std::string>& t,
                                      int32_t n) {
            Rec("CtxMenu", p[4].IntValue(), p[5].IntValue(), t.value_or("-"), n);
            return true;
        };
        h.m_fnPanelRegister = [this] {
            Rec("PanelRegister");
            return 1;
        };
        h.m_fnPanelExit = [this] {
            Rec("PanelExit");
            return 1;
        };
        Install(std::move(h));
    }

    template <class... A>
    void Rec(const char* pszName, const A&... args) {
        if (!platform::IsMainThread()) m_bAllOnMain = false;
        m_rec.Record(pszName, args...);
    }

    bool m_bAllOnMain = true;
    int m_nLoadStyle = 1;
    std::map<std::string, uint32_t> m_styleColors{{"DIALOGBK", 0x123456}};
    int m_nDlgResult = 1;
    std::optional<uint32_t> m_color;
    std::map<EUIToolWnd, bool> m_open;
    bool m_bVisiting = false;
    std::optional<CRoomChoice> m_roomChoice;
    std::string m_strGuid;
    bool m_bHouseInfo = true;
    bool m_bLeave = true;
    std::string m_strCurrentGuid;
    std::optional<std::vector<CUIActor>> m_actors;
    CUIActor m_own;
    std::shared_ptr<void> m_chosenCheck;
    bool m_bInteract = true;
    std::shared_ptr<void> m_pShowcase;
    std::filesystem::path m_picturePath;
    std::optional<std::pair<std::string, std::string>> m_actorChoice;
    bool m_bStudio = false;
    std::optional<std::string> m_soul;
    std::map<uint32_t, std::function<void(CCmdUIProbe&)>> m_updates;
    bool m_bRoomMode = false;
    uint32_t m_nMenuState = 0;
    std::optional<std::pair<bool, int32_t>> m_fixedView;
    std::optional<CUIPoint> m_scope;
    CUIPoint m_cursor{7, 8};
    CUIPoint m_screen{1024, 768};
};

}  // namespace sysfunctest
