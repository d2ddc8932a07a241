// The shell port's room-dialog members: the manager is subsystem 15's, which the shell reaches
// only through the windows' port.
#include "app/frame/FrameShellPort.h"
#include "base/ports/WindowsPort.h"

std::optional<int32_t> CFrameShellPort::RoomDlgOpen(const CRoomDlgOpen& open) {
    return WindowsPort()->RoomDlgOpen(open);
}

int32_t CFrameShellPort::RoomDlgRequest(CRoomDlgRequest& request) {
    return WindowsPort()->RoomDlgRequest(request);
}

bool CFrameShellPort::RoomDlgAlive(int32_t nDialog) { return WindowsPort()->RoomDlgAlive(nDialog); }
