// The shell port's log view members: the view is a window of subsystem 15, which the shell
// reaches only through the windows' port.
#include "app/frame/FrameShellPort.h"
#include "base/ports/WindowsPort.h"

namespace {

// The own user's lines and expressions carry no speaker.
constexpr int32_t kOwnKind = 1;

}  // namespace

uint32_t CFrameShellPort::LogViewWindow() {
    std::shared_ptr<IWindowsPort> pWindows = WindowsPort();
    if (!pWindows->LogViewWindow()) return 0;
    // A view without a window of its own (no display) still takes lines.
    uint32_t nHandle = pWindows->LogViewHandle();
    return nHandle ? nHandle : 1;
}

bool CFrameShellPort::LogViewAddLines(std::string_view text, int32_t nKind) {
    return WindowsPort()->LogViewAddLines(text, 0, nKind, 0) != 0;
}

void CFrameShellPort::LogViewSetFlush(bool bFlush) { WindowsPort()->LogViewSetFlush(bFlush); }

void CFrameShellPort::LogViewFlush() { WindowsPort()->LogViewFlush(); }

void CFrameShellPort::LogViewAddAtomEntry(int32_t nExpression) {
    WindowsPort()->LogViewAddAtomEntry(nExpression, 0, kOwnKind, 0);
}

bool CFrameShellPort::LogViewAddSpeakerLines(std::string_view text, uint32_t nSpeaker,
                                             int32_t nKind, int32_t nColor) {
    return WindowsPort()->LogViewAddLines(text, int32_t(nSpeaker), nKind, nColor) != 0;
}

void CFrameShellPort::LogViewAddSpeakerAtomEntry(int32_t nExpression, uint32_t nSpeaker,
                                                 int32_t nKind, int32_t nColor) {
    WindowsPort()->LogViewAddAtomEntry(nExpression, int32_t(nSpeaker), nKind, nColor);
}

void CFrameShellPort::LogViewReadSettings() { WindowsPort()->LogViewReadSettings(); }

void CFrameShellPort::LogViewCloseFile() { WindowsPort()->LogViewCloseFile(); }

// The porter's threads wait for nothing but the line: the record goes to the main queue, which
// owns it until the view has taken it.
void CFrameShellPort::LogViewSendEntry(const std::string& strText, uint32_t nSpeaker,
                                       int32_t nKind, int32_t nColor) {
    WindowsPort()->LogViewPostRecord(strText, int32_t(nSpeaker), nKind, nColor);
}
