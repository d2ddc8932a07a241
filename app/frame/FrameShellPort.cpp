/*
 * Turns the shell's requests into work on the main frame, mostly along two routes. Requests for
 * the frame's message handlers become a CFrameCall with a message number, two integers, a text and
 * an optional record: PostRecord hands the record over and returns at once, while SendLent lends
 * it and waits for the answer. Other members call the frame, its bar or the windows' port
 * directly, and do nothing or give an empty answer when there is no frame. FrameShellInit must
 * register the handlers before messages can reach them, and FrameShellExit takes them away in
 * reverse order.
 */
#include "app/frame/FrameShellPort.h"

#include <array>
#include <atomic>
#include <functional>

#include "app/AppCommands.h"
#include "app/InitInstance.h"
#include "app/chat/ChatSay.h"
#include "app/frame/FrameBar.h"
#include "base/program/AppHooks.h"
#include "platform/threads/Thread.h"
#include "ui/toolkit/controls/ChatEntry.h"
#include "app/chat/UserSelDlg.h"
#include "app/frame/FrameAddress.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameHandlers.h"
#include "app/frame/FrameMessages.h"
#include "app/frame/HistoryEdit.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameHandlers.h"
#include "app/frame/OtherPrograms.h"
#include "app/frame/VisitHandlers.h"
#include "app/StartActions.h"
#include "app/busy/SmallProgress.h"
#include "app/busy/WaitWindows.h"
#include "app/frame/FrameKeys.h"
#include "app/view/ViewPort.h"
#include "actors/world/Actor.h"
#include "base/ports/Ports.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WindowsPort.h"
#include "script/runtime/AtomTable.h"

namespace {

// Queues a message that owns all it carries, so the caller's data may go away as soon as this
// returns. A null pRecord leaves the call without a record, and the handler then has only the two
// numbers and the text. Callers that pass nullptr must name T themselves, often as int, because it
// cannot be deduced from nullptr.
template <class T>
bool PostRecord(CFrameMessages& messages, uint32_t nMessage, int64_t wParam,
                std::unique_ptr<T> pRecord, int64_t lParam = 0, std::string strText = {}) {
    CFrameCall call;
    call.nMessage = nMessage;
    call.wParam = wParam;
    call.lParam = lParam;
    call.strText = std::move(strText);
    if (pRecord) call.record = CFrameRecord::Owned(std::move(pRecord));
    return messages.Post(std::move(call));
}

// Sends a message and waits for its answer. The record is borrowed and not copied, so pArgument
// has to live until Send returns; a local variable of the caller is enough. Nothing may keep the
// pointer after that.
template <class T>
CFrameAnswer SendLent(CFrameMessages& messages, uint32_t nMessage, int64_t wParam,
                      const T* pArgument, int64_t lParam = 0, std::string strText = {}) {
    CFrameCall call;
    call.nMessage = nMessage;
    call.wParam = wParam;
    call.lParam = lParam;
    call.strText = std::move(strText);
    // The handlers of these rows only read the argument.
    if (pArgument) call.record = CFrameRecord::Borrowed(const_cast<T*>(pArgument));
    // Callers get a default answer in place of the exception, so each of them has to give a
    // sensible result when no handler has run.
    try {
        return messages.Send(std::move(call));
    } catch (const platform::CQueueClosed&) {
        // The program is ending: the frame answers nothing more.
        return {};
    }
}

std::atomic<bool> g_bPermanentChatEntry{false};
// Held only while the runner is copied or replaced, not while a dialog runs.
std::mutex g_htmlDialogLock;
HtmlDialogRunner g_fnHtmlDialog;  // guarded by g_htmlDialogLock

}  // namespace

uint32_t CFrameShellPort::FeatureFlags() { return AppFeatureFlags(); }

// The values travel twice: a and b as the integers wParam and lParam, and all three unchanged in
// the record. With a = 5, b = 7.9 and c = 2.5 the integers are 5 and 7, and 2.5 is found only in
// the record. Both a and b must fit a 64-bit integer, since a conversion out of range is
// undefined.
void CFrameShellPort::PostUserMessage(uint32_t nMessage, double a, double b, double c) {
    // A teleport carries a place and no integers: the three values are narrowed to float and
    // wParam and lParam stay 0, so its handler must read the record.
    if (nMessage == uint32_t(EFrameMsg::OwnerTeleport)) {
        PostRecord(
            m_messages, nMessage, 0,
            std::make_unique<COwnerPlaceRecord>(COwnerPlaceRecord{float(a), float(b), float(c)}));
        return;
    }
    // Numbers (addresses, atoms, flags) travel in the doubles exactly.
    PostRecord(m_messages, nMessage, int64_t(a),
               std::make_unique<CUserMessageValues>(CUserMessageValues{a, b, c}), int64_t(b));
}

