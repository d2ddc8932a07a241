/*
 * Builds context menus as item models, has the toolkit's port present them and carries out the
 * choice. Begin comes first: it starts a new model and drops the previous menu's records and shell
 * file, and the Add calls return 0 without a model. Track and TrackList queue the choice for
 * OnCommand, which runs the matching script record, if the menu has records, and then passes the
 * command to the shell items or to the sink or callback. TrackAligned hands the choice straight
 * back to its caller instead.
 */
#include "script/sysfuncs/shell/PopupMenuHost.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/shell/ShellWeb.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/world/SceneItems.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SceneItemValue.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/machine/RunTimeText.h"

namespace {

std::unique_ptr<CPopupMenuHost> g_pHost;
uint32_t g_nAtomReset = 0;
uint32_t g_nAtomNeutral = 0;

// Slots 10..19 get ids of their own: 0 would mean "nothing chosen".
constexpr std::array<uint32_t, kObjectSlots> kSlotCommands = {
    854, 855, 856, 857, 858, 859, 860, 861, 862, 863,
    864, 865, 866, 867, 868, 869, 870, 871, 872, 873};

constexpr size_t kMaxActionText = 255;
constexpr size_t kMaxRoomSignal = 4000;

std::string ResText(uint32_t nId) {
    if (auto text = platform::ResourceString(nId)) return *text;
    return "#" + std::to_string(nId);
}

}  // namespace

uint32_t ObjectSlotCommand(int32_t nSlot) {
    return nSlot >= 0 && nSlot < kObjectSlots ? kSlotCommands[size_t(nSlot)] : 0;
}

// The inverse of ObjectSlotCommand: 864 gives slot 10, while 853 or 874 matches nothing and gives
// -1.
int32_t ObjectSlotOfCommand(uint32_t nCommand) {
    for (int32_t i = 0; i < kObjectSlots; ++i)
        if (kSlotCommands[size_t(i)] == nCommand) return i;
    return -1;
}

uint32_t AtomASReset() { return g_nAtomReset; }
uint32_t AtomASNeutral() { return g_nAtomNeutral; }

CPopupMenuHost* PopupMenuHost() { return g_pHost.get(); }

int PopupMenuHostInit() {
    g_pHost = std::make_unique<CPopupMenuHost>();
    g_nAtomReset = Symbols.Add("AS_Reset");
    g_nAtomNeutral = Symbols.Add("AS_Neutral");
    return 1;
}

int PopupMenuHostExit() {
    g_pHost.reset();
    return 1;
}

CPopupMenuHost::CPopupMenuHost() = default;

// The sink is kept as a plain pointer, so it has to outlive the menu and any choice still queued
// for it. The object slots are not cleared here: each keeps its object until AddObjectItem
// overwrites it or the host goes.
int CPopupMenuHost::Begin(int32_t nKind, CPopupMenuSink* pSink,
                          std::function<int(uint32_t)> fnCommand) {
    m_nKind = nKind;
    m_pSink = pSink;
    m_fnCommand = std::move(fnCommand);
    m_nCount = 0;
    m_shellFile.reset();
    m_records.reset();
    m_pParent.reset();
    m_pMenu = std::make_shared<CPopupMenuModel>();
    // A choice already queued carries the older number, so Show's queued task drops it.
    ++m_nMenuSerial;
    return 1;
}

int CPopupMenuHost::AddItem(const std::string& strText, uint32_t nCommand, bool bGrey,
                            bool bChecked) {
    if (!m_pMenu) return 0;
    CPopupMenuItem item;
    item.m_strText = strText;
    item.m_nCommand = nCommand;
    item.m_bGrey = bGrey;
    item.m_bChecked = bChecked;
    m_pMenu->m_items.push_back(std::move(item));
    // Counts entries at both levels, so after a submenu it exceeds the size of the top model:
    // three items and their caption make 4, though the top model gained one entry. AddShellItems
    // allows for this.
    ++m_nCount;
    return 1;
}

