#include "spaces/vhcall/VhDialogs.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "spaces/vhcall/VhArgs.h"

namespace {

// The manager's messages, kept in the traces of calls sent from script threads.
constexpr uint32_t kMsgRoomDlgOpen = 1115;
constexpr uint32_t kMsgRoomDlgRequest = 1117;
constexpr uint32_t kMsgChatSay = 1267;

constexpr char kDefaultCaption[] = "Tessarand Dialog";
// Colour marker of a rich-edit field: the field's default colour.
constexpr int32_t kDefaultColor = 0x2000000;
// The frame around a placed dialog's client area, per axis.
constexpr int32_t kFrameMargin = 15;

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// A COLOR, or an integer r | g << 8 | b << 16; nDefault for NIL.
int32_t ColorArg(const CPoly& value, int32_t nDefault) {
    if (value.IsNil()) return nDefault;
    if (value.Tag() == kPolyColor) return int32_t(value.ColorValue());
    return VhInt(value);
}

int32_t IntArg(const CPoly& value, int32_t nDefault) {
    return value.IsNil() ? nDefault : VhInt(value);
}

std::string TextArg(const CPoly& value) { return VhText(value).value_or(""); }

// The request on the main thread, where the manager lives; the dialog must still be held there.
// Nothing when it is not (or the main queue was closed by the shut-down).
std::optional<int32_t> Send(CRoomDlgRequest& request) {
    std::optional<int32_t> answer;
    RunOnMainThread(
        [&] {
            std::shared_ptr<IShellPort> pShell = ShellPort();
            if (request.m_pDialog && !pShell->RoomDlgAlive(request.m_pDialog->Dialog())) return;
            answer = pShell->RoomDlgRequest(request);
        },
        kMsgRoomDlgRequest);
    return answer;
}

// A request of the code on the dialog a script names; false for a dead handle.
bool OnDialog(const CPoly& dialog, int32_t nCode, CRoomDlgRequest& request) {
    request.m_pDialog = VhDialogArg(dialog);
    request.m_nCode = nCode;
    return request.m_pDialog != nullptr;
}

// A request of the code on the dialog the first argument names; nothing for a dead handle.
std::optional<int32_t> SendCode(const CPoly& dialog, int32_t nCode, int32_t nParam = 0,
                                std::string strText = {}) {
    CRoomDlgRequest request;
    if (!OnDialog(dialog, nCode, request)) return std::nullopt;
    request.m_nParam = nParam;
    request.m_strText = std::move(strText);
    return Send(request);
}

// The answer of a request that answers a BOOL: the manager's non-zero answer.
CPoly BoolAnswer(std::optional<int32_t> answer) { return Bool(answer && *answer != 0); }

// A far edge from a script's position and size, held to 32 bits: any INT may come.
int32_t FarEdge(int32_t nAt, int32_t nSize, int32_t nMargin = 0) {
    return int32_t(std::clamp<int64_t>(int64_t(nAt) + nSize + nMargin, INT32_MIN, INT32_MAX));
}

// The item's rectangle from nX, nY, nW, nH at pArgs.
std::array<int32_t, 4> ItemRect(CPoly* pArgs) {
    const int32_t x = VhInt(pArgs[0]), y = VhInt(pArgs[1]);
    return {x, y, FarEdge(x, VhInt(pArgs[2])), FarEdge(y, VhInt(pArgs[3]))};
}

// Adds the item to the dialog: its index, or FALSE for a dead handle.
CPoly AddItem(const CPoly& dialog, std::shared_ptr<CRoomDlgItemDesc> pItem) {
    // An INT row: a dead dialog or a refused item is index 0, the manager's "no item".
    CRoomDlgRequest request;
    if (!OnDialog(dialog, kRdAddItem, request)) return CPoly::Int(0);
    request.m_pItem = std::move(pItem);
    const std::optional<int32_t> answer = Send(request);
    return CPoly::Int(answer.value_or(0));
}

std::shared_ptr<CRoomDlgItemDesc> NewItem(ERoomDlgItem kind, CPoly* pRectArgs) {
    auto pItem = std::make_shared<CRoomDlgItemDesc>();
    pItem->m_kind = kind;
    pItem->m_nThread = CurrentRuntimeThread().m_nSerial;
    if (pRectArgs) pItem->m_rect = ItemRect(pRectArgs);
    return pItem;
}

// The strings of an entry list; "Not an array" for anything else.
std::optional<std::vector<std::string>> EntryList(const CPoly& value) {
    if (value.Tag() != kPolyArray) {
        ScriptPort()->RunTimeError("Not an array");
        return std::nullopt;
    }
    std::vector<std::string> entries;
    const ArrayHead* pHead = value.Head();
    entries.reserve(pHead->m_nCount);
    for (uint32_t i = 0; i < pHead->m_nCount; ++i) {
        const CStringSpan text = pHead->m_pElements[i].AsStringSpan();
        entries.emplace_back(text.m_pChars, text.m_nLength);
    }
    return entries;
}

// What an item's own argument sets: its field from the value; false for an entry list that is
// not an array.
using ItemArg = bool (*)(CRoomDlgItemDesc& item, const CPoly& value);

template <auto pField, auto convert>
bool SetField(CRoomDlgItemDesc& item, const CPoly& value) {
    item.*pField = convert(value);
    return true;
}

bool SetEntries(CRoomDlgItemDesc& item, const CPoly& value) {
    std::optional<std::vector<std::string>> entries = EntryList(value);
    if (!entries) return false;
    item.m_entries = std::move(*entries);
    return true;
}

using Item = CRoomDlgItemDesc;
constexpr ItemArg kText = SetField<&Item::m_strText, TextArg>;
constexpr ItemArg kValue = SetField<&Item::m_value, VhKeepValue>;
constexpr ItemArg kRef = SetField<&Item::m_ref, VhKeepValue>;
constexpr ItemArg kFlag = SetField<&Item::m_bFlag, [](const CPoly& v) { return VhOptBool(v); }>;
// A rich-edit field's flags are TRUE when not given, its colour the field's default.
constexpr ItemArg kFlagOn =
    SetField<&Item::m_bFlag, [](const CPoly& v) { return VhOptBool(v, true); }>;
constexpr ItemArg kReadOnly =
    SetField<&Item::m_bReadOnly, [](const CPoly& v) { return VhOptBool(v, true); }>;
constexpr ItemArg kColor =
    SetField<&Item::m_nColor, [](const CPoly& v) { return ColorArg(v, kDefaultColor); }>;
constexpr ItemArg kColorBk =
    SetField<&Item::m_nColorBk, [](const CPoly& v) { return ColorArg(v, -1); }>;
constexpr ItemArg kRoutine = SetField<&Item::m_nRoutine, VhRoutineAtom>;
constexpr ItemArg kRoutineUp = SetField<&Item::m_nRoutineUp, VhRoutineAtom>;
constexpr ItemArg kEntries = SetEntries;
constexpr ItemArg kStyle = SetField<&Item::m_nStyle, [](const CPoly& v) { return IntArg(v, 0); }>;
constexpr ItemArg kMin = SetField<&Item::m_nMin, VhInt>;
constexpr ItemArg kMax = SetField<&Item::m_nMax, VhInt>;
constexpr ItemArg kVisual = SetField<&Item::m_nVisual, VhInt>;
constexpr ItemArg kInit = SetField<&Item::m_nInit, VhInt>;

// An item of the kind from nX, nY, nW, nH at pRectArgs and its own arguments after them; none
// when an entry list is not an array (the list is an item's first own argument, so nothing is
// kept for such an item).
std::shared_ptr<CRoomDlgItemDesc> ItemFrom(ERoomDlgItem kind, CPoly* pRectArgs,
                                           std::initializer_list<ItemArg> args) {
    auto pItem = NewItem(kind, pRectArgs);
    const CPoly* pValue = pRectArgs + 4;
    for (ItemArg set : args)
        if (!set(*pItem, *pValue++)) return nullptr;
    return pItem;
}

// The item of the dialog at pArgs[0] and its arguments after it, added.
CPoly AddItemFrom(CPoly* pArgs, ERoomDlgItem kind, std::initializer_list<ItemArg> args) {
    std::shared_ptr<CRoomDlgItemDesc> pItem = ItemFrom(kind, pArgs + 1, args);
    return pItem ? AddItem(pArgs[0], std::move(pItem)) : CPoly::Int(0);
}

// A list-box request; -1 when the item has no list control (or the handle is dead).
int32_t ListRequest(const CPoly& dialog, const CPoly& item, ERoomDlgList op, std::string strText,
                    int32_t nEntry, std::string* pAnswer) {
    CRoomDlgRequest request;
    if (!OnDialog(dialog, kRdListBox, request)) return -1;
    request.m_nParam = VhInt(item);
    request.m_list = op;
    request.m_strText = std::move(strText);
    request.m_nEntry = nEntry;
    const std::optional<int32_t> answer = Send(request);
    if (!answer) return -1;
    if (pAnswer) *pAnswer = std::move(request.m_strAnswer);
    return *answer;
}

// A kept value back as a value of the calling thread: a text is copied into its heap, since the
// value may live in another thread's.
CPoly TakeKept(RuntimeThread& thread, const CRoomDlgValue& value) {
    if (!value) return CPoly::Nil();
    if (value->Tag() != kPolyString) return *value;
    const std::string strText(value->Chars(), value->Length());
    return sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size()));
}

