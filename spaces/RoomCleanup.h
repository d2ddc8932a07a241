#pragma once

// The room clean-up: empties the user's current space by deleting, copying or moving the files
// of its folder (its things), removing its furniture and its paints. The choices are kept in
// "Selections". The decisions are one display-free function; the file work is a loop over the
// folder; the dialog (template 458) joins them. Also the small dialog that edits a thing's two
// texts (template 459). Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/dialogs/ModalDlg.h"

class CSpaceRecord;

inline constexpr uint32_t kRoomCleanupTemplate = 458;
inline constexpr int kIdCleanupAll = 1247;
inline constexpr int kIdCleanupKinds = 1248;
inline constexpr int kIdCleanupPictures = 1239;
inline constexpr int kIdCleanupSounds = 1250;
inline constexpr int kIdCleanupTexts = 1240;
inline constexpr int kIdCleanupWebPages = 1249;
inline constexpr int kIdCleanupThings = 1041;
inline constexpr int kIdCleanupFurniture = 1251;
inline constexpr int kIdCleanupPaints = 1252;
inline constexpr int kIdCleanupCopy = 32848;
inline constexpr int kIdCleanupTarget = 101;
inline constexpr int kIdCleanupBrowse = 1173;
inline constexpr int32_t kStrCleanupBrowseTitle = 1022;
inline constexpr int32_t kStrCleanupQuestion = 1023;
inline constexpr int32_t kStrCleanupFailed = 1025;

inline constexpr char kCleanupSection[] = "Selections";

// The file patterns of each kind, in the order the kinds are offered.
inline constexpr std::array<const char*, 4> kCleanupPicturePatterns = {"*.JPG", "*.GIF", "*.BMP",
                                                                       "*.PNG"};
inline constexpr std::array<const char*, 5> kCleanupSoundPatterns = {"*.WAV", "*.AU", "*.RM",
                                                                     "*.MID", "*.MP3"};
inline constexpr std::array<const char*, 4> kCleanupTextPatterns = {"*.TXT", "*.ASC", "*.DOC",
                                                                    "*.WRI"};
inline constexpr std::array<const char*, 4> kCleanupWebPatterns = {"*.HTM", "*.HTML", "*.URL",
                                                                   "*.ASP"};
inline constexpr char kCleanupAllPattern[] = "*.*";

// The user's choices, as the dialog's controls hold them.
struct CRoomCleanupChoices {
    bool m_bAll = true;
    bool m_bPictures = false;
    bool m_bSounds = false;
    bool m_bTexts = false;
    bool m_bWebPages = false;
    bool m_bThings = false;
    bool m_bFurniture = false;
    bool m_bPaints = false;
    bool m_bCopy = false;
    std::string m_strTarget;
};

// What the current space lacks, noted when the dialog is made.
struct CRoomCleanupContents {
    bool m_bNoThings = false;
    bool m_bNoFurniture = false;
    bool m_bNoPaints = false;
};

enum class ECleanupFiles { None, Copy, Move, Delete };

// Everything the clean-up does, decided before anything is done.
struct CRoomCleanupPlan {
    // The question comes first; any answer but OK does nothing.
    bool m_bAsk = false;
    ECleanupFiles m_files = ECleanupFiles::None;
    // Each a pattern of names in the space's folder ("*.*" for every file).
    std::vector<std::string> m_patterns;
    // Every thing of the space removed after the files (all files chosen).
    bool m_bKillThings = false;
    bool m_bDeleteRecord = false;
    bool m_bRemoveFurniture = false;
    bool m_bRemovePaints = false;
    // The "Selections" values to store, in order.
    std::vector<std::pair<std::string, std::string>> m_settings;
};

// The choices read from "Selections" (with their defaults), those of absent kinds forced off.
CRoomCleanupChoices ReadCleanupChoices(const CRoomCleanupContents& contents);
// The choices of absent kinds forced off.
void ForceAbsentOff(CRoomCleanupChoices& choices, const CRoomCleanupContents& contents);
CRoomCleanupPlan PlanRoomCleanup(const CRoomCleanupChoices& choices,
                                 const CRoomCleanupContents& contents);

// The file loop: each plain file of the folder that a pattern matches (each file once) copied or
// moved into the target folder (made when missing; an existing file there only after the
// file-exists question says so) or deleted, with the progress dialog. The names that failed;
// a file the user chose to keep is no failure.
std::vector<std::string> RunCleanupFiles(const std::filesystem::path& folder, ECleanupFiles files,
                                         const std::vector<std::string>& patterns,
                                         const std::filesystem::path& target);

// The plan carried out on the space (null: only its files and settings) whose folder is
// strFolder (the record's folder text). One problem dialog lists the files that failed; the
// rest still runs.
void ExecuteRoomCleanup(const CRoomCleanupPlan& plan, const std::string& strFolder,
                        CSpaceRecord* pSpace, const std::string& strTarget);

// The absence notes of a space: no things, no furniture the record keeps, no paints.
CRoomCleanupContents CleanupContentsOf(const CSpaceRecord& space);

class CRoomCleanupDlg : public CModalDlg {
public:
    CRoomCleanupDlg() : CModalDlg(kRoomCleanupTemplate) {}

    // The space to clean up (null: only its folder's files) and its folder text.
    CSpaceRecord* m_pSpace = nullptr;
    std::string m_strFolder;
    CRoomCleanupContents m_contents;
    CRoomCleanupChoices m_choices;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnButton(int nId, IDialogView& view) override;

private:
    void ReadControls(IDialogView& view);
    void UpdateStates(IDialogView& view) const;
};

// The clean-up of the user's current own space: nothing while visiting or without a space. The
// dialog's result.
int RunRoomCleanupDlg();

// The thing-texts dialog: the thing's first and second text in edits 176 and 1252.
inline constexpr uint32_t kThingTextTemplate = 459;
inline constexpr int kIdThingTextFirst = 176;
inline constexpr int kIdThingTextSecond = 1252;

class CThingTextDlg : public CModalDlg {
public:
    CThingTextDlg() : CModalDlg(kThingTextTemplate) {}

    std::string m_strFirst;
    std::string m_strSecond;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
};

// The dialog over the two texts: true on OK with both replaced, false (untouched) on Cancel.
bool RunThingTextDlg(std::string& strFirst, std::string& strSecond);
