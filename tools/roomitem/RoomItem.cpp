/*
 * Turns room descriptions into room files, or checks that the existing files still match.
 * RunRoomItem sets up what the parser needs for the whole run, then takes the descriptions one by
 * one and afterwards looks for items that have none. Making and checking share MakeRoomItem: the
 * check lets it write a scratch file and compares the bytes, so both modes go through the same
 * parse and write. Failures travel up as a text in strError and are printed in one place.
 */
#include "tools/roomitem/RoomItem.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <system_error>

#include "base/errors/ErrorReport.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "platform/files/File.h"
#include "platform/files/TempFile.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"

namespace fs = std::filesystem;

namespace {

// Both extensions are upper case because FilesWith raises a file's extension before comparing:
// "Hall.rde" is found as ".RDE".
constexpr char kDescriptionExtension[] = ".RDE";
constexpr char kItemExtension[] = ".ROM";

// The parser's reports go to the maker's error stream instead of a box.
class CReportPort : public CNullToolkitPort {
public:
    explicit CReportPort(std::ostream& err) : m_err(err) {}
    // Answers at once with IDOK, so a report never holds up the run waiting for a user.
    int MessageBox(const std::string& strText, const std::string& strCaption, uint32_t) override {
        m_err << strCaption << strText << "\n";
        return IDOK;
    }

private:
    std::ostream& m_err;
};

// What a room's parse needs of the program: the atom table, and reports that are shown.
class CMakerScope {
public:
    // The members are initialised in the order of their declaration: symbols, main view, toolkit
    // port. The last two steps return the former value, which is kept for the destructor.
    explicit CMakerScope(std::ostream& err)
        : m_bSymbols(SymbolsInit()),
          m_nMainView(MainViewWindow.exchange(1)),
          m_pOldToolkit(InstallToolkitPort(std::make_shared<CReportPort>(err))) {}
    // Undoes the constructor in reverse order. The symbols are released only when this scope's
    // SymbolsInit succeeded.
    ~CMakerScope() {
        InstallToolkitPort(m_pOldToolkit);
        MainViewWindow = m_nMainView;
        if (m_bSymbols) SymbolsExit();
    }
    // A copy would restore the hooks and release the symbols a second time.
    CMakerScope(const CMakerScope&) = delete;
    CMakerScope& operator=(const CMakerScope&) = delete;
    bool Ready() const { return m_bSymbols; }

private:
    bool m_bSymbols;
    uintptr_t m_nMainView;
    std::shared_ptr<IToolkitPort> m_pOldToolkit;
};

bool ReadBytes(const fs::path& path, std::string& strBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    strBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The plain files of the folder with the extension (any case), in name order.
std::vector<fs::path> FilesWith(const fs::path& folder, std::string_view strExtension) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        std::string strExt = entry.path().extension().string();
        std::transform(strExt.begin(), strExt.end(), strExt.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        if (strExt == strExtension && entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the order of work and of the reports the same
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Makes the item into a scratch file and compares it with the one there.
bool CheckRoomItem(const std::string& strDescription, const fs::path& item, std::string& strError) {
    uint32_t nError = 0;
    const fs::path scratch = platform::CreateUniqueFile(platform::TempFolder(), "roomitem-",
                                                        kItemExtension, &nError);
    if (scratch.empty()) {
        strError = "no scratch file (error " + std::to_string(nError) + ")";
        return false;
    }
    std::string strMade, strKept;
    // The scratch file is read only when it was made; otherwise strError already holds
    // MakeRoomItem's reason.
    const bool bMade = MakeRoomItem(strDescription, scratch, strError) && ReadBytes(scratch, strMade);
    std::error_code ec;
    // Removed before the result is looked at, so a failed make leaves no scratch file behind
    // either.
    fs::remove(scratch, ec);
    if (!bMade) return false;
    if (!ReadBytes(item, strKept)) {
        strError = item.string() + " is missing";
        return false;
    }
    // The comparison is byte for byte, so whatever goes into a room file must come out the same on
    // each run, or unchanged items would fail.
    if (strKept != strMade) {
        strError = item.string() + " is not what its description makes now";
        return false;
    }
    return true;
}

}  // namespace

bool MakeRoomItem(const std::string& strDescription, const fs::path& item, std::string& strError) {
    CRoom room;
    std::string strName;
    if (!room.LoadDescription(strDescription, nullptr, 1, strName, size_t(kRoomMaxName), nullptr)) {
        strError = strDescription + " does not parse";
        return false;
    }
    const std::string strStem = fs::path(strDescription).stem().string();
    // The comparison is case-sensitive: "Hall.RDE" must describe "Hall", and neither "Lobby" nor
    // "HALL" will do.
    if (strName != strStem) {
        strError = strDescription + " describes the room '" + strName + "', not '" + strStem + "'";
        return false;
    }
    // The item is opened only after the parse and the name check, so a bad description leaves an
    // existing item untouched.
    platform::File file;
    platform::FileException error;
    if (!file.Open(item.string(), platform::File::modeCreate | platform::File::modeWrite, &error)) {
        strError = item.string() + " cannot be written (error " +
                   std::to_string(error.OsError()) + ")";
        return false;
    }
    if (!room.Write(file, CRoomFileLists{})) {
        strError = item.string() + " cannot be written";
        return false;
    }
    file.Close();
    return true;
}

int RunRoomItem(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const bool bCheck = !args.empty() && args[0] == "--check";
    const size_t nFirst = bCheck ? 1 : 0;
    // Exactly two folders must follow the optional switch: three arguments with --check (nFirst is
    // 1), two without.
    if (args.size() != nFirst + 2) {
        err << "usage: roomitem [--check] DESCRIPTIONS ITEMS\n";
        return 2;
    }
    const fs::path descriptions = args[nFirst], items = args[nFirst + 1];
    std::error_code ec;
    if (!fs::is_directory(descriptions, ec) || !fs::is_directory(items, ec)) {
        err << "roomitem: " << descriptions.string() << " and " << items.string()
            << " must be folders\n";
        return 2;
    }
    // Must stay alive until the last description is done, as each parse relies on the symbols and
    // the report port it installs.
    CMakerScope scope(err);
    if (!scope.Ready()) {
        err << "roomitem: the atom table cannot be made\n";
        return 1;
    }
    int nResult = 0;
    std::vector<std::string> made;
    for (const fs::path& description : FilesWith(descriptions, kDescriptionExtension)) {
        const std::string strName = description.stem().string();
        const fs::path item = items / (strName + kItemExtension);
        std::string strError;
        const bool bDone = bCheck ? CheckRoomItem(description.string(), item, strError)
                                  : MakeRoomItem(description.string(), item, strError);
        // A failure is recorded and the loop goes on, so one run reports every bad description.
        if (!bDone) {
            err << "roomitem: " << strError << "\n";
            nResult = 1;
            continue;
        }
        // Only successes are listed; the pass over the items below skips them.
        made.push_back(strName);
        out << (bCheck ? "same " : "made ") << item.string() << "\n";
    }
    // Every shipped room has its description, so that it can be made again.
    for (const fs::path& item : FilesWith(items, kItemExtension)) {
        if (std::find(made.begin(), made.end(), item.stem().string()) != made.end()) continue;
        if (fs::exists(descriptions / (item.stem().string() + kDescriptionExtension), ec))
            continue;  // its description failed and is reported above
        // This counts as a failure when making as well as when checking: a lone Hall.ROM gives
        // exit code 1 in both modes.
        err << "roomitem: " << item.string() << " has no description\n";
        nResult = 1;
    }
    return nResult;
}
