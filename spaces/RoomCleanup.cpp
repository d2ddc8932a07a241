/*
 * Turns the clean-up dialog's choices into a plan and carries that plan out on the user's current
 * space. Opening the dialog notes what the space lacks and loads the stored choices; OK reads the
 * controls, builds the plan, asks if the plan says so and then executes it. Execution starts with
 * the files, goes on to things, record, furniture and paints, redraws the scene and stores the
 * choices last, so a cancelled dialog or a declined question changes nothing. The planning step
 * touches neither disk nor screen. The dialog for a thing's two texts works on copies and hands
 * them back on OK.
 */
#include "spaces/RoomCleanup.h"

#include <set>
#include <system_error>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "platform/files/FolderSearch.h"
#include "platform/files/Path.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "spaces/Agency.h"
#include "spaces/FolderChoice.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesPortImpl.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace fs = std::filesystem;

namespace {

// The path buffer of the folder chooser.
constexpr size_t kFolderPathMax = 260;

// The boxes that count only while single kinds are chosen; UpdateStates disables them as long as
// all files are chosen.
constexpr std::array<int, 4> kKindBoxes = {kIdCleanupPictures, kIdCleanupSounds, kIdCleanupTexts,
                                           kIdCleanupWebPages};

const char* OnOff(bool b) { return b ? "1" : "0"; }

// The default is text in the stored form too. Only an exact "1" is on, so an empty or unknown
// stored value reads as off even where the default is "1".
bool ReadOnOff(const char* pszName, const char* pszDef) {
    return RegGetString(kCleanupSection, pszName, pszDef) == "1";
}

// A template because the pattern arrays differ in length: five for sounds, four for the other
// kinds. Patterns are appended, so several kinds add up in one list.
template <size_t N>
void AddPatterns(std::vector<std::string>& out, const std::array<const char*, N>& patterns) {
    for (const char* psz : patterns) out.emplace_back(psz);
}

// Overwrites without asking: RunCleanupFiles has put the question before it gets here. The error
// code overload keeps a failed copy from throwing and ending the whole loop.
bool CopyOne(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// Any failed rename leads to the copy, not just one across file systems.
bool MoveOne(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Another file system: a copy, and the original goes only once the copy is whole.
    if (!CopyOne(from, to)) return false;
    // If the original can't be removed, the result is false although the copy stands in the
    // target. The rename's error still in ec does no harm, as remove clears it on success.
    return fs::remove(from, ec) && !ec;
}

}  // namespace

// Turns choices off and never on. It runs after both the stored values and the controls are read,
// so a plan made from either can't act on a kind the space lacks.
void ForceAbsentOff(CRoomCleanupChoices& choices, const CRoomCleanupContents& contents) {
    if (contents.m_bNoThings) choices.m_bThings = false;
    if (contents.m_bNoFurniture) choices.m_bFurniture = false;
    if (contents.m_bNoPaints) choices.m_bPaints = false;
}

// With nothing stored, all files are chosen and every other box is off. Forcing absent kinds off
// changes just the returned choices; the stored values stay as they are.
CRoomCleanupChoices ReadCleanupChoices(const CRoomCleanupContents& contents) {
    CRoomCleanupChoices choices;
    choices.m_bAll = ReadOnOff("RoomCleanupAll", "1");
    choices.m_bPictures = ReadOnOff("RoomCleanupPic", "0");
    choices.m_bSounds = ReadOnOff("RoomCleanupSnd", "0");
    choices.m_bTexts = ReadOnOff("RoomCleanupTxt", "0");
    choices.m_bWebPages = ReadOnOff("RoomCleanupHtm", "0");
    choices.m_bThings = ReadOnOff("RoomCleanupThg", "0");
    choices.m_bFurniture = ReadOnOff("RoomCleanupFrn", "0");
    choices.m_bPaints = ReadOnOff("RoomCleanupPnt", "0");
    choices.m_bCopy = ReadOnOff("RoomCleanupCopy", "0");
    choices.m_strTarget = RegGetString(kCleanupSection, "RoomCleanupTgt", "");
    ForceAbsentOff(choices, contents);
    return choices;
}

CRoomCleanupPlan PlanRoomCleanup(const CRoomCleanupChoices& c,
                                 const CRoomCleanupContents& contents) {
    CRoomCleanupPlan plan;
    // A ticked copy box without a target folder counts as no copying. With things and pictures
    // also ticked, the pictures are then deleted, and the question is asked first.
    const bool bCopyMode = c.m_bCopy && !c.m_strTarget.empty();
    // Only copying every file away before the things go needs no question.
    plan.m_bAsk = c.m_bThings && !(bCopyMode && c.m_bAll);
    if (bCopyMode || c.m_bThings) {
        // For all files there is no Move or Delete: the files are copied if wanted, and the things
        // are then removed through the space manager. Without copying, m_files stays None and
        // RunCleanupFiles isn't called.
        if (c.m_bAll) {
            if (bCopyMode) {
                plan.m_files = ECleanupFiles::Copy;
                plan.m_patterns.emplace_back(kCleanupAllPattern);
            }
            plan.m_bKillThings = c.m_bThings;
        } else {
            if (c.m_bPictures) AddPatterns(plan.m_patterns, kCleanupPicturePatterns);
            if (c.m_bSounds) AddPatterns(plan.m_patterns, kCleanupSoundPatterns);
            if (c.m_bTexts) AddPatterns(plan.m_patterns, kCleanupTextPatterns);
            if (c.m_bWebPages) AddPatterns(plan.m_patterns, kCleanupWebPatterns);
            if (!plan.m_patterns.empty()) {
                // Example with only pictures ticked: copying with a target and things off gives
                // Copy, the same with things on gives Move, and things on without copying gives
                // Delete. With no kind ticked the list is empty and m_files stays None.
                if (bCopyMode)
                    plan.m_files = c.m_bThings ? ECleanupFiles::Move : ECleanupFiles::Copy;
                else
                    plan.m_files = ECleanupFiles::Delete;
            }
        }
    }
    // True when nothing would be left: each of the three is either chosen or absent. A space
    // without furniture qualifies once things and paints are ticked; furniture that is present but
    // not ticked keeps the record.
    plan.m_bDeleteRecord = (c.m_bThings || contents.m_bNoThings) &&
                           (c.m_bFurniture || contents.m_bNoFurniture) &&
                           (c.m_bPaints || contents.m_bNoPaints);
    plan.m_bRemoveFurniture = c.m_bFurniture;
    plan.m_bRemovePaints = c.m_bPaints;

    auto& s = plan.m_settings;
    s.emplace_back("RoomCleanupAll", OnOff(c.m_bAll));
    s.emplace_back("RoomCleanupPic", OnOff(c.m_bPictures));
    s.emplace_back("RoomCleanupSnd", OnOff(c.m_bSounds));
    s.emplace_back("RoomCleanupTxt", OnOff(c.m_bTexts));
    s.emplace_back("RoomCleanupHtm", OnOff(c.m_bWebPages));
    // An absent kind was forced off, so its "0" isn't the user's choice. Leaving it out keeps the
    // stored value for a later space that has things; furniture and paints are handled alike.
    if (!contents.m_bNoThings) s.emplace_back("RoomCleanupThg", OnOff(c.m_bThings));
    if (!contents.m_bNoFurniture) s.emplace_back("RoomCleanupFrn", OnOff(c.m_bFurniture));
    s.emplace_back("RoomCleanupTgt", c.m_strTarget);
    if (!contents.m_bNoPaints) s.emplace_back("RoomCleanupPnt", OnOff(c.m_bPaints));
    s.emplace_back("RoomCleanupCopy", OnOff(c.m_bCopy));
    return plan;
}

// The names are all gathered before the first file is touched, so deleting or moving can't disturb
// the search, and files arriving in the target aren't picked up as new work.
std::vector<std::string> RunCleanupFiles(const fs::path& folder, ECleanupFiles files,
                                         const std::vector<std::string>& patterns,
                                         const fs::path& target) {
    std::vector<std::string> failed;
    if (files == ECleanupFiles::None) return failed;
    // Each file once, however many patterns match it, in the patterns' order.
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& strPattern : patterns)
        for (const platform::CFindData& found : platform::SearchFolder(folder, strPattern)) {
            if (found.m_nAttributes & platform::kFileAttrDirectory) continue;
            // The second member of insert's result is true only for a name not seen before. The
            // set finds duplicates while the vector keeps the order.
            if (seen.insert(found.m_strName).second) names.push_back(found.m_strName);
        }
    // Nothing matched: no target folder is made and no progress dialog opens. It also keeps the
    // percentage below from dividing by zero.
    if (names.empty()) return failed;