// The record is posted as the whole variant, not as the alternative inside it, so a handler has to
// expect a PeerRecord and pick the alternative itself.
void CFrameShellPort::PostPeerRecord(uint32_t nMessage, PeerRecord record) {
    // A furniture group's spoken line is the log window's entry, not a row of the frame.
    if (const GroupSayLogRecord* pLine = std::get_if<GroupSayLogRecord>(&record)) {
        // pLine points into the local record, which is still whole here because the move below is
        // reached only by the other alternatives.
        LogViewSendEntry(pLine->strText, pLine->nSpeakerAtom, pLine->nKind, pLine->nColor);
        return;
    }
    PostRecord(m_messages, nMessage, 0, std::make_unique<PeerRecord>(std::move(record)));
}

// Waits for the handler, which is why the caller's thing can be lent without a copy.
void CFrameShellPort::SendRemoteThing(uint32_t nMessage, const RemoteThingRecord& thing) {
    SendLent(m_messages, nMessage, 0, &thing);
}

void CFrameShellPort::ShowPeerNotice(const std::string& strText, int32_t nFlag) {
    SendLent<int>(m_messages, uint32_t(EFrameMsg::SystemText), nFlag, nullptr, 0, strText);
}

void CFrameShellPort::VisSockNotice(uint32_t nMessage, int64_t nSocket) {
    PostRecord<int>(m_messages, nMessage, nSocket, nullptr);
}

// The file name's ownership passes to the message. A null pFile is allowed and posts the kind
// alone, so the handler must cope with a call that has no record.
void CFrameShellPort::PostEditor(int32_t nKind, std::unique_ptr<std::string> pFile) {
    PostRecord(m_messages, uint32_t(EFrameMsg::OpenEditor), nKind, std::move(pFile));
}

uint32_t CFrameShellPort::MenuState() {
    return uint32_t(SendLent<int>(m_messages, uint32_t(EFrameMsg::FrameValue), 0, nullptr).nResult);
}

void CFrameShellPort::VisitFeedback(const CVisitFeedback& feedback) {
    SendLent(m_messages, uint32_t(EFrameMsg::VisitFeedback), 0, &feedback);
}

// The entry is copied, so the caller keeps its own and may drop it after the call. With a null
// pEntry the record's entry keeps its default values.
void CFrameShellPort::EnterLinkedSpace(const platform::GUID& guid,
                                       const CSpaceEntryRecord* pEntry) {
    auto pRecord = std::make_unique<CLinkedSpaceRecord>();
    pRecord->guid = guid;
    if (pEntry) pRecord->entry = *pEntry;
    PostRecord(m_messages, uint32_t(EFrameMsg::EnterSpaceGUID), 0, std::move(pRecord));
}

// The request is copied into the message; wParam is fixed at 1 and nValue travels as lParam.
void CFrameShellPort::EnterHostSpace(const CSpaceRequest& request, int32_t nValue) {
    PostRecord(m_messages, uint32_t(EFrameMsg::EnterRemoteGUID), 1,
               std::make_unique<CSpaceRequest>(request), nValue);
}

// The atom is turned into its text here, before the message is queued, so the handler gets the
// path itself and needs no atom.
void CFrameShellPort::EnterSpaceAt(uint32_t nPathAtom, const CSpaceEntryRecord& entry) {
    PostRecord(m_messages, uint32_t(EFrameMsg::EnterSpacePath), 0,
               std::make_unique<CSpaceEntryRecord>(entry), 0, Symbols.Text(nPathAtom));
}

// The peer's address goes out as lParam and the name comes back as the answer's text. The result
// number decides, not the text: 0 means no name, while a nonzero result with an empty text would
// return an empty string.
std::optional<std::string> CFrameShellPort::XferPeerNickName(uint32_t dwPeer) {
    CFrameAnswer answer =
        SendLent<int>(m_messages, uint32_t(EFrameMsg::NameOfAddress), 0, nullptr, dwPeer);
    if (answer.nResult == 0) return std::nullopt;
    return std::move(answer.strText);
}