int CPopupMenuHost::AddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked) {
    return AddItem(ResText(nString), nCommand, bGrey, bChecked);
}

int CPopupMenuHost::AddObjectItem(const std::string& strText, int32_t nSlot,
                                  std::shared_ptr<void> pObject) {
    if (nSlot < 0 || nSlot >= kObjectSlots || !m_pMenu) return 0;
    m_objects[size_t(nSlot)] = std::move(pObject);
    return AddItem(strText, kSlotCommands[size_t(nSlot)], false, false);
}

std::shared_ptr<void> CPopupMenuHost::SlotObject(int32_t nSlot) const {
    return nSlot >= 0 && nSlot < kObjectSlots ? m_objects[size_t(nSlot)] : nullptr;
}

int CPopupMenuHost::AddSeparator() {
    if (!m_pMenu) return 0;
    CPopupMenuItem item;
    item.m_bSeparator = true;
    m_pMenu->m_items.push_back(std::move(item));
    ++m_nCount;
    return 1;
}

int CPopupMenuHost::BeginSubMenu() {
    // Submenus nest one deep only.
    if (!m_pMenu || m_pParent) return 0;
    // From here the Add calls fill the new model, while the outer one waits in m_pParent for
    // EndSubMenu.
    m_pParent = std::exchange(m_pMenu, std::make_shared<CPopupMenuModel>());
    return 1;
}

int CPopupMenuHost::EndSubMenu(uint32_t nCaption) {
    if (!m_pParent) return 0;
    CPopupMenuItem item;
    item.m_strText = ResText(nCaption);
    // One step hangs the finished submenu on the item and makes the parent current again, so the
    // push below lands in the outer menu.
    item.m_pSubMenu = std::exchange(m_pMenu, std::move(m_pParent));
    m_pParent.reset();
    m_pMenu->m_items.push_back(std::move(item));
    ++m_nCount;
    return 1;
}

// Splits the actions into submenus at the two marker atoms. A marker closes the submenu before it,
// whose caption depends on the marker, and then becomes the first item of the next. With a, b,
// AS_Neutral, c, AS_Reset, d the submenus are [a, b] under string 891, [AS_Neutral, c] under 882
// and [AS_Reset, d] under 881. Returns 0 when a submenu is already open.
int CPopupMenuHost::AddSelfActionMenus() {
    if (!BeginSubMenu()) return 0;
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    std::vector<CSelfAction> actions = pActors->SelfActions();
    const bool bWhole = SettingsRead("Settings", "AltShortcuts", "0") == "1";
    for (const CSelfAction& action : actions) {
        if (action.m_nAtom == g_nAtomNeutral) {
            EndSubMenu(kStrSelfActionsNeutral);
            BeginSubMenu();
        } else if (action.m_nAtom == g_nAtomReset) {
            EndSubMenu(kStrSelfActionsReset);
            BeginSubMenu();
        }
        const bool bGrey = pActors->SoulQuery(action.m_nAtom) == 0;
        std::string strText = action.m_strText;
        // Cuts at the first tab, or at 255 characters. Without a tab, find gives npos, the largest
        // size_t, so min picks 255.
        if (!bWhole) strText = strText.substr(0, std::min(strText.find('\t'), kMaxActionText));
        AddItem(strText, action.m_nAtom, bGrey, false);
    }
    EndSubMenu(kStrSelfActionsLast);
    return 1;
}