    const bool bToTarget = files != ECleanupFiles::Delete;
    if (bToTarget) {
        std::error_code ec;
        fs::create_directories(target, ec);
        // This test decides, not the error of the line before. If the target is no folder, no file
        // has been touched and every name is reported as failed.
        if (!fs::is_directory(target, ec)) return names;
    }
    std::shared_ptr<IShellPort> pShell = ShellPort();
    const bool bProgress = pShell->OpenProgressDlg(folder.filename().string());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& strName = names[i];
        // Each name is looked up again right before its turn, since the folder may have changed
        // after the search or while a question was open.
        const std::optional<fs::path> found = platform::MatchFileInFolder(folder, strName);
        // The fallback merely gives the path a value; the branches that use it run only when the
        // file was found.
        const fs::path from = found.value_or(folder / strName);
        bool bDone = false;
        std::error_code ecLink;
        if (!found) {
            // Gone meanwhile, or no plain file any more.
        } else if (files != ECleanupFiles::Delete && fs::is_symlink(*found, ecLink)) {
            // A link would carry a file from outside the space along: never copied or moved.
        } else if (files == ECleanupFiles::Delete) {
            std::error_code ec;
            // A link is removed itself, not the file it points to. A file that vanished just
            // before gives false without an error and so counts as failed.
            bDone = fs::remove(from, ec) && !ec;
        } else {
            const fs::path to = target / from.filename();
            if (!AskOverwriteFile(from.c_str(), to.c_str(), 0)) {
                // The user keeps the file there: no failure.
                bDone = true;
            } else {
                bDone = files == ECleanupFiles::Copy ? CopyOne(from, to) : MoveOne(from, to);
            }
        }
        if (!bDone) failed.push_back(strName);
        // Counting from i + 1 lets the last file reach 100; three files give 33, 66 and 100. A
        // failed file moves the bar as well.
        if (bProgress) pShell->SetProgressDlgPos(int32_t((i + 1) * 100 / names.size()));
    }
    if (bProgress) pShell->ProgressDlgClose();
    return failed;
}