void CFrameShellPort::PostThingVisuals(int32_t nThingId, std::vector<uint8_t> data) {
    PostRecord(m_messages, uint32_t(EFrameMsg::RemoteThingPicture), 0,
               std::make_unique<std::vector<uint8_t>>(std::move(data)), nThingId);
}

// The record shares ownership of the socket object, which therefore stays alive until the queued
// message is done with, even if the caller lets go of it first.
void CFrameShellPort::PostInVisitXfer(std::shared_ptr<CVisSockBase> pSock,
                                      const CInVisitXferPost& post) {
    PostRecord(m_messages, post.nMessage, 0,
               std::make_unique<CInVisitXferRecord>(CInVisitXferRecord{std::move(pSock), post}));
}

void CFrameShellPort::MessageBeep(uint32_t) {
    // The porter's thread does not wait for the sound.
    m_messages.Queue().Post([] { ToolkitPort()->Beep(); }, 0);
}

void CFrameShellPort::PostVisitorArrival(CVisitorArrival arrival) {
    PostRecord(m_messages, uint32_t(EFrameMsg::VisArrived), 0,
               std::make_unique<CVisitorArrival>(std::move(arrival)));
}

void CFrameShellPort::VisitorEntryStarts() {
    SendLent<int>(m_messages, uint32_t(EFrameMsg::EntryBeep), 0, nullptr);
}

// Waits for the owner's decision and maps it to the entry answer. Result 1 gives code 1 and drops
// any text; kAdmitRefusedWithText gives code 2 with the text. Any other result gives the default
// answer.
CEntryAnswer CFrameShellPort::AskOwnerEntry(const std::string& strNickName,
                                            const platform::GUID& guid) {
    const CAdmissionQuestion question{strNickName, guid};
    CFrameAnswer answer =
        SendLent(m_messages, uint32_t(EFrameMsg::AdmissionQuestion), 0, &question);
    if (answer.nResult == 1) return {1, {}};
    if (answer.nResult == kAdmitRefusedWithText) return {2, std::move(answer.strText)};
    return {};
}

// The message holds the bare pointer and does not keep the space alive. As the handler runs later,
// the space must not be deleted between this call and the handling.
void CFrameShellPort::PostCloseSpace(CSpaceRecord* pSpace) {
    PostRecord(m_messages, uint32_t(EFrameMsg::CloseSpace), 0,
               std::make_unique<CCloseSpaceRecord>(CCloseSpaceRecord{pSpace, false}));
}

// The puppet's address is read now and put in the record, so no actor pointer waits in the queue
// and the actor may vanish before the message is handled. A null puppet posts nothing.
void CFrameShellPort::PostInteractionRequest(uint32_t nInteraction, CActor* pPuppet) {
    if (!pPuppet) return;
    PostRecord(m_messages, uint32_t(EFrameMsg::InteractRequest), nInteraction,
               std::make_unique<CInteractionRequest>(
                   CInteractionRequest{nInteraction, pPuppet->m_dwIPAddr}));
}

void CFrameShellPort::PostCoopInvitation(CCoopInvitation invitation) {
    PostRecord(m_messages, uint32_t(EFrameMsg::CoopNotice), 0,
               std::make_unique<CCoopInvitation>(std::move(invitation)));
}

// Both atoms travel as numbers, the template in wParam and the outfit in lParam, without a record.
void CFrameShellPort::MissingActor(uint32_t nTemplateAtom, uint32_t nOutfitAtom) {
    SendLent<int>(m_messages, uint32_t(EFrameMsg::MissingActor), nTemplateAtom, nullptr,
                  nOutfitAtom);
}

// Asks the frame for the user's rights and returns the folder if the wanted one is among them. The
// answer's number is a set of bits, and only the bit for the asked direction counts: with bWrite
// true, an answer holding just kXferReadRight is a refusal.
std::optional<std::string> CFrameShellPort::XferMayAccess(bool bWrite, const std::string& strUser,
                                                          uint32_t dwPeer) {
    // Not const, because the handler's folder is read back from this same object after the send.
    CXferAccessQuestion question{strUser, dwPeer, {}};
    const EFrameMsg nRow = bWrite ? EFrameMsg::VisWrite : EFrameMsg::VisRead;
    const int64_t nRights = SendLent(m_messages, uint32_t(nRow), 0, &question).nResult;
    const uint32_t nRight = bWrite ? kXferWriteRight : kXferReadRight;
    if (!(uint32_t(nRights) & nRight)) return std::nullopt;
    return question.strFolder;
}

