#pragma once

// The spaces list: one record per space of the user's house below the settings' "SPID" key,
// named by the space's GUID text. PATH names the space's folder (a record without a usable PATH
// counts as absent), NAME its display name, COMMENT, PASSWORD (the entry password, kept as the
// record format stores it and never logged, traced or shown), FLAGS the access flag word, FROM
// the room it was made from and BROM the room it uses. Also the three options the module reads.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/ports/SpacesPort.h"
#include "platform/crypto/Guid.h"

class CSpaceRecord;
class CStyleFont;

// The entry space: never removed.
inline constexpr char kEntrySpaceGuidText[] = "{BE008BF1-4257-4E40-96A4-ED66F138A2FC}";
platform::GUID EntrySpaceGuid();
// Read sizes of the record's texts.
inline constexpr size_t kSpaceListNameMax = 64;
inline constexpr size_t kSpaceListPathMax = 260;
// Numbered space folders tried below the user's folder.
inline constexpr int32_t kSpaceFolderNumbers = 60000;
// The error the walk of the list reports when its key cannot be opened.
inline constexpr int kSpaceListAppError = 111;

// "SPID\{GUID}", the section of a record for the settings layer.
std::string SpaceSection(const platform::GUID& guid);
// "<base path>\SPID\{GUID}", the full key writers use.
std::string SpaceKeyPath(const platform::GUID& guid);

// The record with path (at most 259 characters), name (64), BROM, flags, password (31) and
// comment; m_strFrom stays empty. Nothing when PATH is missing, shorter than 2 characters,
// outside the folders the path guard permits, or no existing folder. Without bCheckPath the
// record is read whatever its PATH says.
std::optional<CSpaceKeyRecord> ReadSpaceKey(const platform::GUID& guid, bool bCheckPath = true);
// Writes the texts given (the room as FROM and BROM) and always FLAGS; an open valid space takes
// the flags at once and the rooms window rereads its entry. The result of writing FLAGS.
bool UpdateSpaceKey(const platform::GUID& guid, const CSpaceKeyValues& values);
// UpdateSpaceKey with the flag word built from the record's entry mode, rights and maximum alone.
bool SetSpaceFlagsFromRecord(const CSpaceRecord& space);
// FROM (bFrom) or BROM; false when it is empty.
bool GetSpaceFromRoom(const platform::GUID& guid, std::string& strRoom, bool bFrom);
bool SetSpaceFromRoom(const platform::GUID& guid, const std::string& strRoom, bool bFrom);
// NAME, at most 64 characters; empty without a record.
std::string GetSpaceNameByGuid(const platform::GUID& guid);
// The atom of PATH; a PATH that is empty or no existing folder is first replaced by a new
// numbered folder. 0 when none could be made.
uint32_t GetSpacePathAtom(const platform::GUID& guid);
// PATH; false (and empty) when it is empty.
bool GetSpacePathByGuid(const platform::GUID& guid, std::string& strPath);
// The first record whose PATH equals the text without regard to case (at most 260 characters)
// and whose key name is a GUID; false for none, and after the error report when the list's key
// cannot be opened.
bool FindSpaceByPath(std::string_view strPath, platform::GUID& guid);
// FindSpaceByPath that passes over the record of pSkip.
bool FindSpaceByPathExcept(std::string_view strPath, const platform::GUID* pSkip,
                           platform::GUID& guid);
// Whether two space folders are the same text without regard to case.
bool SameSpacePath(std::string_view a, std::string_view b);
// The host folder of a space's PATH when the path guard permits it (a relative PATH lies under
// the base folder); nothing otherwise.
std::optional<std::filesystem::path> GuardSpacePath(std::string_view path);
// Makes the lowest numbered folder (0 to 59999) that does not exist below the user's folder and
// gives its path with the trailing backslash; false when every number is taken or the folder
// cannot be made.
bool MakeNumberedSpaceFolder(std::string& strPath);
// The same below any folder, with the numbers 0 to nNumbers - 1.
bool MakeNumberedFolder(const std::string& strFolder, int32_t nNumbers, std::string& strPath);

// Whether strText is the space's stored entry password: the secret is compared here and goes no
// further. A text longer than the stored field can hold never matches.
bool CheckSpacePassword(const platform::GUID& guid, std::string_view strText);
// The comparison itself, in time that does not depend on where the texts differ.
bool SamePassword(std::string_view strStored, std::string_view strText);

// The options: the longest visit history (1 to 63), restoring the main window when a visitor
// arrives, opening received files and handing received actor packages to the downloader; the
// small font (size 8) made once. SpaceOptionsExit deletes the font.
struct CSpaceOptions {
    int32_t m_nMaxNumVisit = 20;
    bool m_bRestoreOnVisitor = true;
    bool m_bOpenXferedFile = false;
    bool m_bOpenXferedQBXFile = false;
};
int ReadSpaceOptions();
int SpaceOptionsExit();
CSpaceOptions SpaceOptions();
// The options dialog's change, in effect at once.
void SetSpaceOptions(const CSpaceOptions& options);
std::shared_ptr<CStyleFont> SpaceSmallFont();
