#pragma once

// Who may enter a space: the access dialog (closed, by password, by asking the owner, open) and
// its details dialog (maximum of visitors and six visitor rights), with the one set of rules
// between a space's flag word and (entry mode, rights, maximum). Display-free: each dialog is a
// CModalDlg of the toolkit on its template. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/crypto/Guid.h"
#include "spaces/SpaceRecord.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

// The six rights the details dialog switches, in the order of its check boxes.
inline constexpr std::array<uint32_t, 6> kSpaceSwitchBits = {0x20,  0x100, 0x200,
                                                             0x400, 0x10,  0x800};

inline constexpr size_t kSpaceTextMax = 64;

// Templates, controls and strings.
inline constexpr uint32_t kSpaceAccessTemplate = 441;
inline constexpr uint32_t kSpaceRightsTemplate = 443;
inline constexpr int kIdAccessClosed = 1210;
inline constexpr int kIdAccessPassword = 1145;
inline constexpr int kIdAccessAsk = 1211;
inline constexpr int kIdAccessOpen = 1150;
inline constexpr int kIdAccessPasswordEdit = 101;
inline constexpr int kIdAccessDetails = 1214;
inline constexpr int kIdRightsMax = 1146;
inline constexpr std::array<int, 6> kIdRightsSwitches = {1147, 1148, 1193, 1289, 1290, 1291};
inline constexpr int kIdRightsVoice = 1290;
inline constexpr int32_t kSpaceRightsMaxLow = 1;
inline constexpr int32_t kSpaceRightsMaxHigh = 31;
inline constexpr int32_t kStrEmptyPassword = 1008;

// The flag word of (mode, rights, maximum): MakeSpaceFlags, the maximum capped at the puppet
// table's size.
uint32_t SpaceFlagsOf(int32_t nMode, uint32_t nRights, int32_t nMaxVisitors);
// Back: the entry mode is SpaceEntryMode, the maximum SpaceMaxVisitors (SpaceRecord.h).
uint32_t SpaceRightsOfFlags(uint32_t nFlags);
// The radio button of a mode, and the mode of a radio button (0 for none).
int SpaceModeRadio(int32_t nMode);
int32_t SpaceRadioMode(int nId);

// The details dialog: a maximum of 1 to 31 and six switches (kSpaceSwitchBits' order).
class CSpaceRightsDlg : public CModalDlg {
public:
    CSpaceRightsDlg() : CModalDlg(kSpaceRightsTemplate) {}

    int32_t m_nMaxVisitors = 0;
    std::array<bool, 6> m_switches{};

    // The switches from the bits, and the bits set or cleared by the switches.
    void SwitchesFromRights(uint32_t nRights);
    uint32_t ApplySwitches(uint32_t nRights) const;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
};

// The access dialog. Normal use edits the record of the space the user is in and writes it on
// OK; choice-only use (m_bWrite false) starts from the caller's mode and password and gives the
// choice back, writing nothing.
class CSpaceAccessDlg : public CModalDlg {
public:
    CSpaceAccessDlg() : CModalDlg(kSpaceAccessTemplate) {}

    bool m_bWrite = true;
    int32_t m_nMode = 0;
    uint32_t m_nFlags = 0;
    std::string m_strPath;
    // The space's name: read from the record; in choice-only use the caller's, for the caption.
    std::string m_strName;
    // The edit's text, at most 32 characters. A secret: never logged or traced.
    std::string m_strPassword;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnButton(int nId, IDialogView& view) override;
    void OnEditChange(int nId, IDialogView& view) override;

private:
    void CheckRadios(IDialogView& view) const;
    void ChooseMode(int32_t nMode, IDialogView& view);
    // The edit read and trimmed; OK only with a password left.
    void CheckPassword(IDialogView& view);
    void RunDetails(IDialogView& view);

    // The space whose record was read; none when it could not be read.
    std::optional<platform::GUID> m_record;
};

// The access dialog in its normal use (the UIStdDialog type and the view's menu); its result.
int RunSpaceAccessDlg();