// The record can stay on the stack because the send returns only when the handler is done with it.
void CFrameShellPort::XferFileReceived(const std::string& strUser, uint32_t dwPeer,
                                       const std::string& strPath, const std::string& strAlias) {
    const CXferReceivedRecord received{strUser, dwPeer, strPath, strAlias};
    SendLent(m_messages, uint32_t(EFrameMsg::VWOk), 0, &received);
}

void CFrameShellPort::ShowXferText(const std::string& strText) {
    SendLent<int>(m_messages, uint32_t(EFrameMsg::StatusText), 0, nullptr, 0, strText);
}

void CFrameShellPort::PostOwnerReceived(uint32_t dwPeer, const std::string& strPath) {
    PostRecord(m_messages, uint32_t(EFrameMsg::FileReceived), 0,
               std::make_unique<COwnerReceivedRecord>(COwnerReceivedRecord{dwPeer, strPath}));
}

// The answer comes back through the lent question, not through the result number. pSpace starts as
// null, so a handler that finds nothing, or a closed queue, gives null.
CSpaceRecord* CFrameShellPort::VisitorSpaceByName(const std::string& strName) {
    CVisitorSpaceQuestion question{strName, nullptr};
    SendLent(m_messages, uint32_t(EFrameMsg::OSFN), 0, &question);
    return question.pSpace;
}

// The code of the voice client's state notices.
constexpr int64_t kVoiceStateString = 1194;

// Uses the same message as ShowXferText but with 1194 in wParam where that one has 0, which lets
// the handler tell the two sources apart. It is posted, so the caller does not wait for the
// display.
void CFrameShellPort::VoiceStateText(const std::string& strText) {
    PostRecord<int>(m_messages, uint32_t(EFrameMsg::StatusText), kVoiceStateString, nullptr, 0,
                    strText);
}

void CFrameShellPort::ShowVoiceButton(bool bShow) {
    m_messages.Queue().Post([bShow] {
        // The bar is looked up when the task runs and not when it is queued, because it may have
        // come or gone in between.
        if (CFrameBarModel* pBar = CurrentFrameBar()) pBar->ShowVoiceButton(bShow);
    });
}

void CFrameShellPort::RedrawVoiceButton() {
    m_messages.Queue().Post([] {
        if (CFrameBarModel* pBar = CurrentFrameBar()) pBar->RedrawVoiceButton();
    });
}

namespace {

// Gives the window's edges in the order left, top, right, bottom, not as a width and height.
// SetMainRect takes them in the same order.
std::optional<std::array<int32_t, 4>> FrameRect() {
    CMainFrame* pFrame = CMainFrame::Get();
    if (!pFrame) return std::nullopt;
    const CRectL rc = pFrame->Window().WindowRect();
    return std::array<int32_t, 4>{rc.nLeft, rc.nTop, rc.nRight, rc.nBottom};
}

}  // namespace

bool CFrameShellPort::RoomMode() { return MainViewMode() == kViewModeRoom; }

void CFrameShellPort::SetRoomMode() { SetViewMode(kViewModeRoom); }

int32_t CFrameShellPort::ViewMode() { return MainViewMode(); }

// With a frame the change goes through it, so that the frame takes part in the switch. Without one
// the mode is set directly, and ViewMode works in either case.
void CFrameShellPort::SetViewMode(int32_t nMode) {
    if (CMainFrame* pFrame = CMainFrame::Get())
        pFrame->SetViewMode(nMode);
    else
        SetMainViewMode(nMode);
}

void CFrameShellPort::EnableMainFrame(bool bOn) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().EnableInput(bOn);
}

bool CFrameShellPort::RaiseMainFrame() {
    CMainFrame* pFrame = CMainFrame::Get();
    return pFrame && pFrame->Window().RaiseFrame();
}

bool CFrameShellPort::MainMenuShown() {
    CMainFrame* pFrame = CMainFrame::Get();
    return pFrame && pFrame->Window().MenuShown();
}

void CFrameShellPort::ShowMainMenu(bool bOn) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().ShowMenu(bOn);
}

// The result tells whether there was a frame to move, not whether the window took the exact
// rectangle.
bool CFrameShellPort::SetMainRect(int32_t l, int32_t t, int32_t r, int32_t b) {
    CMainFrame* pFrame = CMainFrame::Get();
    if (!pFrame) return false;
    pFrame->Window().MoveWindow({l, t, r, b});
    return true;
}