CRoomCleanupContents CleanupContentsOf(const CSpaceRecord& space) {
    CRoomCleanupContents contents;
    contents.m_bNoThings = space.CountThings() == 0;
    contents.m_bNoFurniture = space.CountDynGroups() == 0;
    contents.m_bNoPaints = space.m_paints.empty();
    return contents;
}

// The steps are independent: a failed file, a rejected folder or a missing manager skips its own
// part and the rest goes on. The files come first because copies must be made before the things
// are removed.
void ExecuteRoomCleanup(const CRoomCleanupPlan& plan, const std::string& strFolder,
                        CSpaceRecord* pSpace, const std::string& strTarget) {
    // Without a value here, both the file work and the deletion of the record are left out.
    std::optional<fs::path> folder = GuardSpacePath(strFolder);
    if (plan.m_files != ECleanupFiles::None) {
        if (!folder) {
            DebugLogF("F RoomCleanup %s\n", strFolder.c_str());
        } else {
            const fs::path target =
                plan.m_files == ECleanupFiles::Delete ? fs::path() : platform::HostPath(strTarget);
            const std::vector<std::string> failed =
                RunCleanupFiles(*folder, plan.m_files, plan.m_patterns, target);
            if (!failed.empty()) {
                // A missing resource string leaves the heading empty, but the names are still
                // listed, one to a line.
                std::string strText = LoadResourceString(kStrCleanupFailed).value_or("");
                for (const std::string& strName : failed) strText += "\n" + strName;
                ProblemDlgText(strText);
            }
        }
    }
    CSpaceMan* pMan = TheSpaceMan();
    if (plan.m_bKillThings && pMan && pSpace) pMan->KillAllThings(pSpace);
    if (plan.m_bDeleteRecord && folder)
        if (CAgency* pAgency = TheAgency()) pAgency->DeleteSpaceRecord(strFolder);
    CScene* pScene = TheScene();
    // Furniture is removed through the scene's room rather than the space record, so this needs a
    // scene that has a room.
    if (plan.m_bRemoveFurniture && pScene && pScene->Room()) pScene->Room()->RemoveAllFurniture();
    if (plan.m_bRemovePaints && pMan && pSpace) {
        pMan->KillAllPaints(pSpace);
        if (pScene) pScene->RebuildRoom();
    }
    if (pScene) {
        // Set before Render so that this very call finds the request for a full frame.
        SceneState().bFullFramePending = true;
        pScene->Render(0);
    }
    for (const auto& [strName, strValue] : plan.m_settings)
        RegPutString(kCleanupSection, strName, strValue);
}

