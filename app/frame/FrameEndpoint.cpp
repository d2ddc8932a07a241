/*
 * Lets other programs of the user reach the frame's message table through a listening endpoint.
 * The constructor starts the listener and, if it is listening, registers the two probe rows; the
 * destructor empties them under the same condition. A request passes through ServeEndpointRequest,
 * which finds the row, turns away those not marked as served, and sends the rest into
 * CFrameMessages with a time limit.
 */
#include "app/frame/FrameEndpoint.h"

#include <utility>

#include "app/frame/MainFrame.h"
#include "base/errors/LogFile.h"
#include "platform/desktop/ClientProbe.h"

namespace {

bool IsIdentifyingValue(int64_t wParam) {
    return wParam == int64_t(platform::kProbeIdentifyingValue);
}

}  // namespace

void RegisterProbeHandlers(CFrameMessages& messages, std::string strIdentity) {
    // The handler owns its copy of the identity but keeps a reference to the table, used for the
    // address in the log line.
    messages.Register(
        EFrameMsg::ReqMainHwnd,
        [&messages, strIdentity = std::move(strIdentity)](CFrameCall& call) -> int64_t {
            std::shared_ptr<CLogFile> pNetLog = NetLogFile();
            if (pNetLog)
                pNetLog->WriteF(":::: OnReqMainHwnd: %x %x\n", unsigned(call.wParam),
                                unsigned(call.lParam));
            if (!IsIdentifyingValue(call.wParam)) return 0;
            if (call.lParam != 0) {
                if (pNetLog)
                    pNetLog->WriteF(":::: OnReqMainHwnd 2: %p %d\n",
                                    static_cast<const void*>(&messages), int(call.lParam));
                return 0;
            }
            // The result 1 tells the asker that the answer text is filled; the identity itself
            // travels there, not in the number.
            call.strAnswerText = strIdentity;
            return 1;
        });
    messages.Register(EFrameMsg::InstanceProbe, [](CFrameCall& call) -> int64_t {
        if (!IsIdentifyingValue(call.wParam)) return 0;
        // A second start that found this client hands its start over: the frame comes to the
        // front. The request comes only through this endpoint, from a peer of the same user.
        if (call.strText == platform::kProbeRaiseText)
            if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().RaiseFrame();
        // The reply is the same whether or not the frame was raised, so a plain probe and a raise
        // request both learn that the client is here.
        return int64_t(platform::kProbeReplyValue);
    });
}

platform::EndpointAnswer ServeEndpointRequest(CFrameMessages& messages,
                                              const platform::ProcessMessage& msg,
                                              std::chrono::milliseconds limit) {
    const CFrameMessageRow* pRow = FrameMessageRow(msg.nMessage);
    // Rows that pass addresses exist only inside the program: from outside they are refused.
    if (!pRow || pRow->outside != EFrameOutside::Served) return {};
    CFrameCall call;
    call.nMessage = msg.nMessage;
    call.wParam = msg.nParam;
    call.strText = msg.strText;
    std::optional<CFrameAnswer> answer = messages.SendWithin(std::move(call), limit);
    if (!answer) return {};
    return {answer->nResult, std::move(answer->strText)};
}

// The request callback holds the message table by reference, so the table must outlive this
// object.
CFrameEndpoint::CFrameEndpoint(CFrameMessages& messages, const std::filesystem::path& folder,
                               const std::string& strName, std::chrono::milliseconds limit)
    : m_messages(messages),
      m_endpoint(
          folder, strName,
          [&messages, limit](const platform::ProcessMessage& msg) {
              return ServeEndpointRequest(messages, msg, limit);
          },
          [](const std::string& strLine) { DebugLogText(strLine.c_str()); }, limit) {
    if (m_endpoint.State() == platform::CMessageEndpoint::EState::eListening)
        RegisterProbeHandlers(m_messages, m_endpoint.Path().string());
}

// The rows are emptied in the body, before m_endpoint is destroyed. An instance that is not
// listening leaves them alone, since they may belong to another one.
CFrameEndpoint::~CFrameEndpoint() {
    if (m_endpoint.State() != platform::CMessageEndpoint::EState::eListening) return;
    m_messages.Register(EFrameMsg::ReqMainHwnd, {});
    m_messages.Register(EFrameMsg::InstanceProbe, {});
}
