#pragma once

// The PopupMenuHost module, the host of the program's context menus. Callers build a menu model
// through it and track it; the chosen command goes to the menu's sink (after the script actions of
// a script-defined item) or back to the caller. Free of any display: the toolkit's port draws and
// tracks a model; the own actor's self actions, the visit, the space's folder and the desktop's
// opener come from the actors', peer, spaces' and shell's ports; and the host is an object of the
// main thread that receives chosen commands through the main-thread task queue.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ports/ActorsPort.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/shell/PopupMenuSink.h"

// The flags of a script-defined menu item.
inline constexpr uint32_t DM_LOCAL_EXF = 0x1;
inline constexpr uint32_t DM_LOCAL_EXS = 0x2;
inline constexpr uint32_t DM_REMOTE_S = 0x4;
inline constexpr uint32_t DM_PASS_OWNER = 0x8;
inline constexpr uint32_t DM_GRAYED = 0x10;
inline constexpr uint32_t DM_CHECKED = 0x20;
inline constexpr uint32_t DM_PASS_ID = 0x40;

// Tracking flags, with the platform's numbers that callers pass on.
inline constexpr uint32_t TPM_RIGHTBUTTON = 0x2;
inline constexpr uint32_t TPM_NONOTIFY = 0x80;
inline constexpr uint32_t TPM_RETURNCMD = 0x100;

// Sink kinds.
inline constexpr int32_t kMenuSinkFunction = 0;
inline constexpr int32_t kMenuSinkActor = 1;
inline constexpr int32_t kMenuSinkGroup = 2;
inline constexpr int32_t kMenuSinkProp = 3;
inline constexpr int32_t kMenuSinkView = 14;

// The first command id of the shell items; they run up to 0x7FFF.
inline constexpr uint32_t kShellCommandFirst = 0x4000;
// The peer message kind of a room signal.
inline constexpr int32_t MG_ROOMSIG = 109;
// Resource strings: the self-action submenu captions and the two shell items.
inline constexpr uint32_t kStrSelfActionsLast = 881;
inline constexpr uint32_t kStrSelfActionsReset = 882;
inline constexpr uint32_t kStrSelfActionsNeutral = 891;
inline constexpr uint32_t kStrShellOpen = 20001;
inline constexpr uint32_t kStrShellShowInFolder = 20002;

inline constexpr int kObjectSlots = 20;

struct CPopupMenuModel;

struct CPopupMenuItem {
    std::string m_strText;
    uint32_t m_nCommand = 0;
    bool m_bGrey = false;
    bool m_bChecked = false;
    bool m_bSeparator = false;
    // The picture drawn beside the text; -1 for none.
    int32_t m_nPicture = -1;
    std::shared_ptr<CPopupMenuModel> m_pSubMenu;
};

struct CPopupMenuModel {
    std::string m_strTitle;
    std::vector<CPopupMenuItem> m_items;
    // Drawn in the style's own colours.
    bool m_bColorSet = false;
};

// A script-defined item of a piece of furniture.
struct CScriptMenuRecord {
    std::string m_strCaption;
    std::string m_strScript;
    uint32_t m_nFunction = 0;  // FUNCTION atom
    uint32_t m_nFlags = 0;     // DM_ flags
};

class CPopupMenuHost {
public:
    CPopupMenuHost();
    CPopupMenuHost(const CPopupMenuHost&) = delete;
    CPopupMenuHost& operator=(const CPopupMenuHost&) = delete;

    // The sink is called by kind; any other kind calls fnCommand (when given).
    int Begin(int32_t nKind, CPopupMenuSink* pSink,
              std::function<int(uint32_t nCommand)> fnCommand = {});
    int AddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked);
    int AddItem(const std::string& strText, uint32_t nCommand, bool bGrey, bool bChecked);
    int AddObjectItem(const std::string& strText, int32_t nSlot, std::shared_ptr<void> pObject);
    int AddSeparator();
    int BeginSubMenu();
    int EndSubMenu(uint32_t nCaption);
    int AddSelfActionMenus();
    // The file's own items, for a file inside the current space's folder.
    int AddShellItems(const std::string& strFile);
    int Track(uint32_t nFlags, int32_t x, int32_t y);
    uint32_t TrackAligned(uint32_t nFlags, int32_t x, int32_t y);
    int TrackList(const std::vector<CScriptMenuRecord>& records, uint32_t nFlags, int32_t x,
                  int32_t y);
    int OnCommand(uint32_t nCommand, uint32_t nSecond = 0);
    int EndCapture();

    // The menu being built; null before the first Begin and after EndCapture.
    const CPopupMenuModel* CurrentMenu() const { return m_pMenu.get(); }
    int32_t ItemCount() const { return m_nCount; }
    bool HasShellItems() const { return m_shellFile.has_value(); }
    // The object that slot nSlot holds (null outside 0..19).
    std::shared_ptr<void> SlotObject(int32_t nSlot) const;
    // The menu's owner as a script value: POINTER of class ACTOR, THING, FURNITURE, POLYGROUP,
    // or of class 0.
    CPoly OwnerValue() const;

private:
    int RouteToSink(uint32_t nCommand);
    void RunRecord(uint32_t nIndex, const CScriptMenuRecord& record);
    int RunShellCommand(uint32_t nCommand);
    int Show(uint32_t nFlags, int32_t x, int32_t y);

    CPopupMenuSink* m_pSink = nullptr;
    std::function<int(uint32_t)> m_fnCommand;
    int32_t m_nKind = 0;
    std::shared_ptr<CPopupMenuModel> m_pMenu;
    std::optional<std::filesystem::path> m_shellFile;
    int32_t m_nCount = 0;
    std::shared_ptr<CPopupMenuModel> m_pParent;
    std::optional<std::vector<CScriptMenuRecord>> m_records;
    std::array<std::shared_ptr<void>, kObjectSlots> m_objects;
    // Counts Begin calls, so that a command queued for an older menu is dropped.
    uint64_t m_nMenuSerial = 0;
};

// The program-wide host; null outside PopupMenuHostInit .. PopupMenuHostExit.
CPopupMenuHost* PopupMenuHost();
int PopupMenuHostInit();
int PopupMenuHostExit();
// The command id of an object slot; 0 outside 0..19.
uint32_t ObjectSlotCommand(int32_t nSlot);
// The slot whose command id this is, or -1.
int32_t ObjectSlotOfCommand(uint32_t nCommand);
uint32_t AtomASReset();
uint32_t AtomASNeutral();
