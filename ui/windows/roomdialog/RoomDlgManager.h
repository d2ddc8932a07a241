#pragma once

// The room-dialog manager: the main thread's list of script-built room dialogs, answering the
// shell port's room-dialog members (messages 1115 and 1117) through the windows' port. A slot is
// emptied when its dialog goes and reused first by the next open.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/ports/RoomDlgRecords.h"
#include "ui/windows/roomdialog/RoomDialog.h"

// Makes a dialog's window (the window library installs it); null when none can be made.
using RoomDlgWindowMaker =
    std::function<IRoomDlgWindow*(CRoomDialog& dialog, const CRoomDlgWindowSpec& spec)>;
// Builds the item of a kind from its description; null for a kind it does not know.
using RoomDlgItemMaker = std::function<std::unique_ptr<CRoomDlgItem>(const CRoomDlgItemDesc&)>;

// Each gives back the previous one.
RoomDlgWindowMaker SetRoomDlgWindowMaker(RoomDlgWindowMaker fnMaker);
RoomDlgItemMaker SetRoomDlgItemMaker(RoomDlgItemMaker fnMaker);

class CRoomDlgManager {
public:
    CRoomDlgManager() = default;
    CRoomDlgManager(const CRoomDlgManager&) = delete;
    CRoomDlgManager& operator=(const CRoomDlgManager&) = delete;
    ~CRoomDlgManager();

    // Message 1115: the new dialog's slot; nothing when no window or picture can be made.
    std::optional<int32_t> Open(const CRoomDlgOpen& open);
    // Message 1117: the request's answer; 0 for a dialog or item not held.
    int32_t Request(CRoomDlgRequest& request);
    // The slot holds a dialog whose window exists.
    bool Alive(int32_t nDialog) const;

    CRoomDialog* Find(int32_t nDialog) const;
    size_t Slots() const { return m_slots.size(); }
    // The dialog's window went from outside: its slot empties, the object goes later.
    void DialogWindowGone(CRoomDialog& dialog);
    // The exit: every slot cleared first, then every dialog destroyed.
    void DestroyAll();

private:
    void Close(int32_t nDialog);
    // A dialog whose modal run is on the stack is deleted once the run has returned.
    static void Dispose(std::unique_ptr<CRoomDialog> pDialog);

    std::vector<std::unique_ptr<CRoomDialog>> m_slots;
};

// The one manager, null outside RoomDialogInit and RoomDialogExit.
CRoomDlgManager* RoomDlgManager();
// Start-up: the manager, the describer of ROOMDIALOG values and the bullet rectangle; 1.
int RoomDialogInit();
void RoomDialogExit();
// The text of a ROOMDIALOG value: "RoomDialog '<handle>'", "RoomDialog" for none.
int RoomDialogDescribe(const CPoly& value, uint32_t nClassAtom, char* pszBuf, size_t nSize);
