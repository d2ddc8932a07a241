/*
 * Runs the dialog that chooses how a space may be entered and, from it, a second one for visitor
 * rights and the visitor limit. With m_bWrite set, the access dialog loads the current space's
 * record, edits copies in its members and writes them back on OK; otherwise it only leaves the
 * chosen mode and password in its members. One flags word holds mode, rights and visitor limit
 * together, so each step replaces its own bits and keeps the rest.
 */
#include "spaces/SpaceAccessDlg.h"

#include <algorithm>
#include <cstdlib>

#include "base/ports/ActorsPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextCut.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

// The place in this array is the mode number less one: the password button at index 1 is mode 2.
// SpaceModeRadio and SpaceRadioMode both depend on this order.
constexpr std::array<int, 4> kRadios = {kIdAccessClosed, kIdAccessPassword, kIdAccessAsk,
                                        kIdAccessOpen};

// Blanks at both ends go; a password of blanks only is none.
std::string StripBlanks(const std::string& strText) {
    const size_t nFirst = strText.find_first_not_of(' ');
    if (nFirst == std::string::npos) return {};
    // The length counts both end characters: in "  a b " the first is at 2 and the last at 4, so 4
    // - 2 + 1 = 3 characters remain, "a b". Tabs are not stripped.
    return strText.substr(nFirst, strText.find_last_not_of(' ') - nFirst + 1);
}

int32_t PuppetSlots() { return ActorsPort()->PuppetSlotCount(); }

}  // namespace

uint32_t SpaceFlagsOf(int32_t nMode, uint32_t nRights, int32_t nMaxVisitors) {
    return MakeSpaceFlags(nMode, nRights, nMaxVisitors);
}

uint32_t SpaceRightsOfFlags(uint32_t nFlags) { return nFlags & kSpaceRightsMask; }

int SpaceModeRadio(int32_t nMode) {
    // An unknown mode gives 0, which is none of the radio ids, so CheckRadios then clears all
    // four.
    if (nMode < kSpaceModeClosed || nMode > kSpaceModeOpen) return 0;
    return kRadios[size_t(nMode - 1)];
}

int32_t SpaceRadioMode(int nId) {
    for (size_t i = 0; i < kRadios.size(); ++i)
        if (kRadios[i] == nId) return int32_t(i) + 1;
    // Zero tells OnButton that the control is not a mode button.
    return 0;
}

// ---- the details dialog ----

void CSpaceRightsDlg::SwitchesFromRights(uint32_t nRights) {
    // Only the switch bits are tested, so the whole flags word can be passed in, as RunDetails
    // does.
    for (size_t i = 0; i < kSpaceSwitchBits.size(); ++i)
        m_switches[i] = (nRights & kSpaceSwitchBits[i]) != 0;
}

// Sets or clears the switch bits and leaves the others alone, so the rest of a flags word passes
// through. For a switch on bit 0x04 that is off, 0x15 becomes 0x11.
uint32_t CSpaceRightsDlg::ApplySwitches(uint32_t nRights) const {
    for (size_t i = 0; i < kSpaceSwitchBits.size(); ++i) {
        if (m_switches[i])
            nRights |= kSpaceSwitchBits[i];
        else
            nRights &= ~kSpaceSwitchBits[i];
    }
    return nRights;
}

bool CSpaceRightsDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetIntegerRange(kIdRightsMax, kSpaceRightsMaxLow, kSpaceRightsMaxHigh);
    view.SetText(kIdRightsMax, std::to_string(m_nMaxVisitors));
    // The control ids, m_switches and kSpaceSwitchBits share one order; a new switch needs the
    // same place in all of them.
    for (size_t i = 0; i < kIdRightsSwitches.size(); ++i)
        view.SetChecked(kIdRightsSwitches[i], m_switches[i]);
    // Voice can only be granted where voice chat works on this machine.
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    pSound->VoiceCheckAvailable(false);
    // The box is only disabled; its check is left as set above, and OnOK still reads it.
    view.Enable(kIdRightsVoice, pSound->VoiceAvailable());
    return true;
}

