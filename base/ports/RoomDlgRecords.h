#pragma once

// The records scripts and the room-dialog manager exchange: the dialog a script holds, the item
// descriptions the manager builds its items from, and one request per call. Every dialog lives
// on the main thread; the manager answers there.
#include <array>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct CPoly;
struct RuntimeThread;

// A script value a dialog keeps (its owner, an item's variable reference or value, the run's
// result), made by the script side and kept from the collector for as long as the holder keeps
// it; null is NIL.
using CRoomDlgValue = std::shared_ptr<CPoly>;

// The request codes of the manager.
enum ERoomDlgCode : int32_t {
    kRdClose = 1,
    kRdAddItem = 2,
    kRdRunThread = 3,
    kRdClearAll = 4,
    kRdSetBkPalette = 5,
    kRdSetBkTexture = 6,
    kRdSetHelp = 7,
    kRdSetConfirm = 8,
    kRdSay = 10,
    kRdRunModal = 11,
    kRdProblemThread = 12,
    kRdProblem = 13,
    kRdClearItem = 14,
    kRdReplaceItem = 15,
    kRdSelectItem = 16,
    kRdWindow = 17,
    kRdStop = 18,
    kRdChangeItem = 19,
    kRdListBox = 20,
    kRdRedraw = 21,
    kRdAddEntry = 23,
};

// The item kinds, one per add function.
enum class ERoomDlgItem : int32_t {
    Text,
    ExitButton,
    ExecButton,
    HotSpot,
    Figure,
    Sel,
    ValSel,
    ExecSel,
    CheckBox,
    Slider,
    ComboBox,
    ListBox,
    ExitGet,
    GetToVar,
    GetToVarFilter,
    Picture,
    HTOutput,
    RichEdit
};

// A figure's parameters. For a change every field starts at its "unchanged" marker.
struct CRoomDlgFigure {
    int32_t m_nType = -1;
    int32_t m_nX = INT_MAX;
    int32_t m_nY = INT_MAX;
    int32_t m_nW = INT_MAX;
    int32_t m_nH = INT_MAX;
    int32_t m_nThickness = -1;
    int32_t m_nBorder = -1;  // colours as r | g << 8 | b << 16
    int32_t m_nInterior = -1;
    bool operator==(const CRoomDlgFigure&) const = default;
};

// What the manager builds an item from. The rectangle is left, top, right, bottom in client
// pixels; colours are r | g << 8 | b << 16 (-1 transparent, 0x2000000 the default colour);
// routines are name atoms, 0 none.
struct CRoomDlgItemDesc {
    ERoomDlgItem m_kind = ERoomDlgItem::Text;
    std::array<int32_t, 4> m_rect{};
    std::string m_strText;  // text, caption, initial text, texture or file name
    int32_t m_nColor = 0;
    int32_t m_nColorBk = -1;
    int32_t m_nFont = 0;
    uint32_t m_nRoutine = 0;    // the item's routine; a hot spot's or figure's mouse-down one
    uint32_t m_nRoutineUp = 0;  // mouse-up
    CRoomDlgValue m_value;      // an exit button's result, an exec button's argument
    CRoomDlgValue m_ref;        // the variable the item writes its value into
    std::vector<std::string> m_entries;
    CRoomDlgFigure m_figure;
    int32_t m_nMin = 0, m_nMax = 0, m_nVisual = 0, m_nInit = 0;  // a slider's
    // fExit, fInit, fMultiLine, fTransparent or a rich-edit field's fFile.
    bool m_bFlag = false;
    bool m_bReadOnly = false;
    int32_t m_nStyle = 0;
    // The serial of the script thread that made the item: its variable lives on that thread.
    uint32_t m_nThread = 0;
};