// Four INTs into the array's first elements.
void PutRect(ArrayHead* pHead, const std::array<int32_t, 4>& rect) {
    for (size_t i = 0; i < 4; ++i) pHead->m_pElements[i] = CPoly::Int(rect[i]);
}

}  // namespace

std::shared_ptr<CRoomDlgRecord> VhDialogArg(const CPoly& value) {
    if (value.Tag() != kPolyPointer || value.PtrClass() != kAtomRoomdialog) return nullptr;
    return platform::HandleTable().Get<CRoomDlgRecord>(value.PtrValue(), kAtomRoomdialog);
}

namespace {

// A value rooted on the main thread, whose script runtime lives as long as the program; the
// root is let go there too.
CRoomDlgValue RootOnMain(const CPoly& value) {
    CPolyRoot* pRoot = new CPolyRoot(CurrentRuntimeThread(), value);
    std::shared_ptr<CPolyRoot> pOwner(pRoot, [](CPolyRoot* p) {
        if (platform::IsMainThread()) {
            delete p;
            return;
        }
        // After the shut-down closed the queue the root stays: its thread goes with the program.
        platform::MainQueue().Post([p] { delete p; });
    });
    return CRoomDlgValue(pOwner, &pOwner->Value());
}

}  // namespace

// Dialogs live on the main thread: what they keep is rooted there. A text or vector of a script
// thread is copied into the main thread's heap; other heap values stay rooted on the thread
// that made them.
CRoomDlgValue VhKeepValue(const CPoly& value) {
    if (value.IsNil()) return nullptr;
    if (!(value.Tag() & kPolyPointerBearing)) return std::make_shared<CPoly>(value);
    if (platform::IsMainThread()) return RootOnMain(value);
    if (value.Tag() == kPolyString || value.Tag() == kPolyVector) {
        const bool bText = value.Tag() == kPolyString;
        const std::string strText = bText ? std::string(value.Chars(), value.Length()) : "";
        const float* p = bText ? nullptr : value.VectorData();
        const std::array<float, 3> xyz = p ? std::array{p[0], p[1], p[2]} : std::array<float, 3>{};
        CRoomDlgValue kept;
        RunOnMainThread(
            [&] {
                RuntimeThread& main = CurrentRuntimeThread();
                kept = RootOnMain(
                    bText ? sim::NewStringCopy(main, strText.data(), uint32_t(strText.size()))
                          : CPoly::Vector(sim::NewVector(main, xyz[0], xyz[1], xyz[2])));
            },
            kMsgRoomDlgRequest);
        return kept;
    }
    auto pRoot = std::make_shared<CPolyRoot>(CurrentRuntimeThread(), value);
    return CRoomDlgValue(pRoot, &pRoot->Value());
}

