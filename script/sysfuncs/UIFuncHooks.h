#pragma once

// What the user-interface functions reach of the subsystems above them: the toolkit's style and
// dialogs, the spaces' dialogs and lists, the actors' dialogs, the shell's main frame, busy
// display, panel and scope, and the content store. Each owner installs its members at start-up;
// an unset member answers as without a main frame (false, 0, -1 or none). Windows belong to the
// main thread: the functions call every member there (UIFuncOnMain), waiting from other threads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "script/runtime/Poly.h"

// The tool windows that UIXferMon, UIHouse and UIPainter toggle.
enum class EUIToolWnd : int32_t { XferMon, House, Painter };

// The dialogs of the actor studio that UIStdDialog opens while the studio is open.
enum class EStudioDlg : int32_t { Adjust, DelSubpart };

// The information dialog's forms, as UIConfirm and UIStdDialog ask for them.
enum class EInfoDlgForm : int32_t { Question, Confirm, Tip, Warning };
struct CInfoDlgRequest {
    std::string m_strText;
    EInfoDlgForm m_form = EInfoDlgForm::Confirm;
    int32_t m_nOptions = 0;  // the option word of the confirm form
    std::optional<std::string> m_text2;  // the warning form's second text
};

// What the room choice dialog gives on OK: the space flags made of its choices, the name, and
// whether the user asked for the house-info page.
struct CRoomChoice {
    uint32_t m_nSpaceFlags = 0;
    std::string m_strName;
    bool m_bOfferHouseInfo = false;
};

// An actor of the current space as a pick menu lists it; the object is what an ACTOR pointer
// names.
struct CUIActor {
    std::string m_strName;
    std::shared_ptr<void> m_pActor;
};

// A probe that stands in for a menu item in the main frame's update handlers.
class CCmdUIProbe {
public:
    void Enable(bool bOn) {
        if (!bOn) m_nFlags |= 0x1;
    }
    void SetCheck(int nCheck) {
        if (nCheck == 1) m_nFlags |= 0x8;
    }
    void SetRadio(bool) {}
    void SetText(const char*) {}
    uint32_t Flags() const { return m_nFlags; }

private:
    uint32_t m_nFlags = 0;
};

struct CUIPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct CUIFuncHooks {
    // ---- the toolkit: style, problem and information dialogs, pin pictures ----
    std::function<void(const char* pszText)> m_fnSetStyleNames;
    // LoadUIStyle: 1 when loaded.
    std::function<int(const char* pszName)> m_fnLoadStyle;
    std::function<bool(const std::string& strName, uint32_t& cr)> m_fnGetStyleColor;
    std::function<bool(const std::string& strName, uint32_t cr)> m_fnPutStyleColor;
    // Frees every pin picture and empties the map.
    std::function<void()> m_fnFreePinPictures;
    // The modal results of the problem and information dialogs (1 is OK).
    std::function<int(const std::string& strText)> m_fnProblemDlg;
    std::function<int(const CInfoDlgRequest& request)> m_fnInfoDlg;
    // The system colour dialog, fully open, starting from black: the colour, nothing when
    // cancelled.
    std::function<std::optional<uint32_t>()> m_fnColorDlg;

    // ---- tool windows ----
    std::function<bool(EUIToolWnd wnd)> m_fnToolWndIsOpen;
    // Opens the window through its module's opener, or destroys it.
    std::function<void(EUIToolWnd wnd, bool bOpen)> m_fnToolWndOpenClose;
    // Restores it to normal size unless maximised, and activates it.
    std::function<void(EUIToolWnd wnd)> m_fnToolWndActivate;
    // The user visits another user's house.
    std::function<bool()> m_fnVisiting;