// ---- the dialog ----

bool CRoomCleanupDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    m_choices = ReadCleanupChoices(m_contents);
    view.SetChecked(kIdCleanupAll, m_choices.m_bAll);
    // The two buttons are one choice, so the second is set as the opposite of the first here and
    // in OnButton.
    view.SetChecked(kIdCleanupKinds, !m_choices.m_bAll);
    view.SetChecked(kIdCleanupPictures, m_choices.m_bPictures);
    view.SetChecked(kIdCleanupSounds, m_choices.m_bSounds);
    view.SetChecked(kIdCleanupTexts, m_choices.m_bTexts);
    view.SetChecked(kIdCleanupWebPages, m_choices.m_bWebPages);
    view.SetChecked(kIdCleanupThings, m_choices.m_bThings);
    view.SetChecked(kIdCleanupFurniture, m_choices.m_bFurniture);
    view.SetChecked(kIdCleanupPaints, m_choices.m_bPaints);
    view.SetChecked(kIdCleanupCopy, m_choices.m_bCopy);
    view.SetText(kIdCleanupTarget, m_choices.m_strTarget);
    view.Enable(kIdCleanupThings, !m_contents.m_bNoThings);
    view.Enable(kIdCleanupFurniture, !m_contents.m_bNoFurniture);
    view.Enable(kIdCleanupPaints, !m_contents.m_bNoPaints);
    // Without things there is nothing to copy away; the stored choice stays.
    view.Enable(kIdCleanupCopy, !m_contents.m_bNoThings);
    // Comes after m_choices is loaded, because the kind boxes are enabled by m_bAll.
    UpdateStates(view);
    return true;
}

void CRoomCleanupDlg::ReadControls(IDialogView& view) {
    m_choices.m_bAll = view.IsChecked(kIdCleanupAll);
    m_choices.m_bPictures = view.IsChecked(kIdCleanupPictures);
    m_choices.m_bSounds = view.IsChecked(kIdCleanupSounds);
    m_choices.m_bTexts = view.IsChecked(kIdCleanupTexts);
    m_choices.m_bWebPages = view.IsChecked(kIdCleanupWebPages);
    m_choices.m_bThings = view.IsChecked(kIdCleanupThings);
    m_choices.m_bFurniture = view.IsChecked(kIdCleanupFurniture);
    m_choices.m_bPaints = view.IsChecked(kIdCleanupPaints);
    m_choices.m_bCopy = view.IsChecked(kIdCleanupCopy);
    m_choices.m_strTarget = view.Text(kIdCleanupTarget);
    // A disabled box stays off whatever it shows.
    ForceAbsentOff(m_choices, m_contents);
}