// ---- opening, running and closing ----

CPoly SfDlgOpen(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoomDlgOpen open;
    open.m_strCaption = pArgs[0].IsNil() ? kDefaultCaption : TextArg(pArgs[0]);
    open.m_owner = VhKeepValue(pArgs[1]);
    if (pArgs[2].IsNil()) {
        open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    } else {
        const int32_t x = VhInt(pArgs[2]), y = VhInt(pArgs[3]);
        open.m_rect = {x, y, FarEdge(x, VhInt(pArgs[4]), kFrameMargin),
                       FarEdge(y, VhInt(pArgs[5]), kFrameMargin)};
    }
    std::optional<int32_t> slot;
    RunOnMainThread([&] { slot = ShellPort()->RoomDlgOpen(open); }, kMsgRoomDlgOpen);
    if (!slot) return CPoly::Pointer(0, kAtomRoomdialog);
    return NewPointer(kAtomRoomdialog, std::make_shared<CRoomDlgRecord>(*slot));
}

// The busy display is off while the dialog runs. On the main thread the run is modal inside the
// request; elsewhere the thread waits for the run's event, which the manager sets when the run
// ends however it ends, and the record's result is the answer.
CPoly SfDlgRun(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CRoomDlgRecord> pDialog = VhDialogArg(pArgs[0]);
    if (!pDialog) return CPoly::Nil();
    bool bBusyWasOn = false;
    try {
        CRoomDlgRequest request;
        request.m_pDialog = pDialog;
        request.m_nRoutine = VhRoutineAtom(pArgs[1]);
        // The init routine gets the dialog as the script holds it.
        request.m_nHandle = pArgs[0].PtrValue();
        // Asking for the busy display tells whether it was on; it goes off either way.
        RunOnMainThread(
            [&] {
                std::shared_ptr<IShellPort> pShell = ShellPort();
                bBusyWasOn = !pShell->BeginBusy("");
                pShell->EndBusy();
            },
            kMsgRoomDlgRequest);
        if (platform::IsMainThread()) {
            request.m_nCode = kRdRunModal;
            Send(request);
        } else {
            request.m_nCode = kRdRunThread;
            request.m_pEvent = std::make_shared<CRoomDlgEvent>();
            request.m_pEvent->SetWaiter(thread.m_nSerial);
            // The items' stores into this thread's variables are made here, on this thread.
            if (Send(request)) request.m_pEvent->WaitRunningStores(thread);
        }
        if (bBusyWasOn) RunOnMainThread([] { ShellPort()->BeginBusy(""); }, kMsgRoomDlgRequest);
        return TakeKept(thread, pDialog->Result());
    } catch (...) {
        DebugLogText("C VH_SysRunDialog\n");
        return CPoly::Nil();
    }
}