    // ---- spaces ----
    // The room choice dialog for the space of that GUID; nothing when cancelled.
    std::function<std::optional<CRoomChoice>(const std::string& strGuid)> m_fnRoomChoiceDlg;
    std::function<void(const std::string& strGuid, const CRoomChoice& choice)> m_fnWriteSpaceRecord;
    // Offers the community house-info page; its answer.
    std::function<bool()> m_fnHouseInfoPage;
    // The remote-leave question before entering a space; true to go on.
    std::function<bool()> m_fnRemoteLeaveQuestion;
    std::function<void(const std::string& strGuid)> m_fnEnterSpace;
    // The current space's GUID; empty without one.
    std::function<std::string()> m_fnCurrentSpaceGuid;
    // Copies the space name into the caption text and rebuilds the main caption.
    std::function<void(const std::string& strName)> m_fnSetSpaceCaption;
    std::function<void()> m_fnAccessDlg;
    std::function<void()> m_fnLightingDlg;
    // The names of the current space's actors chosen by the flags; nothing without a valid space.
    std::function<std::optional<std::vector<CUIActor>>(bool bVisitors, bool bServants)>
        m_fnSpaceActors;
    // The user's own actor; a null object without one.
    std::function<CUIActor()> m_fnOwnActor;
    // The own actor performs the interaction with the actor; its result.
    std::function<bool(const CPoly& interact, const std::shared_ptr<void>& pActor)>
        m_fnOwnerInteract;
    // Opens the actor's information card when the object is a live actor.
    std::function<void(const std::shared_ptr<void>& pActor)> m_fnActorInfoCard;
    // The showcase opener: the window's object, null on failure.
    std::function<std::shared_ptr<void>(const std::string& strName, bool bMature, int32_t nIndex,
                                        const std::optional<std::string>& sub)>
        m_fnOpenShowcase;
    // The content store's host path of a picture item (JPEG or bitmap, from the system folders
    // for "__" names); empty when there is none.
    std::function<std::filesystem::path(const std::string& strName, bool bJpeg, bool bSystem)>
        m_fnPicturePath;

    // ---- actors ----
    // The actor choice dialog from a template and an outfit name: the chosen pair on OK.
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string& strTemplate,
                                                                     const std::string& strOutfit)>
        m_fnActorChoiceDlg;
    std::function<bool()> m_fnStudioOpen;
    std::function<void(EStudioDlg dlg)> m_fnStudioDlg;
    // The soul choice dialog: the class name on OK.
    std::function<std::optional<std::string>()> m_fnSoulChoiceDlg;
    std::function<void(const std::string& strSoul)> m_fnSetStudioSoul;

    // ---- the shell: main frame, view, busy display, panel and scope ----
    // The command message's answer.
    std::function<bool(uint32_t nCmd)> m_fnExecCommand;
    // Hands the probe to the command's update handler.
    std::function<void(uint32_t nCmd, CCmdUIProbe& probe)> m_fnUpdateCommand;
    // User message 1338, posted: kind 2 face editor, 3 posture editor; the receiver owns the
    // name.
    std::function<void(int32_t nKind, std::unique_ptr<std::string> pFile)> m_fnPostEditor;
    // The main frame shows the room (not the browser).
    std::function<bool()> m_fnRoomMode;
    std::function<void()> m_fnSetRoomMode;
    // The answer to user message 1339.
    std::function<uint32_t()> m_fnMenuState;
    // The 3D view's fixed-size switch and first fixed size; nothing without a view.
    std::function<std::optional<std::pair<bool, int32_t>>()> m_fnFixedView;
    std::function<void(bool bEnable)> m_fnEnablePanel;
    // Moves and sizes the main frame, keeping its z-order.
    std::function<void(int32_t l, int32_t t, int32_t r, int32_t b)> m_fnSetMainRect;
    // The centre of a placed item of the sprite panel; the left edge and vertical centre of the
    // scope window.
    std::function<std::optional<CUIPoint>(int32_t nItem)> m_fnPanelItemCenter;
    std::function<std::optional<CUIPoint>()> m_fnScopeLeftCenter;
    // The cursor on the screen, or relative to the 3D view's client area.
    std::function<CUIPoint(bool bClient)> m_fnCursorPos;
    std::function<CUIPoint()> m_fnScreenSize;
    // BeginBusy with the text: true when this call started it; EndBusy.
    std::function<bool(const std::string& strText)> m_fnBeginBusy;
    std::function<void()> m_fnEndBusy;
    // The menu bar's script context-menu runner: pArgs are owner, arg, handler, items, x, y.
    std::function<bool(const CPoly* pArgs, const std::optional<std::string>& title,
                       int32_t nFlags)>
        m_fnRunContextMenu;
    // The panel functions' registration and exit.
    std::function<int()> m_fnPanelRegister;
    std::function<int()> m_fnPanelExit;
};

// Installs a set and answers the one it replaces.
CUIFuncHooks SetUIFuncHooks(CUIFuncHooks hooks);
CUIFuncHooks UIFuncHooks();

// Runs fn on the main thread: at once there, else sent through the main queue and waited for;
// false when the queue was closed by the shut-down and fn did not run.
bool UIFuncRunOnMain(const std::function<void()>& fn);