std::optional<std::array<int32_t, 4>> CFrameShellPort::MainFrameRect() { return FrameRect(); }

std::optional<std::array<int32_t, 4>> CFrameShellPort::MainRect() { return FrameRect(); }

void CFrameShellPort::MaximizeMainFrame() {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().MaximizeFrame();
}

void CFrameShellPort::MinimizeMainFrame() {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().MinimizeFrame();
}

bool CFrameShellPort::ChatPaneShown() {
    CMainFrame* pFrame = CMainFrame::Get();
    return pFrame && pFrame->ChatPaneShown();
}

void CFrameShellPort::ShowChatPane(bool bShow) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->ShowChatPane(bShow, false);
}

// The chat entry line shows with its pane: opening it shows the pane first.
void CFrameShellPort::StartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit) {
    // A pane that is already open is left alone, so starting an entry does not show it a second
    // time.
    if (!ChatPaneShown()) ShowChatPane(true);
    WindowsPort()->TextEntryStart(strText, nCaret, nLimit);
}

bool CFrameShellPort::LoadMainPlacement(const std::string& strName) {
    CMainFrame* pFrame = CMainFrame::Get();
    return pFrame && pFrame->Window().LoadPlacement(strName);
}

void CFrameShellPort::FocusView() {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().FocusView();
}

bool CFrameShellPort::ProgramExiting() { return MainFrameExiting(); }

// The leading :: picks the free function. Without it the name would mean this member, which would
// call itself without end; the same holds for the other members here that pass their arguments on
// to a function of their own name.
int32_t CFrameShellPort::UpdateLevel() { return ::UpdateLevel(); }

// Without a frame window the base class does the pumping, so messages are still served before the
// frame exists and after it is gone.
void CFrameShellPort::PumpMessages() {
    CMainFrame* pFrame = CMainFrame::Get();
    if (!pFrame) return CNullShellPort::PumpMessages();
    pFrame->Window().PumpMessages();
}

bool CFrameShellPort::BeginBusy(const std::string& strText) {
    return BeginBusyText(strText, 0) != 0;
}

void CFrameShellPort::EndBusy() { ::EndBusy(nullptr); }

void CFrameShellPort::SetBusyText(const std::string& strText) { ::SetBusyText(strText); }

bool CFrameShellPort::ShowEntryWait(const std::string& strName) {
    return ::ShowEntryWait(strName) != 0;
}

void CFrameShellPort::HideEntryWait() { ::HideEntryWait(); }

// The local shared pointer keeps the wait windows alive during the call, even if their owner
// releases them meanwhile. No wait windows at all counts as no entry wait.
bool CFrameShellPort::EntryWaitExists() {
    std::shared_ptr<CWaitWindows> pWindows = WaitWindows();
    return pWindows && pWindows->EntryWaitExists();
}

bool CFrameShellPort::EntryWaitCancelled() {
    std::shared_ptr<CWaitWindows> pWindows = WaitWindows();
    return pWindows && pWindows->EntryCancelled();
}

bool CFrameShellPort::OpenProgressDlg(const std::string& strCaption) {
    return OpenSmallProgressDlg(strCaption);
}

bool CFrameShellPort::SetProgressDlgPos(int32_t nPos) { return SetSmallProgressPos(nPos); }

void CFrameShellPort::ProgressDlgClose() { CloseSmallProgressDlg(); }

EPendingKey CFrameShellPort::TakePendingEsc() { return TakePendingFrameEsc(); }

std::optional<uint32_t> CFrameShellPort::TakeKeyMessage() { return TakeFrameKey(); }

// The stored window number is given out only while a frame exists; otherwise the answer is 0 for
// no owner.
uint32_t CFrameShellPort::OwnerWindow() { return CMainFrame::Get() ? MainFrameWindow.load() : 0; }

// Shows the box on the main thread and gives the button's number back to the calling thread. The
// answer stays 0 if the queue has closed, so callers must not read 0 as a choice of the user.
int CFrameShellPort::MessageBox(const std::string& strText, const char* pszCaption,
                                uint32_t nType, uint32_t) {
    // The system's own caption for a box that names none.
    const std::string strCaption = pszCaption ? pszCaption : "Error";
    if (platform::IsMainThread()) return ToolkitPort()->MessageBox(strText, strCaption, nType);
    int nAnswer = 0;
    try {
        // The lambda may capture by reference because Send waits: the strings and nAnswer are
        // locals that outlive the box.
        m_messages.Queue().Send(
            [&] { nAnswer = ToolkitPort()->MessageBox(strText, strCaption, nType); });
    } catch (const platform::CQueueClosed&) {
        // The program is ending: no box any more.
    }
    return nAnswer;
}

