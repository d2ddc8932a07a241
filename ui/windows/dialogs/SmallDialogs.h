#pragma once

// The small modal dialogs that serve single commands: the own address, the studio actor's soul,
// copying a class, a new picture, an actor export, a warning with its link and the offer of a
// file to another user. Display-free: the toolkit's runner shows them on their templates.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/dialogs/ModalDlg.h"

class CActor;

inline constexpr uint32_t kAddressSelTemplate = 442;
inline constexpr uint32_t kSoulSelTemplate = 543;
inline constexpr uint32_t kCopyClassTemplate = 169;
inline constexpr uint32_t kNewPictureTemplate = 226;
inline constexpr uint32_t kActorExportTemplate = 401;
inline constexpr uint32_t kWarningTemplate = 417;
inline constexpr uint32_t kFileOfferTemplate = 396;

inline constexpr int kDlgIconId = 1089;
inline constexpr int kAddressListId = 1213;
inline constexpr int kSoulListId = 114;
inline constexpr int kCopySourceId = 1033;
inline constexpr int kCopyNewNameId = 101;
inline constexpr int kPictureWidthId = 1090;
inline constexpr int kPictureHeightId = 1091;
inline constexpr int kPictureNameId = 113;
inline constexpr int kExportFileId = 1176;
inline constexpr int kExportOutfitsId = 1079;
inline constexpr int kExportTemplateId = 181;
inline constexpr int kExportRedistributeId = 1183;
inline constexpr int kExportSoundsId = 1184;
inline constexpr int kWarningTextId = 1174;
inline constexpr int kWarningLinkId = 1094;
inline constexpr int kOfferDescriptionId = 101;
inline constexpr int kOfferPathId = 1176;
inline constexpr int kOfferActorId = 1177;

// Texts of the resource pack.
inline constexpr uint32_t kStrNoTemplateOfClass = 553;
inline constexpr uint32_t kStrNewPictureCaption = 570;
inline constexpr uint32_t kStrNewPictureName = 571;
inline constexpr uint32_t kStrFileOfferCaption = 1147;

inline constexpr const char* kSoulListFile = "__SoulList.txt";
inline constexpr const char* kPictureSize = "128";
inline constexpr const char* kFileOfferPicture = "QMARK";

// ---- the own address ----

class CAddressSelDlg : public CModalDlg {
public:
    explicit CAddressSelDlg(std::vector<uint32_t> addresses)
        : CModalDlg(kAddressSelTemplate), m_addresses(std::move(addresses)) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

    std::vector<uint32_t> m_addresses;
    std::string m_strChosen;
};

// ---- the studio actor's soul ----
// The lines of the soul list, without their line ends; empty lines are no entries.
std::vector<std::string> SoulListEntries(const std::string& strText);

class CSoulSelDlg : public CModalDlg {
public:
    CSoulSelDlg() : CModalDlg(kSoulSelTemplate) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnListDblClk(int nId, IDialogView& view) override;

    std::string m_strSoul;
};

// ---- a new picture ----
class CNewPictureDlg : public CModalDlg {
public:
    CNewPictureDlg() : CModalDlg(kNewPictureTemplate) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

    std::string m_strCaption;
    std::string m_strHeight;
    std::string m_strWidth;
    std::string m_strName;
};

// ---- an actor export ----
class CActorExportDlg : public CModalDlg {
public:
    CActorExportDlg() : CModalDlg(kActorExportTemplate) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

    std::string m_strFile;
    std::string m_strOutfits;
    std::string m_strTemplate;
    bool m_bRedistribute = true;
    bool m_bSounds = true;
};

// ---- a warning with its link ----
// A link from a peer is shown and followed only when it is a web address.
bool WarningLinkAllowed(const std::string& strLink);

class CWarningDlg : public CModalDlg {
public:
    CWarningDlg() : CModalDlg(kWarningTemplate) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

    std::string m_strMessage;
    std::string m_strLink;
};

// ---- the offer of a file to another user ----
// The file name and extension of a path, folders and drive removed.
std::string FileOfferDescription(const std::string& strPath);
// Builds the offer (kind 55) and sends it to the host while visiting, else to every visitor
// of the current space; false when nothing was sent.
bool SendFileOffer(uint32_t dwTarget, const std::string& strPath,
                   const std::string& strDescription);

class CFileOfferDlg : public CModalDlg {
public:
    CFileOfferDlg() : CModalDlg(kFileOfferTemplate) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

    std::string m_strDescription;
    std::string m_strPath;
    void* m_pDraggedItem = nullptr;  // set by the 3-D view, not used here
    CActor* m_pActor = nullptr;
};
