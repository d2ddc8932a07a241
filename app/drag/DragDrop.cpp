/*
 * Routes a thing dragged out of the view by what lies under the release point. A window that
 * accepts files gets a posted block of names; any other place goes to the desktop's drag loop with
 * a data object and the shared drop source. SetDesktopDrag must have installed a desktop that can
 * drag before DragDropInit, or that second road stays closed, though files can still be posted.
 * DragDropExit gives the drop source back, after which DragDropInit may open the road again.
 */
#include "app/drag/DragDrop.h"

#include <mutex>

#include "app/drag/DataObject.h"
#include "base/errors/LogFile.h"
#include "base/ports/SpacesPort.h"
#include "spaces/Thing.h"

using namespace dragole;

namespace {

constexpr size_t kDropFilesHeader = 16;

std::mutex g_desktopLock;
std::shared_ptr<IDesktopDrag> g_pDesktop;  // guarded by g_desktopLock

// Holds one reference from DragDropInit to DragDropExit, and is non-null exactly while
// g_bDropSourceMade is true.
CImpIDropSource* g_pDropSource = nullptr;
bool g_bDropSourceMade = false;

std::shared_ptr<IDesktopDrag> Desktop() {
    // The caller gets its own shared reference, so the desktop object survives being replaced
    // during a drag, and the lock is not held through the modal loop.
    std::lock_guard lock(g_desktopLock);
    return g_pDesktop;
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t n) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(n >> (8 * i));
}

}  // namespace

std::vector<uint8_t> CDropFiles::Bytes() const {
    std::vector<uint8_t> block(kDropFilesHeader, 0);
    PutU32(block, 0, uint32_t(kDropFilesHeader));
    PutU32(block, 4, uint32_t(x));
    PutU32(block, 8, uint32_t(y));
    PutU32(block, 12, bNonClient ? 1 : 0);
    for (const std::string& strFile : files) {
        block.insert(block.end(), strFile.begin(), strFile.end());
        block.push_back(0);
    }
    // Ends the list after the last name's own NUL. One file "/a" gives 16 + 3 + 1 = 20 bytes.
    block.push_back(0);
    return block;
}

bool DragAppendFile(CDropFiles& drop, const std::string& strPath) {
    // A NUL inside the path would end the name early and turn its rest into a second file.
    if (strPath.empty() || strPath.size() >= kDragMaxPath ||
        strPath.find('\0') != std::string::npos)
        return false;
    drop.files.push_back(strPath);
    return true;
}

void SetDesktopDrag(std::shared_ptr<IDesktopDrag> pDrag) {
    std::lock_guard lock(g_desktopLock);
    g_pDesktop = std::move(pDrag);
}

int DragDropInit() {
    RegisterClipboardFormat(kShellIdListFormat);
    // A second call keeps the existing source; a call that failed for want of a desktop can be
    // repeated later.
    if (g_bDropSourceMade) return 1;
    std::shared_ptr<IDesktopDrag> pDesktop = Desktop();
    if (!pDesktop || !pDesktop->CanDrag()) {
        DebugLogText("No Drop Source \n");
        return 1;
    }
    auto* pSource = new CImpIDropSource;
    void* pv = nullptr;
    // The source starts without references and this call adds the one that DragDropExit releases.
    if (pSource->QueryInterface(EDragInterface::DropSource, &pv) != S_OK) {
        delete pSource;
        DebugLogText("No Drop Source \n");
        return 1;
    }
    g_pDropSource = pSource;
    g_bDropSourceMade = true;
    return 1;
}

int DragDropExit() {
    if (g_bDropSourceMade) g_pDropSource->Release();
    g_pDropSource = nullptr;
    g_bDropSourceMade = false;
    return 1;
}

bool DragDropReady() { return g_bDropSourceMade; }

bool DragOutByDesktop(int32_t x, int32_t y) {
    std::shared_ptr<IDesktopDrag> pDesktop = Desktop();
    if (!g_bDropSourceMade || !pDesktop) return false;
    CDropFiles drop;
    return pDesktop->WindowAt(x, y, drop.x, drop.y, drop.bNonClient) == EDropWindow::Other;
}

int DragFileOut(int32_t x, int32_t y, const std::string& strPath, int32_t, int32_t) {
    if (strPath.empty()) return 0;
    std::shared_ptr<IDesktopDrag> pDesktop = Desktop();
    if (!pDesktop) return 0;
    CDropFiles drop;
    // This call also has to come before PostDropFiles: the wx desktop remembers the window found
    // here and posts to that one, not looking at the point again.
    const EDropWindow where = pDesktop->WindowAt(x, y, drop.x, drop.y, drop.bNonClient);
    if (where == EDropWindow::None) return 0;
    if (where == EDropWindow::AcceptsFiles) {
        if (!DragAppendFile(drop, strPath)) {
            DebugLogText("DragAppendFile failed\n");
            // A window was found, so the result is 1 even though nothing could be delivered.
            return 1;
        }
        pDesktop->PostDropFiles(x, y, drop);
        return 1;
    }
    // GetData builds its blocks from this path, so it is set before the drag starts. It is set
    // even when the road is closed.
    SetCurrentDragFile(strPath);
    if (!g_bDropSourceMade) return 1;
    auto* pData = new CImpIDataObject;
    const uint16_t cfIdList = RegisterClipboardFormat(kShellIdListFormat);
    for (uint16_t cf : {cfIdList, CF_HDROP}) {
        FORMATETC fmt{cf, false, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // The media carry no block; these entries only announce the formats, and the bytes are
        // made when a target asks.
        STGMEDIUM medium{TYMED_HGLOBAL, nullptr, false};
        pData->SetData(&fmt, &medium, true);
    }
    pDesktop->DoDragDrop(*pData, *g_pDropSource, strPath);
    // Drops the reference the object was created with, which deletes it unless the drag took
    // another one and still holds it.
    pData->Release();
    return 1;
}

int DragThingOut(int32_t x, int32_t y, CThing* pThing, int32_t xPress, int32_t yPress) {
    if (!pThing) return 0;
    return DragFileOut(x, y, pThing->FilePath(), xPress, yPress);
}

void CDropActionDlg::OnOK(IDialogView& view) {
    // The action runs while the dialog is still open; without a thing, OK just closes it.
    if (m_pThing) SpacesPort()->InventoryItemAction(m_pThing);
    view.End(kDlgOK);
}