void CSpaceRightsDlg::OnOK(IDialogView& view) {
    const std::string strMax = view.Text(kIdRightsMax);
    char* pEnd = nullptr;
    const long nMax = std::strtol(strMax.c_str(), &pEnd, 10);
    // The whole text must be a number: "12a" stops at the "a" and is refused. Empty text needs its
    // own test, since strtol returns 0 for it with the end pointer at the terminator.
    if (strMax.empty() || *pEnd != '\0' || nMax < kSpaceRightsMaxLow ||
        nMax > kSpaceRightsMaxHigh) {
        view.ReportInvalidInteger(kIdRightsMax, kSpaceRightsMaxLow, kSpaceRightsMaxHigh);
        // The dialog stays open, and no member has been changed yet.
        return;
    }
    m_nMaxVisitors = int32_t(nMax);
    for (size_t i = 0; i < kIdRightsSwitches.size(); ++i)
        m_switches[i] = view.IsChecked(kIdRightsSwitches[i]);
    view.End(kDlgOK);
}

// ---- the access dialog ----

bool CSpaceAccessDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    if (m_bWrite) {
        // The record of the space the user is in; without one the controls stay as they are.
        const platform::GUID guid = SceneLocation().current;
        std::optional<CSpaceKeyRecord> record = SpacesPort()->ReadSpaceKey(guid);
        // m_record stays empty in this case, which is how OnOK knows that it must not write.
        if (!record) return true;
        m_record = guid;
        m_strPath = record->m_strPath;
        m_strName = CutText(record->m_strName, kSpaceTextMax);
        m_nFlags = record->m_nFlags;
        m_strPassword = CutText(record->m_strPassword, kSpacePasswordMax);
        // The mode shown comes from the record's flags, not from what the caller had set.
        m_nMode = SpaceEntryMode(m_nFlags);
    }
    // Choice-only use keeps the caller's password: another space's record has no say in it.
    view.SetText(kIdAccessPasswordEdit, m_strPassword);
    if (!m_strName.empty()) view.SetSkinCaption(m_strName);
    CheckRadios(view);
    view.Enable(kIdAccessClosed, true);
    view.Enable(kIdAccessPasswordEdit, m_nMode == kSpaceModePassword);
    if (m_bWrite)
        view.Enable(kIdAccessDetails, m_nMode != kSpaceModeClosed);
    else
        view.Show(kIdAccessDetails, false);
    // The field was filled above, so this test sees the caller's password and disables OK if it is
    // blank. In write use OK stays enabled here, and OnOK tests for an empty password itself.
    if (!m_bWrite && m_nMode == kSpaceModePassword) CheckPassword(view);
    return true;
}

void CSpaceAccessDlg::CheckRadios(IDialogView& view) const {
    for (int nId : kRadios) view.SetChecked(nId, nId == SpaceModeRadio(m_nMode));
}

void CSpaceAccessDlg::ChooseMode(int32_t nMode, IDialogView& view) {
    // Only m_nMode changes; the mode bits in m_nFlags are replaced in OnOK.
    m_nMode = nMode;
    CheckRadios(view);
    view.Enable(kIdAccessPasswordEdit, nMode == kSpaceModePassword);
    if (m_bWrite) view.Enable(kIdAccessDetails, nMode != kSpaceModeClosed);
    // CheckPassword may have disabled OK, so a change to a mode without a password has to enable
    // it again.
    if (nMode == kSpaceModePassword)
        CheckPassword(view);
    else
        view.Enable(kIdOK, true);
}

void CSpaceAccessDlg::CheckPassword(IDialogView& view) {
    // The stripped and cut text goes to the member only; the field keeps what was typed. Three
    // blanks in the field therefore leave OK disabled.
    m_strPassword = CutText(StripBlanks(view.Text(kIdAccessPasswordEdit)), kSpacePasswordMax);
    view.Enable(kIdOK, !m_strPassword.empty());
}