void CFrameShellPort::FreePaneBackground() {
    // The panes paint their background anew from the style.
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().RedrawFrameBar();
}

void CFrameShellPort::BeforeStyleLoad() {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->ShowBusyAnimation(false);
}

void CFrameShellPort::AfterStyleLoad() {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().RestyleWindows();
}

void CFrameShellPort::ShowRightPane(int32_t nPane) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->ShowRightPane(nPane);
}

void CFrameShellPort::EnableRoomMenus(bool bEnable) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->EnableRoomMenus(bEnable);
}

// The order counts: the room view is hidden first, and the focus is set once that is done.
void CFrameShellPort::HideView() {
    CMainFrame* pFrame = CMainFrame::Get();
    if (!pFrame) return;
    pFrame->Window().HideRoomView();
    pFrame->Window().FocusView();
}

void CFrameShellPort::RedrawProgressBar() {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().RedrawFrameBar();
}

void CFrameShellPort::ShowProgressIndicator(bool bOn) {
    if (CFrameBarModel* pBar = CurrentFrameBar()) pBar->ShowProgress(bOn);
}

void CFrameShellPort::SetStatusText(const std::string& strText) {
    // The text is captured by value, since off the main thread the task runs after this function
    // has returned and the caller's string may be gone by then.
    auto fnShow = [strText] {
        if (CFrameBarModel* pBar = CurrentFrameBar()) pBar->SetStatusText(strText);
    };
    if (platform::IsMainThread())
        fnShow();
    else
        m_messages.Queue().Post(std::move(fnShow));
}

bool CFrameShellPort::PermanentChatEntry() { return g_bPermanentChatEntry.load(); }

// Switching on also opens the entry line at once. Switching off only clears the flag and does not
// close an entry that is open.
void CFrameShellPort::SetPermanentChatEntry(bool bOn) {
    g_bPermanentChatEntry = bOn;
    if (bOn) BeginChatEntry(0);
}

bool CFrameShellPort::ChatSay(uint32_t nWindow, const std::string& strText, bool bFlag) {
    // Only the main frame's own window may speak here. Zero is refused separately, so that it
    // cannot match a window number that has not been set.
    if (nWindow == 0 || !CMainFrame::Get() || nWindow != MainFrameWindow.load()) return false;
    CFrameCall call;
    call.nMessage = uint32_t(EFrameMsg::StoreOwnerSoul);
    call.wParam = bFlag ? 1 : 0;
    call.strText = strText;
    // The call goes to Dispatch and not to Post, because its result is needed at once as the
    // return value.
    return m_messages.Dispatch(call).nResult != 0;
}

bool CFrameShellPort::PumpOneMessage(bool bPaintOnly) {
    // A waiting Esc press ends the wait; it is taken out of the frame's keys.
    if (TakePendingFrameEsc() == EPendingKey::Esc) return false;
    return CNullShellPort::PumpOneMessage(bPaintOnly);
}

// False covers both a missing frame and a command that the frame did not handle.
bool CFrameShellPort::ExecCommand(uint32_t nCmd) {
    CMainFrame* pFrame = CMainFrame::Get();
    return pFrame && pFrame->OnCommand(nCmd);
}

void CFrameShellPort::RegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) {
    ::RegisterPlace(nPlaceAtom, strRoom);
}

void CFrameShellPort::UpdateCommand(uint32_t nCmd, CCmdUIProbe& probe) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->OnUpdateCommand(nCmd, probe);
}

void CFrameShellPort::PostCommand(uint32_t nCmd) { CMainFrame::PostCommand(nCmd); }

void CFrameShellPort::MainFrameNavigate(const std::string& strUrl, bool bBrowserMode) {
    if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Navigate(strUrl, bBrowserMode);
}

// VisitNoticesSuppressed gives the same answer, so notices of visits are held back exactly while
// the program works offline.
bool CFrameShellPort::WorksOffline() { return ::WorksOffline(); }