CPoly SfDlgStop(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoomDlgRequest request;
    if (!OnDialog(pArgs[0], kRdStop, request)) return CPoly::Nil();
    request.m_pDialog->SetResult(VhKeepValue(pArgs[1]));
    Send(request);
    return CPoly::Nil();
}

// The handle dies with the dialog, so a second close finds nothing.
CPoly SfDlgClose(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoomDlgRequest request;
    if (!OnDialog(pArgs[0], kRdClose, request)) return Bool(false);
    const bool bClosed = Send(request).has_value();
    platform::HandleTable().Free(pArgs[0].PtrValue());
    return Bool(bClosed);
}

CPoly SfDlgRedraw(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdRedraw));
}

CPoly SfDlgGetHWND(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(SendCode(pArgs[0], kRdWindow).value_or(0));
}

CPoly SfDlgGetPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    try {
        CRoomDlgRequest request;
        if (!OnDialog(pArgs[0], kRdWindow, request)) {
            DebugLogText("VH_SysGetDlgPos: dlg ptr NULL\n");
            return Bool(false);
        }
        const int32_t nWindow = Send(request).value_or(0);
        if (!nWindow || !request.m_windowRect) {
            DebugLogF("VH_SysGetDlgPos: invalid hwnd 0x%x\n", uint32_t(nWindow));
            return Bool(false);
        }
        if (pArgs[1].Tag() != kPolyArray || pArgs[1].Head()->m_nCount < 4) {
            const int32_t nSize =
                pArgs[1].Tag() == kPolyArray ? int32_t(pArgs[1].Head()->m_nCount) : 0;
            DebugLogF("VH_SysGetDlgPos: arr size %d\n", nSize);
            return Bool(false);
        }
        PutRect(pArgs[1].Head(), *request.m_windowRect);
        return Bool(true);
    } catch (...) {
        DebugLogText("C VH_SysGetDlgPos\n");
        return Bool(false);
    }
}

CPoly SfGetMainWndPos(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].Tag() != kPolyArray || pArgs[0].Head()->m_nCount < 4) return CPoly::Nil();
    std::optional<std::array<int32_t, 4>> frame;
    RunOnMainThread([&] { frame = ShellPort()->MainFrameRect(); }, kMsgRoomDlgRequest);
    if (!frame) return CPoly::Nil();
    const std::array<int32_t, 4>& r = *frame;
    PutRect(pArgs[0].Head(), {r[0], r[1], r[2] - r[0], r[3] - r[1]});
    return CPoly::Nil();
}