void CSpaceAccessDlg::OnButton(int nId, IDialogView& view) {
    if (const int32_t nMode = SpaceRadioMode(nId)) {
        ChooseMode(nMode, view);
        return;
    }
    if (nId == kIdAccessDetails && m_bWrite) RunDetails(view);
}

void CSpaceAccessDlg::OnEditChange(int nId, IDialogView& view) {
    // Without the mode test, an empty field would disable OK in modes that need no password.
    if (nId == kIdAccessPasswordEdit && m_nMode == kSpaceModePassword) CheckPassword(view);
}

// Works on m_nFlags in memory; nothing reaches the record before OK in the access dialog, and
// cancelling the details leaves the flags as they were.
void CSpaceAccessDlg::RunDetails(IDialogView&) {
    CSpaceRightsDlg details;
    details.m_nMaxVisitors = SpaceMaxVisitors(m_nFlags);
    details.SwitchesFromRights(m_nFlags);
    if (details.DoModal() != kDlgOK) return;
    // The limit cannot exceed the puppet slots: 20 entered with 16 slots gives 16.
    const int32_t nMax = std::clamp(details.m_nMaxVisitors, 0, PuppetSlots());
    // The old limit is cleared first, or its bits would mix with the new ones. The shift binds
    // tighter than the "&", so the number is moved into place and then masked.
    m_nFlags = (m_nFlags & ~kSpaceMaxMask) | (uint32_t(nMax) << kSpaceMaxShift & kSpaceMaxMask);
    m_nFlags = details.ApplySwitches(m_nFlags);
}

void CSpaceAccessDlg::OnOK(IDialogView& view) {
    // Read again here because the field is not followed while another mode is chosen.
    m_strPassword = CutText(StripBlanks(view.Text(kIdAccessPasswordEdit)), kSpacePasswordMax);
    if (!m_bWrite) {
        view.End(kDlgOK);
        return;
    }
    // Without the record there is nothing to write back to: a write would make a record of
    // nothing but flags.
    if (!m_record) {
        view.End(kDlgOK);
        return;
    }
    if (m_nMode == kSpaceModePassword && m_strPassword.empty()) {
        ProblemDlg(kStrEmptyPassword);
        return;
    }
    constexpr uint32_t kModeBits = kSpaceClosed | kSpacePassword | kSpaceAskOwner | kSpaceOpen;
    // All four mode bits go before one is set, so the written flags name exactly one mode.
    uint32_t nFlags = m_nFlags & ~kModeBits;
    switch (m_nMode) {
        case kSpaceModeClosed:
            nFlags |= kSpaceClosed;
            break;
        case kSpaceModePassword:
            nFlags |= kSpacePassword;
            break;
        case kSpaceModeAsk:
            nFlags |= kSpaceAskOwner;
            break;
        case kSpaceModeOpen:
            nFlags |= kSpaceOpen;
            break;
        default:
            // An unknown mode keeps the flags as they were, including the mode bits cleared above.
            nFlags = m_nFlags;
            break;
    }
    // A limit of 0 counts as not set and takes the default: with no setting and 16 slots that is
    // 7. The cap of 255 keeps the number within eight bits, as no mask is applied here.
    if ((nFlags & kSpaceMaxMask) == 0) {
        const int32_t nDefault = std::atoi(RegGetString("Settings", "DefMaxNumVis", "7").c_str());
        const int32_t nMax = std::clamp(nDefault, 0, std::min(PuppetSlots(), 255));
        nFlags |= uint32_t(nMax) << kSpaceMaxShift;
    }
    m_nFlags = nFlags;
    CSpaceKeyValues values;
    values.m_strName = m_strName;
    values.m_nFlags = nFlags;
    // In the other modes no password is put into the values, even if the field holds one.
    if (m_nMode == kSpaceModePassword) values.m_strPassword = m_strPassword;
    // Written under the id stored when the dialog opened, so the record stays the right one even
    // if the current location has changed since.
    SpacesPort()->WriteSpaceRecordValues(*m_record, values);
    view.End(kDlgOK);
}

int RunSpaceAccessDlg() {
    CSpaceAccessDlg dlg;
    return dlg.DoModal();
}