bool CFrameShellPort::VisitNoticesSuppressed() { return ::WorksOffline(); }

namespace {

// The frame's address handling on the main thread; false without a frame.
bool GoToAddressOnMain(CFrameMessages& messages, const std::string& strText, bool bTyped) {
    // Capturing strText by reference is enough, as both ways of running this finish before the
    // function returns.
    auto fnGo = [&strText, bTyped] {
        CMainFrame* pFrame = CMainFrame::Get();
        if (!pFrame) return false;
        // Typed into the address box, the text also heads its list.
        if (IAddressBox* pBox = pFrame->AddressBox(); pBox && bTyped) pBox->InsertFirst(strText);
        return pFrame->GoToAddress(strText);
    };
    if (platform::IsMainThread()) return fnGo();
    // Stays false if the queue closes before the work is done, which the caller sees as an address
    // that was not opened.
    bool bDone = false;
    try {
        messages.Queue().Send([&] { bDone = fnGo(); });
    } catch (const platform::CQueueClosed&) {
        // The program is ending: no frame to go anywhere.
    }
    return bDone;
}

}  // namespace

// Differs from OpenURL in two ways: the text is put at the head of the address box's list, and the
// caller learns whether the frame accepted it.
bool CFrameShellPort::TypeAddress(const std::string& strText) {
    return GoToAddressOnMain(m_messages, strText, true);
}

void CFrameShellPort::OpenURL(const std::string& strUrl) {
    GoToAddressOnMain(m_messages, strUrl, false);
}

bool CFrameShellPort::StartEmailClient(const std::string&) {
    return SendLent<int>(m_messages, uint32_t(EFrameMsg::StartMailClient), 0, nullptr).nResult != 0;
}

void CFrameShellPort::TextHistories(bool bSave) { ::TextHistories(bSave); }

bool CFrameShellPort::SpriteManagerDlg() {
    // A script thread waits while the main thread runs the dialog.
    if (platform::IsMainThread()) return WindowsPort()->SpriteManagerDlg();
    bool bOk = false;
    try {
        m_messages.Queue().Send([&] { bOk = WindowsPort()->SpriteManagerDlg(); });
    } catch (const platform::CQueueClosed&) {
        // The program is ending: no dialog any more.
    }
    return bOk;
}

std::shared_ptr<ILogFrame> CFrameShellPort::OpenLogFrame(const std::string& strTitle,
                                                         const std::string& strPlacementKey) {
    return WindowsPort()->OpenLogFrame(strTitle, strPlacementKey);
}

void CFrameShellPort::HandleChatLine(const std::string& strText) {
    // The line is broken in place; the caller's text stays as it gave it.
    std::string strLine = strText;
    ChatSayText(strLine);
}

std::optional<std::string> CFrameShellPort::UserChoiceDlg(const std::vector<std::string>& names) {
    return RunUserChoiceDlg(names);
}

std::optional<size_t> CFrameShellPort::AddressChoiceDlg(const std::vector<uint32_t>& addresses) {
    return WindowsPort()->AddressChoiceDlg(addresses);
}

std::optional<CActorExportChoice> CFrameShellPort::ActorExportDlg() {
    return WindowsPort()->ActorExportDlg();
}

std::shared_ptr<IXferProgressWindow> CFrameShellPort::OpenXferProgress(
    int32_t nKind, XferJob* pJob, void* pOwnerWindow, std::function<void()> fnClosed) {
    return WindowsPort()->OpenXferProgress(nKind, pJob, pOwnerWindow, std::move(fnClosed));
}

// The two command numbers fill wParam and lParam; there is no record and no answer.
void CFrameShellPort::PostDBCommand(int32_t nCmd, int32_t nSubCmd) {
    PostRecord<int>(m_messages, uint32_t(EFrameMsg::Nothing4D5), nCmd, nullptr, nSubCmd);
}

// Runs the registered dialog on the main thread and waits until it closes. Without a runner it
// returns before anything is sent, and the runner's result is dropped.
void CFrameShellPort::ShowHTMLDialog(const std::string& strUrl, bool bOwned) {
    HtmlDialogRunner fnRun;
    {
        // The runner is copied under the lock and called after its release. Calling it with the
        // lock held would block SetHtmlDialogRunner for as long as the dialog is open.
        std::lock_guard guard(g_htmlDialogLock);
        fnRun = g_fnHtmlDialog;
    }
    if (!fnRun) return;
    try {
        m_messages.Queue().Send([&] { fnRun(strUrl, bOwned); });
    } catch (const platform::CQueueClosed&) {
        // The program is ending: no dialog any more.
    }
}

