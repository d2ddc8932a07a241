// The paints folder: the pictures that space records paint with, gathered from the agency.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/errors/LogFile.h"
#include "base/ports/BusyScope.h"
#include "base/ports/ShellPort.h"
#include "base/text/TextTools.h"
#include "platform/files/FolderList.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "spaces/Agency.h"
#include "spaces/AgencyStrings.h"

namespace fs = std::filesystem;

// Yields the second backslash field of a line that starts with P: "P4\OAK.JPG\2" gives "OAK.JPG".
// A line of another kind, one without a backslash, or a field that IsAgencyItemName refuses gives
// an empty text, which ScanPaintRecord takes as no paint.
std::string PaintNameOfLine(std::string_view strLine) {
    if (strLine.empty() || strLine[0] != 'P') return {};
    size_t nFirst = strLine.find('\\');
    if (nFirst == std::string_view::npos) return {};
    std::string_view field = strLine.substr(nFirst + 1);
    // Without a second backslash find answers npos and the field runs to the end of the line.
    field = field.substr(0, field.find('\\'));
    if (!IsAgencyItemName(field)) return {};
    return std::string(field);
}

// Appends to names without clearing it and keeps duplicates; CopyPaint passes over a paint that is
// already there.
void ScanPaintRecord(std::string_view strText, std::vector<std::string>& names) {
    while (!strText.empty()) {
        size_t nEnd = strText.find('\n');
        std::string_view line = strText.substr(0, nEnd);
        // The npos case needs its own branch: npos + 1 wraps to 0, so substr would give back the
        // whole text and the loop would never end.
        strText = nEnd == std::string_view::npos ? std::string_view() : strText.substr(nEnd + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The cut comes before the parse, so a name that crosses the limit is judged in its
        // shortened form.
        std::string strName = PaintNameOfLine(line.substr(0, kPaintLineMax));
        if (!strName.empty()) names.push_back(std::move(strName));
    }
}

namespace {

// Every "*.SPT" below the folder, sub-folders included.
void CollectRecords(const fs::path& folder, std::vector<fs::path>& records, int nDepth) {
    // The starting folder counts as depth 0, so folders up to 32 levels below it are read and the
    // recursion stays bounded.
    if (nDepth > 32) return;
    for (const platform::CFolderEntry& entry : platform::FindFiles(folder.string() + "/*")) {
        fs::path path = folder / platform::AnsiToUtf8(entry.m_strName);
        if (entry.m_bFolder) {
            CollectRecords(path, records, nDepth + 1);
        } else if (platform::MatchFileName("*.SPT", entry.m_strName)) {
            records.push_back(path);
        }
    }
}

}  // namespace

// Does nothing when the name is refused, the paint is already in the folder or the agency has no
// such picture. The copy takes the file name found in the agency folder, not the spelling of the
// caller.
void CAgency::CopyPaint(std::string_view strName) const {
    if (!IsAgencyItemName(strName) || platform::MatchInFolder(m_hostPaints, strName)) return;
    std::optional<fs::path> source = platform::MatchInFolder(m_hostTypeFolder[kAgencyJPG], strName);
    if (!source) return;
    // With an error code the copy reports failure without throwing, so one bad picture does not
    // end the loops of FillPaints.
    std::error_code ec;
    fs::copy_file(*source, m_hostPaints / source->filename(), fs::copy_options::skip_existing, ec);
}

// Gathers from two sources: first the pictures named in the space records, then the agency's
// TEX*.JPG files, whether or not a record names them. An unreadable record is logged and passed
// over.
void CAgency::FillPaints() const {
    CBusyScope busy{uint32_t(kStrFillingPaints)};
    std::vector<fs::path> records;
    CollectRecords(platform::HostPath(m_strBase + "USER_SPC"), records, 0);
    for (const fs::path& record : records) {
        std::ifstream file(record, std::ios::binary);
        if (!file) {
            DebugLogF("FO '%s'\n", record.string().c_str());
            continue;
        }
        std::ostringstream text;
        text << file.rdbuf();
        std::vector<std::string> names;
        ScanPaintRecord(text.str(), names);
        for (const std::string& strName : names) CopyPaint(strName);
    }
    for (const platform::CFolderEntry& entry :
         platform::FindFiles(m_hostTypeFolder[kAgencyJPG].string() + "/TEX*.JPG"))
        if (!entry.m_bFolder) CopyPaint(entry.m_strName);
}

// The folder is filled only when it lists no picture at all; a single .jpg in it is enough to skip
// FillPaints. The second listing may still be empty.
std::vector<std::string> CAgency::ListPaints() const {
    auto list = [&] {
        std::vector<std::string> names;
        for (const platform::CFolderEntry& entry :
             platform::FindFiles(m_hostPaints.string() + "/*.jpg"))
            if (!entry.m_bFolder) names.push_back(entry.m_strName);
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return platform::AnsiCompareNoCase(a, b) < 0;
        });
        return names;
    };
    std::vector<std::string> names = list();
    if (!names.empty()) return names;
    FillPaints();
    return list();
}