int CPopupMenuHost::AddShellItems(const std::string& strFile) {
    // Cleared before the checks, so that HasShellItems is false after a failed call.
    m_shellFile.reset();
    if (!m_pMenu) return 0;
    std::filesystem::path folder = SpacesPort()->SpaceFolder();
    if (folder.empty()) return 0;
    // The name may come from a thing a peer sent: only files of the space's folder.
    std::optional<std::filesystem::path> file = platform::ResolveUnder(folder, strFile);
    if (!file) return 0;
    m_shellFile = std::move(file);
    auto& items = m_pMenu->m_items;
    // m_nCount can exceed this model's size once submenus were built, so it is capped to keep the
    // insertion point within the vector. The two shell items are not counted themselves.
    size_t nAt = std::min(size_t(m_nCount), items.size());
    CPopupMenuItem open;
    open.m_strText = ResText(kStrShellOpen);
    open.m_nCommand = kShellCommandFirst;
    CPopupMenuItem show;
    show.m_strText = ResText(kStrShellShowInFolder);
    show.m_nCommand = kShellCommandFirst + 1;
    items.insert(items.begin() + std::ptrdiff_t(nAt), {std::move(open), std::move(show)});
    return 1;
}

// Returns 0 when there is no menu or the presenter fails, and 1 otherwise, even if nothing was
// chosen. pMenu shares the model instead of duplicating its items: it keeps the model alive if
// Begin or EndCapture drops m_pMenu meanwhile.
int CPopupMenuHost::Show(uint32_t nFlags, int32_t x, int32_t y) {
    if (!m_pMenu) return 0;
    // The presenter may re-enter the host; it gets its own copy of the model.
    std::shared_ptr<CPopupMenuModel> pMenu = m_pMenu;
    std::optional<uint32_t> chosen;
    if (!ToolkitPort()->PresentPopupMenu(*pMenu, x, y, nFlags | TPM_RIGHTBUTTON, chosen))
        return 0;
    if (!chosen) return 1;
    uint64_t nSerial = m_nMenuSerial;
    uint32_t nCommand = *chosen;
    // As a window command would, the choice arrives after Track has returned.
    platform::MainQueue().Post([this, nSerial, nCommand] {
        // The pointer comparison comes first, so no member is read through a host that
        // PopupMenuHostExit has destroyed.
        if (g_pHost.get() == this && m_nMenuSerial == nSerial) OnCommand(nCommand, 0);
    });
    return 1;
}

int CPopupMenuHost::Track(uint32_t nFlags, int32_t x, int32_t y) { return Show(nFlags, x, y); }

uint32_t CPopupMenuHost::TrackAligned(uint32_t nFlags, int32_t x, int32_t y) {
    if (!m_pMenu) return 0;
    std::shared_ptr<CPopupMenuModel> pMenu = m_pMenu;
    std::optional<uint32_t> chosen;
    if (!ToolkitPort()->PresentPopupMenu(
            *pMenu, x, y, nFlags | TPM_RIGHTBUTTON | TPM_NONOTIFY | TPM_RETURNCMD, chosen))
        return 0;
    // Nothing chosen and a chosen command 0 both come back as 0, so items tracked this way need
    // nonzero ids.
    return chosen.value_or(0);
}

int CPopupMenuHost::TrackList(const std::vector<CScriptMenuRecord>& records, uint32_t nFlags,
                              int32_t x, int32_t y) {
    if (!m_pMenu) return 0;
    m_records = records;
    for (size_t i = 0; i < records.size(); ++i) {
        CPopupMenuItem item;
        item.m_strText = records[i].m_strCaption;
        // The index is the command, and OnCommand uses it to find the record. Index 0 is valid
        // because Show tells "nothing chosen" by an empty optional, not by 0.
        item.m_nCommand = uint32_t(i);
        item.m_bGrey = (records[i].m_nFlags & DM_GRAYED) != 0;
        item.m_bChecked = (records[i].m_nFlags & DM_CHECKED) != 0;
        m_pMenu->m_items.push_back(std::move(item));
    }
    return Show(nFlags, x, y);
}