// ---- items ----

CPoly SfDlgAddText(RuntimeThread&, CPoly* pArgs, uint32_t) {
    auto pItem = NewItem(ERoomDlgItem::Text, nullptr);
    const int32_t x = VhInt(pArgs[1]), y = VhInt(pArgs[2]);
    pItem->m_rect = {x, y, x, y};
    pItem->m_strText = TextArg(pArgs[3]);
    pItem->m_nColor = ColorArg(pArgs[4], 0);
    pItem->m_nColorBk = ColorArg(pArgs[5], -1);
    pItem->m_nFont = IntArg(pArgs[6], 0);
    return AddItem(pArgs[0], std::move(pItem));
}

CPoly SfDlgAddExitButton(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::ExitButton, {kText, kValue});
}

CPoly SfDlgAddExecButton(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::ExecButton, {kText, kRoutine, kValue});
}

CPoly SfDlgAddHotSpot(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::HotSpot, {kRoutine, kRoutineUp});
}

CPoly SfDlgAddFigure(RuntimeThread&, CPoly* pArgs, uint32_t) {
    auto pItem = NewItem(ERoomDlgItem::Figure, pArgs + 1);
    CRoomDlgFigure& figure = pItem->m_figure;
    figure.m_nX = VhInt(pArgs[1]);
    figure.m_nY = VhInt(pArgs[2]);
    figure.m_nW = VhInt(pArgs[3]);
    figure.m_nH = VhInt(pArgs[4]);
    figure.m_nType = VhInt(pArgs[5]);
    figure.m_nThickness = VhInt(pArgs[6]);
    figure.m_nBorder = ColorArg(pArgs[7], 0);
    figure.m_nInterior = ColorArg(pArgs[8], 0);
    pItem->m_nRoutine = VhRoutineAtom(pArgs[9]);
    pItem->m_nRoutineUp = VhRoutineAtom(pArgs[10]);
    return AddItem(pArgs[0], std::move(pItem));
}

CPoly SfDlgAddSel(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::Sel, {kEntries, kStyle});
}

CPoly SfDlgAddValSel(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::ValSel, {kEntries, kRef, kFlag, kStyle});
}

CPoly SfDlgAddExecSel(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::ExecSel, {kEntries, kRoutine, kStyle});
}

CPoly SfDlgAddCheckBox(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    auto pItem = ItemFrom(ERoomDlgItem::CheckBox, pArgs + 1, {kText, kFlag, kRef});
    // The variable takes the initial state here, on the thread whose variable it is.
    if (CPoly* pSlot = RefSlot(thread, pArgs[7])) *pSlot = CPoly::Bool(pItem->m_bFlag ? 1 : 0);
    return AddItem(pArgs[0], std::move(pItem));
}

CPoly SfDlgAddSlider(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::Slider, {kMin, kMax, kVisual, kInit, kRef, kRoutine});
}

CPoly SfDlgAddComboBox(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::ComboBox, {kEntries, kText, kRef, kRoutine});
}

CPoly SfDlgAddListBox(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::ListBox, {kEntries, kText, kRoutine});
}

CPoly SfDlgAddExitGet(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::ExitGet, {kText});
}

CPoly SfDlgAddGetToVar(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::GetToVar, {kText, kRef, kFlag});
}

CPoly SfDlgAddGetToVarFilter(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::GetToVarFilter, {kText, kRef, kRoutine});
}

std::shared_ptr<CRoomDlgItemDesc> PictureItem(CPoly* pArgs) {
    return ItemFrom(ERoomDlgItem::Picture, pArgs, {kText, kFlag});
}

CPoly SfDlgAddPicture(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItem(pArgs[0], PictureItem(pArgs + 1));
}

CPoly SfDlgAddHTOutput(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::HTOutput, {});
}

CPoly SfDlgAddRichEdit(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return AddItemFrom(pArgs, ERoomDlgItem::RichEdit,
                       {kText, kFlagOn, kReadOnly, kColor, kColorBk});
}

// ---- changes and queries ----

CPoly SfDlgChgText(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdChangeItem, VhInt(pArgs[1]), TextArg(pArgs[2])));
}

CPoly SfDlgSetSlider(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoomDlgRequest request;
    if (!OnDialog(pArgs[0], kRdChangeItem, request)) return CPoly::Nil();
    request.m_nParam = VhInt(pArgs[1]);
    request.m_value = VhInt(pArgs[2]);
    Send(request);
    return CPoly::Nil();
}

