#include "ui/windows/LogFrame.h"

#include <array>
#include <memory>
#include <vector>

#include "app/frame/HistoryEdit.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "net/OwnAddress.h"
#include "net/wire/VisitPayloads.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/VisSockBase.h"
#include "ui/windows/LogView.h"
#include "ui/windows/TextEntry.h"

namespace {

// Sends the chat message to every visitor of the space; false at the first failing send.
bool SendToEachVisitor(CSpaceRecord& space, const std::string& strText) {
    std::array<uint8_t, 1024> buf{};
    const int n = wire::Write(buf, OwnAddress(), wire::CChat{strText});
    // A line too long for one message cannot reach anyone: treated as a failed send.
    if (n <= 0) return false;
    for (const std::shared_ptr<CVisSockBase>& pSock : space.VisitorSnapshot())
        if (!pSock->SendMsg(buf.data(), size_t(n))) return false;
    return true;
}

}  // namespace

RoomsWndEntry* LogFrameEntry(const ILogFrame* pFrame) {
    if (!pFrame) return nullptr;
    for (RoomsWndEntry& entry : RoomsEntries().m_entries)
        if (entry.m_pLogFrame.get() == pFrame) return &entry;
    return nullptr;
}

void LogFrameForget(const ILogFrame* pFrame) {
    if (RoomsWndEntry* pEntry = LogFrameEntry(pFrame)) pEntry->m_pLogFrame.reset();
}

int LogFrameSendLine(const ILogFrame* pFrame, std::string& strEdit, CEditHistory& history,
                     CLogView& view) {
    if (strEdit.size() > kTextEntryLineMax) strEdit.resize(kTextEntryLineMax);
    const std::string strText = strEdit;
    history.AddLine(strText);
    RoomsWndEntry* pEntry = LogFrameEntry(pFrame);
    CSpaceRecord* pSpace = pEntry ? pEntry->m_pSpace : nullptr;
    if (pSpace && pSpace == CurrentSpaceRecord()) {
        ShellPort()->HandleChatLine(strText);
    } else {
        // A space that went away since the entry was filled is treated as no space: the line
        // is only shown here.
        if (pSpace && IsValidSpace(pSpace) && !SendToEachVisitor(*pSpace, strText)) return 0;
        view.AddLines(strText, 0, kLogFrameOwnKind, 0);
    }
    strEdit.clear();
    return 1;
}