void CRoomCleanupDlg::UpdateStates(IDialogView& view) const {
    for (int nId : kKindBoxes) view.Enable(nId, !m_choices.m_bAll);
}

void CRoomCleanupDlg::OnButton(int nId, IDialogView& view) {
    switch (nId) {
        case kIdCleanupAll:
        case kIdCleanupKinds:
            // Just m_bAll is brought up to date here, which is all UpdateStates looks at. The
            // other boxes are read on OK.
            m_choices.m_bAll = nId == kIdCleanupAll;
            view.SetChecked(kIdCleanupAll, m_choices.m_bAll);
            view.SetChecked(kIdCleanupKinds, !m_choices.m_bAll);
            UpdateStates(view);
            break;
        case kIdCleanupCopy:
            ReadControls(view);
            UpdateStates(view);
            break;
        case kIdCleanupBrowse: {
            const std::string strTitle = LoadResourceString(kStrCleanupBrowseTitle).value_or("");
            const std::string strStart = view.Text(kIdCleanupTarget);
            char szPath[kFolderPathMax];
            // The buffer is used only on success; a cancelled chooser leaves the target text
            // alone. The new path reaches m_choices when the controls are next read.
            if (BrowseForFolder(strTitle.c_str(), szPath, sizeof szPath, strStart.c_str()))
                view.SetText(kIdCleanupTarget, szPath);
            break;
        }
        default:
            break;
    }
}

void CRoomCleanupDlg::OnOK(IDialogView& view) {
    ReadControls(view);
    const CRoomCleanupPlan plan = PlanRoomCleanup(m_choices, m_contents);
    // Returning without End leaves the dialog open with the user's choices in place.
    if (plan.m_bAsk && !ToolkitPort()->Question(kStrCleanupQuestion)) return;
    ExecuteRoomCleanup(plan, m_strFolder, m_pSpace, m_choices.m_strTarget);
    view.End(kDlgOK);
}

int RunRoomCleanupDlg() {
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    // Only the user's own spaces are cleaned up, never one being visited.
    if (!pSpace || pSpace->m_bRemote) return kDlgCancel;
    CRoomCleanupDlg dlg;
    dlg.m_pSpace = pSpace;
    dlg.m_strFolder = pSpace->Name();
    // Noted once before the dialog opens; both the disabled boxes and the plan rely on it.
    dlg.m_contents = CleanupContentsOf(*pSpace);
    return dlg.DoModal();
}

// ---- the thing-texts dialog ----

bool CThingTextDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetText(kIdThingTextFirst, m_strFirst);
    view.SetText(kIdThingTextSecond, m_strSecond);
    return true;
}

// The members change only here, so until OK they keep the texts they were given.
void CThingTextDlg::OnOK(IDialogView& view) {
    m_strFirst = view.Text(kIdThingTextFirst);
    m_strSecond = view.Text(kIdThingTextSecond);
    view.End(kDlgOK);
}

// The dialog edits its own copies, and the caller's strings are replaced together after OK.
bool RunThingTextDlg(std::string& strFirst, std::string& strSecond) {
    CThingTextDlg dlg;
    dlg.m_strFirst = strFirst;
    dlg.m_strSecond = strSecond;
    if (dlg.DoModal() != kDlgOK) return false;
    strFirst = std::move(dlg.m_strFirst);
    strSecond = std::move(dlg.m_strSecond);
    return true;
}

bool CSpacesPortImpl::ThingTextDlg(std::string& strTitle, std::string& strLink) {
    return RunThingTextDlg(strTitle, strLink);
}