// Runs the dialog on the calling thread, unlike ShowHTMLDialog, which goes through the queue.
// False means either that no runner is set or that the runner itself said no.
bool RunHtmlDialog(const std::string& strUrl, bool bOwned) {
    HtmlDialogRunner fnRun;
    {
        std::lock_guard guard(g_htmlDialogLock);
        fnRun = g_fnHtmlDialog;
    }
    return fnRun && fnRun(strUrl, bOwned);
}

// An empty runner switches the dialogs off. A dialog that is already running works on its own copy
// and is not affected by the change.
void SetHtmlDialogRunner(HtmlDialogRunner fnRun) {
    std::lock_guard guard(g_htmlDialogLock);
    g_fnHtmlDialog = std::move(fnRun);
}

// Registers the handler groups and then starts the view; the result is 1 in every case. A new
// group added here needs its counterpart in FrameShellExit, at the mirrored place.
int FrameShellInit() {
    ChatSayInit();
    RegisterFrameHandlers(FrameMessages());
    RegisterMainFrameHandlers(FrameMessages());
    RegisterVisitHandlers(FrameMessages());
    RegisterOtherProgramHandlers(FrameMessages());
    RegisterAddressHandlers(FrameMessages());
    RegisterRoomCommandHandlers(FrameMessages());
    // One port answers for the frame and the view: the view's members extend the frame's.
    ViewInit();
    return 1;
}

// Undoes FrameShellInit from the end: the view goes first, while the frame's handlers are still
// registered, and the groups follow in reverse order.
void FrameShellExit() {
    ViewExit();
    UnregisterRoomCommandHandlers(FrameMessages());
    UnregisterAddressHandlers(FrameMessages());
    UnregisterOtherProgramHandlers(FrameMessages());
    UnregisterVisitHandlers(FrameMessages());
    UnregisterMainFrameHandlers(FrameMessages());
    UnregisterFrameHandlers(FrameMessages());
}

// ---- the tool windows of the user-interface functions ----

namespace {

// The table is a local static, made on first use, so SetToolWndCalls works even if it is called
// while other files' globals are still being set up.
std::array<CToolWndCalls, 2>& ToolWndCalls() {
    static std::array<CToolWndCalls, 2> calls;
    return calls;
}

// Maps a window to its place in the table, 0 for XferMon and 1 for House. Painter has none,
// because the members below send it to the windows' port. The last return catches values outside
// the enumeration.
CToolWndCalls* CallsOf(EUIToolWnd wnd) {
    switch (wnd) {
        case EUIToolWnd::XferMon: return &ToolWndCalls()[0];
        case EUIToolWnd::House: return &ToolWndCalls()[1];
        case EUIToolWnd::Painter: return nullptr;
    }
    return nullptr;
}

}  // namespace

// Replaces the whole set of calls for the window. For Painter there is no place to store them, so
// they are dropped.
void SetToolWndCalls(EUIToolWnd wnd, CToolWndCalls calls) {
    if (CToolWndCalls* p = CallsOf(wnd)) *p = std::move(calls);
}

// A window whose calls have not been set counts as closed, so this may be asked before the
// window's own code has registered.
bool CFrameShellPort::ToolWndIsOpen(EUIToolWnd wnd) {
    if (wnd == EUIToolWnd::Painter) return WindowsPort()->PainterIsOpen();
    const CToolWndCalls* p = CallsOf(wnd);
    return p && p->m_fnIsOpen && p->m_fnIsOpen();
}

// Without a registered call the request is silently ignored, and the caller can learn the outcome
// only through ToolWndIsOpen.
void CFrameShellPort::ToolWndOpenClose(EUIToolWnd wnd, bool bOpen) {
    if (wnd == EUIToolWnd::Painter) return WindowsPort()->PainterOpenClose(bOpen);
    const CToolWndCalls* p = CallsOf(wnd);
    if (p && p->m_fnOpenClose) p->m_fnOpenClose(bOpen);
}

void CFrameShellPort::ToolWndActivate(EUIToolWnd wnd) {
    if (wnd == EUIToolWnd::Painter) return WindowsPort()->PainterActivate();
    const CToolWndCalls* p = CallsOf(wnd);
    if (p && p->m_fnActivate) p->m_fnActivate();
}
