/*
 * Stands in for the user interface while script functions that open windows and dialogs are
 * tested. Constructing the object fills the function members of five port fakes with lambdas,
 * which record the call where a test may want to see it and answer from public members. A test
 * sets those answers, runs the code under test, then compares the lines from Calls or TakeCalls.
 * Some of the members are also written by the lambdas, so that a later call sees the effect of an
 * earlier one, as with an opened window or a changed style colour. The lambdas hold the object's
 * address, which rules out copying and fixes the order in which the members must be destroyed.
 */
#pragma once

// The windows, dialogs and modules above the user-interface functions, in the port fakes of the
// toolkit, the shell, the spaces, the actors and the peer for the life of the object, recorded:
// each call as a line ("Open XferMon 0", "InfoDlg Question text", "Exec 32900" ...), and
// whether it ran on the main thread in m_bAllOnMain. The answers are the public members.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/ActorsPortFake.h"
#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/Thread.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"

namespace sysfunctest {

// The return after the switch gives a value outside the three cases a defined result, so it would
// appear in the record as "Open ?".
inline const char* ToolWndName(EUIToolWnd wnd) {
    switch (wnd) {
        case EUIToolWnd::XferMon: return "XferMon";
        case EUIToolWnd::House: return "House";
        case EUIToolWnd::Painter: return "Painter";
    }
    return "?";
}

// Not every hook leaves a line: plain queries such as ToolWndIsOpen, Visiting, OwnActor or
// ScreenSize answer silently. A test that compares the full list of calls does not have to account
// for them, and their thread is not checked either.
class CUIFuncHooksFake {
public:
    // The body runs after all members are built, so the port holders declared at the end of the
    // class can already be dereferenced here.
    CUIFuncHooksFake() {
        basetest::CToolkitPortFake& h = *m_toolkitPort;
        h.m_fnSetStyleNames = [this](const char* psz) { Rec("StyleNames", psz); };
        h.m_fnLoadStyle = [this](const char* psz) {
            Rec("LoadStyle", basetest::OrNull(psz));
            return m_nLoadStyle;
        };
        // An unknown name returns false and leaves cr as the caller had it. The lookup uses find,
        // since operator[] would add the name and make later lookups succeed.
        h.m_fnGetStyleColor = [this](const std::string& s, uint32_t& cr) {
            auto it = m_styleColors.find(s);
            if (it == m_styleColors.end()) return false;
            cr = it->second;
            return true;
        };
        // Changes a colour only if the name is already in the map: after a put to "DIALOGBK" the
        // getter returns the new value, while a put to an unlisted name returns false and adds
        // nothing.
        h.m_fnPutStyleColor = [this](const std::string& s, uint32_t cr) {
            auto it = m_styleColors.find(s);
            if (it == m_styleColors.end()) return false;
            it->second = cr;
            return true;
        };
        h.m_fnFreePinPictures = [this] { Rec("FreePins"); };
        h.m_fnUIProblemDlg = [this](const std::string& s) {
            Rec("ProblemDlg", s);
            return m_nDlgResult;
        };
        h.m_fnUIInfoDlg = [this](const CInfoDlgRequest& r) {
            // Indexed by the numeric value of m_form, so the names must stand in the order of the
            // enumerators, and a form with a value above 3 needs an entry here first.
            static const char* const kForms[] = {"Question", "Confirm", "Tip", "Warning"};
            // A missing second text is written as "-", which keeps the number of fields in the
            // line the same with and without it.
            Rec("InfoDlg", kForms[int(r.m_form)], r.m_strText, r.m_nOptions,
                r.m_text2.value_or("-"));
            return m_nDlgResult;
        };
        h.m_fnColorDlg = [this] {
            Rec("ColorDlg");
            return m_color;
        };
        // Reads the fifth and sixth values behind p as integers, so the caller must pass at least
        // six. The menu's own entries are not recorded.
        h.m_fnRunContextMenu = [this](const CPoly* p, const std::optional<std::string>& t,
                                      int32_t n) {
            Rec("CtxMenu", p[4].IntValue(), p[5].IntValue(), t.value_or("-"), n);
            return true;
        };

        basetest::CShellPortFake& sh = *m_shellPort;
        // operator[] inserts false for a window not seen before, so a window counts as closed
        // until a test or an Open call says otherwise.
        sh.m_fnToolWndIsOpen = [this](EUIToolWnd w) { return m_open[w]; };
        // Keeps the new state as well as the line, so code that opens House and then asks
        // ToolWndIsOpen gets true, and a second toggle takes the closing path.
        sh.m_fnToolWndOpenClose = [this](EUIToolWnd w, bool b) {
            Rec(b ? "Open" : "Close", ToolWndName(w));
            m_open[w] = b;
        };
        sh.m_fnToolWndActivate = [this](EUIToolWnd w) { Rec("Activate", ToolWndName(w)); };
        m_peerPort->m_fnVisiting = [this] { return m_bVisiting; };

        basetest::CSpacesPortFake& sp = *m_spacesPort;
        // Only the length of the guid goes into the line. The guid itself is kept in m_strGuid,
        // against which the WriteSpace and Enter hooks compare theirs, so a test can check that
        // one guid travels through all three steps without knowing its value.
        sp.m_fnRoomChoiceDlg = [this](const std::string& g) {
            Rec("RoomChoice", g.size());
            m_strGuid = g;
            return m_roomChoice;
        };
        sp.m_fnWriteSpaceRecord = [this](const std::string& g, const CRoomChoice& c) {
            Rec("WriteSpace", g == m_strGuid, c.m_nSpaceFlags);
        };
        sp.m_fnHouseInfoPage = [this] {
            Rec("HouseInfo");
            return m_bHouseInfo;
        };
        sp.m_fnRemoteLeaveQuestion = [this] {
            Rec("RemoteLeave");
            return m_bLeave;
        };
        // Records whether this is the guid last given to the room dialog. Without an earlier
        // dialog or a value set by the test, m_strGuid is empty and only an empty guid matches.
        sp.m_fnEnterSpace = [this](const std::string& g) { Rec("Enter", g == m_strGuid); };
        sp.m_fnCurrentSpaceGuid = [this] { return m_strCurrentGuid; };
        sh.m_fnSetSpaceCaption = [this](const std::string& s) { Rec("Caption", s); };
        sp.m_fnAccessDlg = [this] { Rec("AccessDlg"); };
        sp.m_fnLightingDlg = [this] { Rec("LightingDlg"); };
        sp.m_fnSpaceActors = [this](bool bV, bool bS) {
            Rec("Actors", bV, bS);
            return m_actors;
        };

        basetest::CActorsPortFake& ac = *m_actorsPort;
        ac.m_fnOwnActor = [this] { return m_own; };
        // Compares the pointers by identity, not by what they point to. While m_chosenCheck is
        // unset, an empty pointer counts as a match.
        ac.m_fnOwnerInteract = [this](const CPoly& v, const std::shared_ptr<void>& p) {
            Rec("OwnerInteract", v.Tag(), p == m_chosenCheck);
            return m_bInteract;
        };
        ac.m_fnActorInfoCard = [this](const std::shared_ptr<void>&) { Rec("InfoCard"); };
        sp.m_fnOpenShowcase = [this](const std::string& s, bool b, int32_t n,
                                     const std::optional<std::string>& sub) {
            Rec("Showcase", s, b, n, sub.value_or("-"));
            return m_pShowcase;
        };
        sp.m_fnPicturePath = [this](const std::string& s, bool bJpeg, bool bSystem) {
            Rec("PicturePath", s, bJpeg, bSystem);
            return m_picturePath;
        };
        ac.m_fnActorChoiceDlg = [this](const std::string& t, const std::string& o) {
            Rec("ActorChoice", t, o);
            return m_actorChoice;
        };
        ac.m_fnStudioOpen = [this] { return m_bStudio; };
        ac.m_fnStudioDlg = [this](EStudioDlg d) { Rec("StudioDlg", int(d)); };
        ac.m_fnSoulChoiceDlg = [this] { return m_soul; };
        ac.m_fnSetStudioSoul = [this](const std::string& s) { Rec("SetSoul", s); };

        sh.m_fnExecCommand = [this](uint32_t n) {
            Rec("Exec", n);
            return true;
        };
        // Runs the handler that the test stored for this command number. For a number without one
        // the probe stays exactly as the caller prepared it, and nothing is recorded in either
        // case.
        sh.m_fnUpdateCommand = [this](uint32_t n, CCmdUIProbe& probe) {
            auto it = m_updates.find(n);
            if (it != m_updates.end()) it->second(probe);
        };
        // Takes over the string and frees it when the lambda returns; the line keeps its text. A
        // null pointer is written as "null", which reads the same as a string with that text.
        sh.m_fnPostEditor = [this](int32_t k, std::unique_ptr<std::string> p) {
            Rec("Editor", k, p ? *p : std::string("null"));
        };
        sh.m_fnRoomMode = [this] { return m_bRoomMode; };
        sh.m_fnSetRoomMode = [this] { Rec("RoomMode"); };
        sh.m_fnMenuState = [this] { return m_nMenuState; };
        sh.m_fnFixedView = [this] { return m_fixedView; };
        sh.m_fnEnablePanel = [this](bool b) { Rec("EnablePanel", b); };
        sh.m_fnSetMainRect = [this](int32_t l, int32_t t, int32_t r, int32_t b) {
            Rec("MainRect", l, t, r, b);
            return true;
        };
        // Item 2 alone has a centre, at (40, 50), so a test reaches both the found and the
        // not-found path by choosing the item number.
        sh.m_fnPanelItemCenter = [this](int32_t n) -> std::optional<CUIPoint> {
            if (n != 2) return std::nullopt;
            return CUIPoint{40, 50};
        };
        sh.m_fnScopeLeftCenter = [this] { return m_scope; };
        // The flag is recorded but does not change the answer: client and screen coordinates both
        // give m_cursor, so a test checks the requested kind through the line.
        sh.m_fnCursorPos = [this](bool bClient) -> std::optional<CUIPoint> {
            Rec("Cursor", bClient);
            return m_cursor;
        };
        sh.m_fnScreenSize = [this] { return m_screen; };
        sh.m_fnBeginBusy = [this](const std::string& s) {
            Rec("BeginBusy", s);
            return true;
        };
        sh.m_fnEndBusy = [this] { Rec("EndBusy"); };
        sh.m_fnPanelRegister = [this] {
            Rec("PanelRegister");
            return 1;
        };
        sh.m_fnPanelExit = [this] {
            Rec("PanelExit");
            return 1;
        };
    }
    // The lambdas in the ports point to this very object; a copy would have its own answers and
    // record, which no hook would use. Declaring the copy operations also keeps the compiler from
    // generating moves.
    CUIFuncHooksFake(const CUIFuncHooksFake&) = delete;
    CUIFuncHooksFake& operator=(const CUIFuncHooksFake&) = delete;
    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

