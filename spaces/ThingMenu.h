#pragma once

// The thing's right-button menu, its commands and the properties dialog. Commands are numbered
// by the string resources of their menu texts. Main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/dialogs/ModalDlg.h"

inline constexpr uint32_t kThingCmdProperties = 797;
inline constexpr uint32_t kThingCmdImportActor = 885;
inline constexpr uint32_t kThingCmdOpenLink = 994;
inline constexpr uint32_t kThingCmdGoTo = 1006;
inline constexpr uint32_t kThingCmdSaveCopy = 1007;
inline constexpr uint32_t kThingCmdTitleLink = 1024;
inline constexpr uint32_t kThingCmdLarger = 1137;
inline constexpr uint32_t kThingCmdSmaller = 1138;
inline constexpr uint32_t kThingCmdFiner = 1139;
inline constexpr uint32_t kThingCmdCoarser = 1140;
inline constexpr uint32_t kThingPictureSubMenu = 1141;
inline constexpr uint32_t kStrThingPictureSent = 1142;

// The space right that lets visitors take copies of the host's files.
inline constexpr uint32_t kRightInventory = 0x20;
// The visit message that asks the host for a thing's link: the thing's id after the header.
inline constexpr int32_t kMsgThingUrlRequest = 69;
inline constexpr size_t kThingUrlRequestBuffer = 128;
// The longest link read from an internet shortcut.
inline constexpr size_t kShortcutLinkMax = 2048;
// The colour of notices in the view's message line.
inline constexpr int32_t kViewMessageNotice = 225;

// The visit message asking the host for the link of the thing: the header (written by the
// peer port) and the id; empty when the header cannot be had.
std::vector<uint8_t> BuildThingUrlRequest(uint32_t nId);

// Links of things come from hosts and from shortcut files: only web addresses (http, https)
// and the program's room links ("room://") are handed on; anything else (files, scripts,
// paths) is refused.
bool IsOpenableThingLink(const std::string& strLink);

// The properties of a thing: four texts shown in dialog 383, nothing to change.
class CThingPropDlg : public CModalDlg {
public:
    static constexpr uint32_t kTemplate = 383;
    static constexpr int kIdName = 176;
    static constexpr int kIdType = 177;
    static constexpr int kIdSize = 178;
    static constexpr int kIdDate = 179;

    CThingPropDlg() : CModalDlg(kTemplate) {}

    std::string m_strName;
    std::string m_strType;
    std::string m_strSize;
    std::string m_strDate;

    bool OnInitDialog(IDialogView& view) override;
};
