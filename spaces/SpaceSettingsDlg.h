#pragma once

// The settings of a space: display name, comment, room, entry mode, visitor rights and maximum,
// for a new space and an existing one; its room choice; and the community server's house
// information page offered after a change. Display-free: the dialogs are CModalDlgs of the
// toolkit; the settings dialog's window (spaces_ui) shows its pin picture and link statics.
// Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/ports/UIFuncTypes.h"
#include "base/settings/WndPlacement.h"
#include "platform/crypto/Guid.h"
#include "spaces/HouseWnd.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

// Templates and controls.
inline constexpr uint32_t kSpaceSettingsTemplate = 511;
inline constexpr uint32_t kRoomListTemplate = 505;
inline constexpr int kIdSettingsComment = 1277;
inline constexpr int kIdSettingsName = 176;
inline constexpr int kIdSettingsRoom = 1278;
inline constexpr int kIdSettingsEntry = 1279;
inline constexpr int kIdSettingsRights = 1283;
inline constexpr int kIdSettingsDelete = 1041;
inline constexpr int kIdSettingsLink1 = 1286;
inline constexpr int kIdSettingsLink2 = 1287;
// The placeholders of the entry, rights and room texts.
inline constexpr std::array<int, 3> kIdSettingsTexts = {1292, 1293, 1295};
inline constexpr int kIdRoomList = 1290;
// The pin picture, at the pin spacings from the client's corner.
inline constexpr char kSpaceSettingsPicture[] = "ROOM";
inline constexpr int32_t kSpaceSettingsPinSpacing = 15;

// Strings.
inline constexpr int32_t kStrNewSpaceName = 1119;
inline constexpr int32_t kStrSettingsCaption = 1136;
inline constexpr int32_t kStrRoomListCaption = 1150;
inline constexpr int32_t kStrAskRoomChange = 1151;
inline constexpr int32_t kStrRoomLoaded = 1152;
inline constexpr int32_t kStrAskDeleteSpace = 1154;
inline constexpr int32_t kStrDeleteLoaded = 1155;
inline constexpr int32_t kStrAskHouseInfo = 1156;
inline constexpr int32_t kStrEmptySpaceName = 1170;

// What a new space starts with.
inline constexpr int32_t kNewSpaceMaxVisitors = 7;

// The three descriptions: the entry mode's text, the rights with the maximum, the room.
std::string SpaceEntryText(int32_t nMode);
std::string SpaceRightsText(uint32_t nRights, int32_t nMaxVisitors);
std::string SpaceRoomText(const std::string& strRoom);

// The room choice: the agency's rooms, the current one selected by its beginning.
class CRoomListDlg : public CModalDlg {
public:
    CRoomListDlg() : CModalDlg(kRoomListTemplate) {}

    std::string m_strRoom;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
};

class CSpaceSettingsDlg : public CModalDlg {
public:
    CSpaceSettingsDlg() : CModalDlg(kSpaceSettingsTemplate) {}

    // Set by the opener: the space, and at most one of the switches.
    platform::GUID m_guid;
    bool m_bNewSpace = false;
    bool m_bFromRegistry = false;

    int32_t m_nMode = 0;
    uint32_t m_nRights = 0;
    int32_t m_nMaxVisitors = 0;
    // A secret: never logged or traced.
    std::string m_strPassword;
    std::string m_strRoom;
    std::string m_strOpeningName;
    std::string m_strDefaultName;
    std::string m_strComment;
    std::string m_strName;
    // Read by the opener.
    bool m_bChanged = false;
    bool m_bRoomChanged = false;

    std::string m_strEntryText;
    std::string m_strRightsText;
    std::string m_strRoomText;
    std::array<CRectL, 3> m_rcTexts{};

    // The flag word of (mode, rights, maximum).
    uint32_t Flags() const;

    // Through the runner SetSpaceSettingsWndRunner installed, else the modal runner.
    int DoModal() override;
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnButton(int nId, IDialogView& view) override;

private:
    void TakeValues(IDialogView& view);
    void ShowTexts(IDialogView& view);
    void ChooseEntry(IDialogView& view);
    void ChooseRights(IDialogView& view);
    void ChooseRoom(IDialogView& view);
    void DeleteSpace(IDialogView& view);
};

// The window the settings dialog runs on (with its pin picture and link statics); none: the
// modal runner.
void SetSpaceSettingsWndRunner(std::shared_ptr<IModalRunner> pRunner);

// The settings dialog for a space of the rooms window (its entry's values).
CSpaceSettingsResult RunSpaceSettingsForEntry(const platform::GUID& guid);
// The settings dialog for the GUID text: a new space when it has no record, else from the
// record. Nothing when cancelled or when the dialog could not open.
std::optional<CRoomChoice> RunSpaceSettingsForGuid(const std::string& strGuid);

// 1 when the page was opened or the program works offline, 0 when the user declined.
int ShowHouseInfoPage();

// Start-up: the new-room counter from 0, the rooms window's settings command. Exit takes it out.
void SpaceSettingsInit();
void SpaceSettingsExit();