    // The flag only ever goes from true to false here, so a single call from another thread stays
    // visible however many follow on the main thread. A test that wants to check a second phase
    // must set it back to true itself.
    template <class... A>
    void Rec(const char* pszName, const A&... args) {
        if (!platform::IsMainThread()) m_bAllOnMain = false;
        m_rec.Record(pszName, args...);
    }

    bool m_bAllOnMain = true;
    int m_nLoadStyle = 1;
    // One known name to start with, so that both the found and the unknown case can be tested
    // without preparation.
    std::map<std::string, uint32_t> m_styleColors{{"DIALOGBK", 0x123456}};
    int m_nDlgResult = 1;
    // Empty at first, like the other optional answers, so the hook reports that no value was
    // chosen until a test sets one.
    std::optional<uint32_t> m_color;
    std::map<EUIToolWnd, bool> m_open;
    bool m_bVisiting = false;
    std::optional<CRoomChoice> m_roomChoice;
    // Written by the room dialog hook, read by the WriteSpace and Enter hooks.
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
    // Keyed by command number; each handler fills in the probe as the real command's update would
    // for that test.
    std::map<uint32_t, std::function<void(CCmdUIProbe&)>> m_updates;
    bool m_bRoomMode = false;
    uint32_t m_nMenuState = 0;
    std::optional<std::pair<bool, int32_t>> m_fixedView;
    std::optional<CUIPoint> m_scope;
    CUIPoint m_cursor{7, 8};
    CUIPoint m_screen{1024, 768};

private:
    // Members are destroyed in reverse order of declaration, so the recorder, standing before the
    // ports, outlives the hooks that write to it.
    basetest::CCallRecorder m_rec;
    // Last: the ports forget the members before the state they use goes.
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkitPort{
        &basetest::CToolkitPortFake::m_fnSetStyleNames,
        &basetest::CToolkitPortFake::m_fnLoadStyle,
        &basetest::CToolkitPortFake::m_fnGetStyleColor,
        &basetest::CToolkitPortFake::m_fnPutStyleColor,
        &basetest::CToolkitPortFake::m_fnFreePinPictures,
        &basetest::CToolkitPortFake::m_fnUIProblemDlg,
        &basetest::CToolkitPortFake::m_fnUIInfoDlg,
        &basetest::CToolkitPortFake::m_fnColorDlg,
        &basetest::CToolkitPortFake::m_fnRunContextMenu};
    // Names exactly the members that the constructor assigns on this port, and the same holds for
    // the other holders. A hook added in the constructor must be added to the matching list too,
    // or the holder does not know of it and its captured pointer may outlast this object.
    basetest::CPortFake<basetest::CShellPortFake> m_shellPort{
        &basetest::CShellPortFake::m_fnToolWndIsOpen,
        &basetest::CShellPortFake::m_fnToolWndOpenClose,
        &basetest::CShellPortFake::m_fnToolWndActivate,
        &basetest::CShellPortFake::m_fnSetSpaceCaption,
        &basetest::CShellPortFake::m_fnExecCommand,
        &basetest::CShellPortFake::m_fnUpdateCommand,
        &basetest::CShellPortFake::m_fnPostEditor,
        &basetest::CShellPortFake::m_fnRoomMode,
        &basetest::CShellPortFake::m_fnSetRoomMode,
        &basetest::CShellPortFake::m_fnMenuState,
        &basetest::CShellPortFake::m_fnFixedView,
        &basetest::CShellPortFake::m_fnEnablePanel,
        &basetest::CShellPortFake::m_fnSetMainRect,
        &basetest::CShellPortFake::m_fnPanelItemCenter,
        &basetest::CShellPortFake::m_fnScopeLeftCenter,
        &basetest::CShellPortFake::m_fnCursorPos,
        &basetest::CShellPortFake::m_fnScreenSize,
        &basetest::CShellPortFake::m_fnBeginBusy,
        &basetest::CShellPortFake::m_fnEndBusy,
        &basetest::CShellPortFake::m_fnPanelRegister,
        &basetest::CShellPortFake::m_fnPanelExit};
    basetest::CPortFake<basetest::CSpacesPortFake> m_spacesPort{
        &basetest::CSpacesPortFake::m_fnRoomChoiceDlg,
        &basetest::CSpacesPortFake::m_fnWriteSpaceRecord,
        &basetest::CSpacesPortFake::m_fnHouseInfoPage,
        &basetest::CSpacesPortFake::m_fnRemoteLeaveQuestion,
        &basetest::CSpacesPortFake::m_fnEnterSpace,
        &basetest::CSpacesPortFake::m_fnCurrentSpaceGuid,
        &basetest::CSpacesPortFake::m_fnAccessDlg,
        &basetest::CSpacesPortFake::m_fnLightingDlg,
        &basetest::CSpacesPortFake::m_fnSpaceActors,
        &basetest::CSpacesPortFake::m_fnOpenShowcase,
        &basetest::CSpacesPortFake::m_fnPicturePath};
    basetest::CPortFake<basetest::CActorsPortFake> m_actorsPort{
        &basetest::CActorsPortFake::m_fnActorChoiceDlg,
        &basetest::CActorsPortFake::m_fnOwnActor,
        &basetest::CActorsPortFake::m_fnOwnerInteract,
        &basetest::CActorsPortFake::m_fnActorInfoCard,
        &basetest::CActorsPortFake::m_fnStudioOpen,
        &basetest::CActorsPortFake::m_fnStudioDlg,
        &basetest::CActorsPortFake::m_fnSoulChoiceDlg,
        &basetest::CActorsPortFake::m_fnSetStudioSoul};
    basetest::CPortFake<basetest::CPeerPortFake> m_peerPort{&basetest::CPeerPortFake::m_fnVisiting};
};

}  // namespace sysfunctest
