/*
 * Runs the small modal dialogs against an IDialogView, without touching a real window. The pattern
 * is shared: the caller sets the public fields, OnInitDialog copies them to the controls, and OnOK
 * reads the controls back before it ends the dialog with kDlgOK, after which the caller reads the
 * fields. The warning and the file offer also act by themselves on OK, opening the link or sending
 * the offer. The free functions beside them hold the rules for list lines, links and file names.
 */
#include "ui/windows/dialogs/SmallDialogs.h"

#include <filesystem>

#include "actors/world/Actor.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/PeerPort.h"
#include "base/ports/SpacesPort.h"
#include "base/shell/ShellWeb.h"
#include "net/wire/VisitPayloads.h"
#include "net/xfer/FileThing.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/net/Socket.h"

namespace {

// What a message may hold after the header the peer link wrote, as the link sends it.
constexpr size_t kMgHeaderLength = 14;
// Both bounds are tested against the length wire::Write returns: 14 and 1023 pass, 13 and 1024 do
// not.
constexpr size_t kMgMaxLength = 1023;
constexpr int32_t kSoulListLeft = 4;

}  // namespace

// ---- the own address ----

bool CAddressSelDlg::OnInitDialog(IDialogView& view) {
    view.SetSystemIcon(kDlgIconId, ESystemIcon::Question);
    for (uint32_t dwAddress : m_addresses)
        view.ListAdd(kAddressListId, platform::AddressToDotted(dwAddress));
    // The first address is preselected, so a plain OK takes it.
    view.ListSelect(kAddressListId, 0);
    return true;
}

void CAddressSelDlg::OnOK(IDialogView& view) {
    m_strChosen = view.ListText(kAddressListId, view.ListSelection(kAddressListId));
    view.End(kDlgOK);
}

// ---- the studio actor's soul ----

std::vector<std::string> SoulListEntries(const std::string& strText) {
    // For "a\r\n\r\nb" the first line ends at 2 and gives "a", the second is only "\r" and is
    // skipped, and the third has no line feed, so it runs to the end and gives "b".
    std::vector<std::string> entries;
    size_t nAt = 0;
    while (nAt < strText.size()) {
        size_t nEnd = strText.find('\n', nAt);
        if (nEnd == std::string::npos) nEnd = strText.size();
        std::string strLine = strText.substr(nAt, nEnd - nAt);
        // Only one carriage return is taken off, and before the empty test, so that a blank line
        // with a CR LF end counts as empty.
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        if (!strLine.empty()) entries.push_back(std::move(strLine));
        nAt = nEnd + 1;
    }
    return entries;
}

bool CSoulSelDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    // The list keeps its top and height and fills the width from x 4.
    const CRectL rcList = view.ControlRect(kSoulListId);
    const CRectL rcClient = view.ClientRect();
    // Moved only when both the new width and the height are positive.
    if (rcClient.nRight > kSoulListLeft && rcList.nBottom > rcList.nTop)
        view.MoveControl(kSoulListId,
                         {kSoulListLeft, rcList.nTop, rcClient.nRight, rcList.nBottom});
    const std::filesystem::path file = platform::BaseFolder() / kSoulListFile;
    std::string strText = FileToString(file.string().c_str());
    // Must come before the pop_back below, which is undefined on an empty string. An empty text
    // means the file gave nothing, and two built-in entries stand in. A text of just the NUL
    // passes this test and leaves the list without entries.
    if (strText.empty()) {
        DebugLogText("NF __SoulList.txt\n");
        view.ListAdd(kSoulListId, "amb_female");
        view.ListAdd(kSoulListId, "amb_male");
        return true;
    }
    strText.pop_back();  // the NUL the reader adds
    for (const std::string& strEntry : SoulListEntries(strText)) view.ListAdd(kSoulListId, strEntry);
    return true;
}

void CSoulSelDlg::OnOK(IDialogView& view) {
    const int32_t nSel = view.ListSelection(kSoulListId);
    // Without a selection the dialog stays open, since End is not reached.
    if (nSel == kListNone) return;
    // The entry "amb_male" becomes "Soulamb_male".
    m_strSoul = "Soul" + view.ListText(kSoulListId, nSel);
    view.End(kDlgOK);
}

// A double click on an entry counts as OK; other lists are ignored.
void CSoulSelDlg::OnListDblClk(int nId, IDialogView& view) {
    if (nId == kSoulListId) OnOK(view);
}

// ---- a new picture ----

bool CNewPictureDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSystemIcon(kDlgIconId, ESystemIcon::Question);
    // An empty caption leaves the skin's caption as it is.
    if (!m_strCaption.empty()) view.SetSkinCaption(m_strCaption);
    view.SetText(kPictureNameId, m_strName);
    // Both size lists start at their "128" entry, looked up by text so that its position does not
    // matter.
    for (int nId : {kPictureWidthId, kPictureHeightId})
        view.ListSelect(nId, view.ListFind(nId, kPictureSize));
    return true;
}