// Every field not given keeps its "unchanged" marker.
CPoly SfDlgChangeFigure(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoomDlgRequest request;
    if (!OnDialog(pArgs[0], kRdChangeItem, request)) return Bool(false);
    CRoomDlgFigure figure;
    int32_t* fields[] = {&figure.m_nX,      &figure.m_nY,       &figure.m_nW,
                         &figure.m_nH,      &figure.m_nType,    &figure.m_nThickness,
                         &figure.m_nBorder, &figure.m_nInterior};
    for (size_t i = 0; i < std::size(fields); ++i) {
        const CPoly& value = pArgs[2 + i];
        if (value.IsNil()) continue;
        *fields[i] = i >= 6 ? ColorArg(value, -1) : VhInt(value);
    }
    request.m_nParam = VhInt(pArgs[1]);
    request.m_figure = figure;
    return BoolAnswer(Send(request));
}

CPoly SfDlgChgPicture(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoomDlgRequest request;
    if (!OnDialog(pArgs[0], kRdReplaceItem, request)) return Bool(false);
    request.m_nParam = VhInt(pArgs[1]);
    request.m_pItem = PictureItem(pArgs + 2);
    return BoolAnswer(Send(request));
}

CPoly SfDlgClearAllItem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdClearAll));
}

CPoly SfDlgClearItem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdClearItem, VhInt(pArgs[1])));
}

CPoly SfDlgSelectItem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdSelectItem, VhInt(pArgs[1])));
}

CPoly SfDlgSetItemHelp(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdSetHelp, VhInt(pArgs[1]), TextArg(pArgs[2])));
}

CPoly SfDlgSetItemConfirm(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdSetConfirm, VhInt(pArgs[1]), TextArg(pArgs[2])));
}

CPoly SfDlgSetBKPal(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdSetBkPalette, VhInt(pArgs[1])));
}

CPoly SfDlgSetBKTex(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdSetBkTexture, VhInt(pArgs[1])));
}

CPoly SfDlgSay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return BoolAnswer(SendCode(pArgs[0], kRdSay, VhInt(pArgs[1]), TextArg(pArgs[2])));
}

CPoly SfDlgSetHTColor(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfDlgLBAddItem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return Bool(ListRequest(pArgs[0], pArgs[1], ERoomDlgList::Add, TextArg(pArgs[2]), 0, nullptr) >
                0);
}

CPoly SfDlgLBDelItem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return Bool(
        ListRequest(pArgs[0], pArgs[1], ERoomDlgList::Delete, TextArg(pArgs[2]), 0, nullptr) > 0);
}

CPoly SfDlgLBSelItem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bText = pArgs[2].Tag() == kPolyString;
    const int32_t nAnswer = ListRequest(
        pArgs[0], pArgs[1], bText ? ERoomDlgList::SelectText : ERoomDlgList::SelectIndex,
        bText ? TextArg(pArgs[2]) : std::string(), bText ? 0 : VhInt(pArgs[2]), nullptr);
    return Bool(nAnswer >= 0);
}

CPoly SfDlgLBGetCurSel(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    std::string strText;
    if (ListRequest(pArgs[0], pArgs[1], ERoomDlgList::CurrentText, {}, 0, &strText) < 0)
        strText.clear();
    return sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size()));
}

// ---- the chat window and the problem box ----

CPoly SfChatSay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].Tag() != kPolyPointer) return Bool(false);
    const uint32_t nWindow = pArgs[0].PtrValue();
    const std::string strText = TextArg(pArgs[1]);
    const bool bFlag = VhOptBool(pArgs[2]);
    bool bAnswer = false;
    RunOnMainThread([&] { bAnswer = ShellPort()->ChatSay(nWindow, strText, bFlag); }, kMsgChatSay);
    return Bool(bAnswer);
}

// Each call has its own request and event, so two boxes at once never share one.
CPoly SfProblem(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoomDlgRequest request;
    request.m_strText = TextArg(pArgs[0]);
    if (platform::IsMainThread()) {
        request.m_nCode = kRdProblem;
        Send(request);
        return CPoly::Nil();
    }
    request.m_nCode = kRdProblemThread;
    request.m_pEvent = std::make_shared<CRoomDlgEvent>();
    if (Send(request)) request.m_pEvent->Wait();
    return CPoly::Nil();
}
