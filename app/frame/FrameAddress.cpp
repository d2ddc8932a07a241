/*
 * Turns an address into a page for the main frame: the address itself, or a visit search built
 * from the server, the user and the language. GoToAddress notes the text, sorts it by kind and
 * navigates. A search can also set the last visited user, which the visit feedback handler falls
 * back on when its record names nobody. The two URL builders share the form encoding and the
 * optional local address.
 */
#include "app/frame/FrameAddress.h"

#include <mutex>
#include <vector>

#include "actors/world/ActionLists.h"
#include "actors/world/CommunityLogIn.h"
#include "app/frame/FrameMessages.h"
#include "app/frame/MainFrame.h"
#include "app/frame/VisitHandlers.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextEncode.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "scene/SceneEnter.h"
#include "spaces/User.h"

namespace {

std::mutex g_lock;
std::string g_strLastAddress;  // guarded by g_lock

std::string FormEncoded(const std::string& strText) {
    // The extra byte keeps the buffer from being empty for an empty text. The returned length
    // bounds the result, not a terminator.
    std::vector<char> buf(EncodedLength(ETextNotation::Url, strText) + 1);
    const size_t nLength = URLEncodeBuf(buf.data(), buf.size(), strText.data(), strText.size());
    return std::string(buf.data(), nLength);
}

std::string ServerURL() {
    char szServer[1024] = {};
    GetServerURL(szServer, sizeof szServer);
    return szServer;
}

// "&in=" and the local address, when the probe runs and found it.
std::string LocalAddressPart() {
    std::string strLocal;
    if (!GetLocalAddrText(strLocal) || strLocal.empty()) return {};
    return "&in=" + strLocal;
}

int64_t OnVisitFeedback(CFrameCall& call) {
    // Sent, the record stays the sender's; posted, it goes with the message when asked.
    std::unique_ptr<CVisitFeedback> pOwned;
    if (call.wParam != 0) pOwned = call.record.Take<CVisitFeedback>();
    // A taken record lives in pOwned until the handler returns; otherwise the pointer looks into
    // the sender's record and must not be kept.
    const CVisitFeedback* pFeedback = pOwned ? pOwned.get() : call.record.Get<CVisitFeedback>();
    if (!pFeedback) return call.lParam;
    const std::string strUser =
        pFeedback->m_strUserName.empty() ? LastVisitedUser() : pFeedback->m_strUserName;
    const std::string strUrl =
        VisitFeedbackURL(strUser, pFeedback->m_guid, SceneLocation().strSpaceName);
    if (CMainFrame* pFrame = CMainFrame::Get())
        pFrame->Navigate(strUrl, true);
    else
        ShellPort()->MainFrameNavigate(strUrl, true);
    return call.lParam;
}

}  // namespace

EAddressKind AddressKind(const std::string& strAddress) {
    if (StrStartsWithNoCase(strAddress, "HTTP://")) return EAddressKind::Navigate;
    if (StrStartsWithNoCase(strAddress, "ROOM://")) return EAddressKind::VisitSearch;
    return strAddress.find_first_of("./\\") == std::string::npos ? EAddressKind::VisitSearch
                                                                  : EAddressKind::Navigate;
}

bool RemembersSearchedUser(const std::string& strAddress) {
    // The empty test comes first to guard the index; an empty address does count as one to
    // remember.
    return strAddress.empty() || std::string("?-=").find(strAddress[0]) == std::string::npos;
}

std::string VisitSearchURL(const std::string& strVisitPath, const std::string& strAddress) {
    const CActiveUser user = ActiveUser();
    // The path must already contain its "?", as the default does, since the first field is joined
    // with "&".
    return ServerURL() + strVisitPath + "&un=" + FormEncoded(user.m_strName) +
           "&ud=" + FormEncoded(strAddress) + "&ln=" + user.m_strLanguage + LocalAddressPart();
}

std::string VisitFeedbackURL(const std::string& strUser, const platform::GUID& space,
                             const std::string& strRoom) {
    std::string strUrl = ServerURL() +
                         RegGetString("Communication", "ASVFB", kDefaultVisitFeedbackPath) +
                         "&un=" + FormEncoded(ActiveUser().m_strName) + "&ud=" +
                         FormEncoded(strUser) + "&si=" + platform::GuidToText(space);
    if (!strRoom.empty()) strUrl += "&rn=" + FormEncoded(strRoom);
    return strUrl + LocalAddressPart() + MakeCacheBuster();
}

std::string LastAddress() {
    std::lock_guard guard(g_lock);
    return g_strLastAddress;
}

bool CMainFrame::GoToAddress(const std::string& address) {
    {
        // Held just for the copy. Were it still held during Navigate, a call of LastAddress from
        // there on the same thread would lock the mutex twice.
        std::lock_guard guard(g_lock);
        g_strLastAddress = address;
    }
    if (AddressKind(address) == EAddressKind::Navigate) {
        // A path of this machine (the address dialog's browse gives one) opens as its file.
        const bool bPath = !address.empty() && address[0] == '/';
        // "/home/ann/a.htm" gets here because its "/" makes it a Navigate address. It is turned
        // into UTF-8 before the file URL is made from it.
        Navigate(bPath ? platform::FileUrlOf(platform::AnsiToUtf8(address)) : address, true);
        return true;
    }
    if (RemembersSearchedUser(address)) SetLastVisitedUser(address);
    Navigate(VisitSearchURL(m_strVisitPath, address), true);
    return true;
}

void RegisterAddressHandlers(CFrameMessages& messages) {
    messages.Register(EFrameMsg::VisitFeedback, OnVisitFeedback);
}

void UnregisterAddressHandlers(CFrameMessages& messages) {
    messages.Register(EFrameMsg::VisitFeedback, nullptr);
}