void CNewPictureDlg::OnOK(IDialogView& view) {
    m_strHeight = view.Text(kPictureHeightId);
    m_strWidth = view.Text(kPictureWidthId);
    m_strName = view.Text(kPictureNameId);
    view.End(kDlgOK);
}

// ---- an actor export ----

bool CActorExportDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetText(kExportFileId, m_strFile);
    view.SetText(kExportOutfitsId, m_strOutfits);
    view.SetText(kExportTemplateId, m_strTemplate);
    view.SetChecked(kExportRedistributeId, m_bRedistribute);
    view.SetChecked(kExportSoundsId, m_bSounds);
    return true;
}

void CActorExportDlg::OnOK(IDialogView& view) {
    m_strFile = view.Text(kExportFileId);
    m_strOutfits = view.Text(kExportOutfitsId);
    m_strTemplate = view.Text(kExportTemplateId);
    m_bRedistribute = view.IsChecked(kExportRedistributeId);
    m_bSounds = view.IsChecked(kExportSoundsId);
    view.End(kDlgOK);
}

// ---- a warning with its link ----

bool WarningLinkAllowed(const std::string& strLink) {
    // Only the link's characters are lowered, so the scheme must be given in lower case. The cast
    // keeps std::tolower defined for characters above 127.
    auto starts = [&](const char* pszScheme) {
        const std::string strScheme(pszScheme);
        if (strLink.size() <= strScheme.size()) return false;
        for (size_t i = 0; i < strScheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(strLink[i])) != strScheme[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

bool CWarningDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSystemIcon(kDlgIconId, ESystemIcon::Warning);
    view.SetText(kWarningTextId, m_strMessage);
    // A refused link is not shown at all, and OK is disabled; the message still appears.
    if (WarningLinkAllowed(m_strLink))
        view.SetText(kWarningLinkId, m_strLink);
    else
        view.Enable(kIdOK, false);
    return true;
}

void CWarningDlg::OnOK(IDialogView& view) {
    // OK is disabled without an allowed link; a press that comes all the same goes nowhere.
    if (WarningLinkAllowed(m_strLink)) NavigateMainView(m_strLink.c_str(), 1);
    view.End(kDlgOK);
}

// ---- the offer of a file to another user ----

std::string FileOfferDescription(const std::string& strPath) {
    // "C:\docs\a.txt" and "C:a.txt" both give "a.txt". A path that ends in a separator gives an
    // empty text.
    const size_t nSlash = strPath.find_last_of("/\\:");
    return nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
}

// true means the message was handed to a sending call, not that it arrived.
bool SendFileOffer(uint32_t dwTarget, const std::string& strPath,
                   const std::string& strDescription) {
    const int32_t nHandle = CreateFileThingHandle(dwTarget, strPath, strDescription);
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    uint8_t* pBuf = pPeer->CreateMGBuf(wire::MG_SENDFILE_VIS);
    if (!pBuf) return false;
    // The message carries the handle, the target and the description. The local path is not in it;
    // the handle stands for the file.
    const int nLength =
        wire::Write(std::span<uint8_t>(pBuf, kPeerSendBuffer), pPeer->OwnIPAddr(),
                    wire::CSendFileVis{uint32_t(nHandle), dwTarget, strDescription});
    if (nLength < int(kMgHeaderLength) || nLength > int(kMgMaxLength)) return false;
    // Neither call takes the target as an argument; it travels inside the message on both routes.
    if (pPeer->Visiting())
        pPeer->VisSockSendMsg(pBuf, size_t(nLength));
    else
        SpacesPort()->SendToSpaceVisitors(pBuf, size_t(nLength));
    return true;
}

bool CFileOfferDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSkinCaption(platform::ResourceString(kStrFileOfferCaption).value_or(""));
    view.SetText(kOfferPathId, m_strPath);
    if (IsValidActorPtr(m_pActor)) view.SetText(kOfferActorId, m_pActor->GetQualifiedName());
    // A suggestion only: the user may edit it, and OnOK reads the control again.
    m_strDescription = FileOfferDescription(m_strPath);
    view.StartMessagePicture(kFileOfferPicture);
    view.SetText(kOfferDescriptionId, m_strDescription);
    return true;
}

void CFileOfferDlg::OnOK(IDialogView& view) {
    m_strDescription = view.Text(kOfferDescriptionId);
    // The actor may have left while the dialog was open: then there is nobody to offer to.
    if (IsValidActorPtr(m_pActor)) SendFileOffer(m_pActor->m_dwIPAddr, m_strPath, m_strDescription);
    // The dialog closes whether or not the offer could be sent.
    view.End(kDlgOK);
}