CPoly CPopupMenuHost::OwnerValue() const {
    CPoly value = CPoly::Pointer(0, 0);
    if (!m_pSink || (m_nKind != kMenuSinkActor && m_nKind != kMenuSinkGroup)) return value;
    if (std::shared_ptr<void> pObject = m_pSink->MenuObject())
        SceneItemToScriptValue(value, m_nKind, std::move(pObject));
    return value;
}

// The flags are tested independently, so one record may run its string, call its function and
// signal the room, in that order. Flags 0x49 on record 2 call the function with the owner value
// and then 2.
void CPopupMenuHost::RunRecord(uint32_t nIndex, const CScriptMenuRecord& record) {
    if (record.m_nFlags & DM_LOCAL_EXS) {
        CPoly result;
        ExecString(record.m_strScript.data(), uint32_t(record.m_strScript.size()), result);
    }
    if (record.m_nFlags & DM_LOCAL_EXF) {
        std::vector<CPoly> args;
        if (record.m_nFlags & DM_PASS_OWNER) args.push_back(OwnerValue());
        if (record.m_nFlags & DM_PASS_ID) args.push_back(CPoly::Int(int32_t(nIndex)));
        CPoly result;
        SimCallFunction(record.m_nFunction, result, uint32_t(args.size()), args.data(),
                        CurrentRuntimeThread());
    }
    if ((record.m_nFlags & DM_REMOTE_S) && PeerPort()->Visiting()) {
        std::string strText = record.m_strScript.substr(0, kMaxRoomSignal);
        PeerPort()->SendPeerMessage(MG_ROOMSIG, strText);
    }
}

int CPopupMenuHost::RunShellCommand(uint32_t nCommand) {
    try {
        // Command 0x4000 gives verb 0 and opens the file; 0x4001 gives 1 and opens its folder.
        // Other verbs start nothing and end in the message box.
        const uint32_t nVerb = (nCommand - kShellCommandFirst) & 0xFFFF;
        int nStarted = 0;
        if (nVerb <= 1) {
            std::filesystem::path target = nVerb == 0 ? *m_shellFile : m_shellFile->parent_path();
            nStarted = ShellPort()->ShellOpenFile(target.string());
        }
        if (!nStarted) {
            char text[64];
            std::snprintf(text, sizeof text, "InvokeCommand failed. hr = %lx",
                          static_cast<unsigned long>(uint32_t(E_FAIL)));
            ShowMessageBox(text, "", MB_OK);
        }
    } catch (const std::exception&) {
        DebugLogText("C RBM:OC\n");
    }
    m_shellFile.reset();
    return 1;
}

// Only the four listed kinds use the sink. The rest, kMenuSinkFunction included, go to the
// callback, and 0 is returned when the target is missing.
int CPopupMenuHost::RouteToSink(uint32_t nCommand) {
    switch (m_nKind) {
    case kMenuSinkActor:
    case kMenuSinkGroup:
    case kMenuSinkProp:
    case kMenuSinkView:
        return m_pSink ? m_pSink->OnMenuCommand(nCommand) : 0;
    default:
        return m_fnCommand ? m_fnCommand(nCommand) : 0;
    }
}

int CPopupMenuHost::OnCommand(uint32_t nCommand, uint32_t /*nSecond*/) {
    if (m_records) {
        if (nCommand >= m_records->size()) {
            DebugLogF("B DM %d\n", int(nCommand));
            return 0;
        }
        // A script action may start a new menu: run a copy of the record.
        CScriptMenuRecord record = (*m_records)[nCommand];
        // There is no return after this: the command still goes on to the shell or sink routing
        // below.
        RunRecord(nCommand, record);
    }
    if (m_shellFile && nCommand >= kShellCommandFirst) return RunShellCommand(nCommand);
    return RouteToSink(nCommand);
}

// Drops only the models. Sink, callback, records, shell file and serial stay, so a choice already
// queued is still delivered.
int CPopupMenuHost::EndCapture() {
    m_pMenu.reset();
    m_pParent.reset();
    return 1;
}