// A one-shot event a script thread waits for without a time-out. A thread waiting in a run also
// takes the stores of the dialog's items into its own variables: they are posted here and run
// on the waiting thread, never on the main thread.
class CRoomDlgEvent {
public:
    using Store = std::function<void(RuntimeThread&)>;
    void Set() {
        {
            std::lock_guard lock(m_lock);
            m_bSet = true;
        }
        m_cv.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_lock);
        m_cv.wait(lock, [this] { return m_bSet; });
    }
    bool IsSet() {
        std::lock_guard lock(m_lock);
        return m_bSet;
    }
    // The serial of the script thread that waits with WaitRunningStores; 0 none.
    void SetWaiter(uint32_t nThread) {
        std::lock_guard lock(m_lock);
        m_nWaiter = nThread;
    }
    uint32_t Waiter() {
        std::lock_guard lock(m_lock);
        return m_nWaiter;
    }
    // False once the event is set: nobody waits to take it.
    bool Post(Store fnStore) {
        {
            std::lock_guard lock(m_lock);
            if (m_bSet || !m_nWaiter) return false;
            m_stores.push_back(std::move(fnStore));
        }
        m_cv.notify_all();
        return true;
    }
    // Waits until set, running every store posted meanwhile on the calling thread; the stores
    // posted before the event was set are run before it returns.
    void WaitRunningStores(RuntimeThread& thread) {
        for (;;) {
            std::deque<Store> stores;
            bool bSet = false;
            {
                std::unique_lock lock(m_lock);
                m_cv.wait(lock, [this] { return m_bSet || !m_stores.empty(); });
                stores.swap(m_stores);
                bSet = m_bSet;
            }
            for (Store& fnStore : stores) fnStore(thread);
            if (bSet) return;
        }
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_bSet = false;
    uint32_t m_nWaiter = 0;
    std::deque<Store> m_stores;
};

// The dialog a script holds (a POINTER of class ROOMDIALOG names it): the manager's slot and the
// result of its run, which exit items, the close box and DlgStop write and DlgRun reads.
class CRoomDlgRecord {
public:
    explicit CRoomDlgRecord(int32_t nDialog) : m_nDialog(nDialog) {}
    int32_t Dialog() const { return m_nDialog; }
    void SetResult(CRoomDlgValue value) {
        std::lock_guard lock(m_lock);
        m_result = std::move(value);
    }
    CRoomDlgValue Result() {
        std::lock_guard lock(m_lock);
        return m_result;
    }

private:
    const int32_t m_nDialog;
    std::mutex m_lock;
    CRoomDlgValue m_result;
};

// The list control operations of request 20, each one request: the control of the item found
// (the answer is -1 for an item without one), then Add puts the text into the item's own entry
// list and the control, Delete takes its first exact match out of the control, SelectText and
// SelectIndex select, CurrentText answers the selected entry's text ("" for none).
enum class ERoomDlgList : int32_t { None, Add, Delete, SelectText, SelectIndex, CurrentText };

// One request: its own record per call, so that two threads never write into each other's.
struct CRoomDlgRequest {
    std::shared_ptr<CRoomDlgRecord> m_pDialog;  // null: no dialog (the problem box)
    int32_t m_nCode = 0;
    int32_t m_nParam = 0;  // item index, value, palette or texture index
    std::string m_strText;
    uint32_t m_nRoutine = 0;                   // the init routine of a run, 0 none
    uint32_t m_nHandle = 0;                    // 3 and 11: the script's handle of the dialog
    std::shared_ptr<CRoomDlgItemDesc> m_pItem;     // 2 and 15
    std::optional<CRoomDlgFigure> m_figure;    // 19 for a figure
    std::optional<int32_t> m_value;            // 19 for a slider
    std::shared_ptr<CRoomDlgEvent> m_pEvent;   // 3 and 12: set when the dialog or box ends
    ERoomDlgList m_list = ERoomDlgList::None;  // 20
    int32_t m_nEntry = 0;                      // 20: the entry SelectIndex selects
    // Answers besides the result: 17 the window's screen rectangle (x, y, width, height), 20
    // the list's current text.
    std::optional<std::array<int32_t, 4>> m_windowRect;
    std::string m_strAnswer;
};

// Where a new dialog opens: left, top, right, bottom (INT_MAX, INT_MAX, -1, -1: the manager
// places it), its owner value and its caption.
struct CRoomDlgOpen {
    std::array<int32_t, 4> m_rect{};
    CRoomDlgValue m_owner;
    std::string m_strCaption;
};
