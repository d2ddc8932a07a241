// Script sources from text files into the store: one file, and a new store built from the
// script files of a folder.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "base/ports/ShellPort.h"
#include "platform/files/File.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SourceText.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/shell/ShellCalls.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "SourceImport.cpp";
// The host's codes of the refusals below, as its file functions give them.
constexpr uint32_t kErrorAccessDenied = 5;
// Both codes are picked here, for files turned down before an open is tried. A failed open gets
// its code from errno instead.
constexpr uint32_t kErrorFileTooLarge = 223;

// Imported first, in this order, when a new store is built; the first defines the store.
constexpr std::array<const char*, 6> kShippedFiles = {"system.uni",        "system_furniture.uni",
                                                      "system_actors.uni", "ambrixui.uni",
                                                      "rocoqf.uni",        "newcam.uni"};

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

// "*" any run, "?" any one character, without regard to case, as the host's file search did.
bool MatchWild(std::string_view pattern, std::string_view name) {
    if (pattern.empty()) return name.empty();
    // The star tries each split of the name and matches the rest of the pattern against what
    // remains. For "*.uni" and "a.uni", the rest ".uni" first meets "a.uni" and fails at the dot,
    // then meets ".uni" and succeeds.
    if (pattern[0] == '*') {
        // The bound takes in name.size(), so the star may swallow the whole name; that is how "*"
        // alone matches.
        for (size_t i = 0; i <= name.size(); ++i)
            if (MatchWild(pattern.substr(1), name.substr(i))) return true;
        return false;
    }
    // "?" needs a character to stand for, so a used-up name fails here. The test also keeps
    // name[0] below within range.
    if (name.empty()) return false;
    if (pattern[0] != '?' &&
        platform::AnsiUpper(uint8_t(pattern[0])) != platform::AnsiUpper(uint8_t(name[0])))
        return false;
    return MatchWild(pattern.substr(1), name.substr(1));
}

// The path stays as the folder gave it, for opening the file; the 1252 name serves the pattern,
// the shipped-name test and the sort.
struct CScriptFile {
    fs::path m_path;
    std::string m_strName;  // 1252
    fs::file_time_type m_modified;
};

// The script files of the pattern's folder, oldest first (or newest first), without folders
// and names that begin with ".".
std::vector<CScriptFile> ListScriptFiles(const fs::path& folder, std::string_view namePattern,
                                         bool bOldestFirst) {
    std::vector<CScriptFile> files;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty list. Errors of a single entry go
    // to ecEntry, so that they do not end the walk.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ecEntry;
        if (it->is_directory(ecEntry)) continue;
        std::string strName = platform::Utf8ToAnsi(it->path().filename().string());
        if (strName.starts_with('.') || !MatchWild(namePattern, strName)) continue;
        // On an error this gives the smallest time there is, so such a file sorts as the oldest.
        fs::file_time_type modified = it->last_write_time(ecEntry);
        files.push_back({it->path(), strName, modified});
    }
    // Equal times fall back to the name, ascending in both directions, so the import order does
    // not hang on the order in which the folder lists its files.
    std::stable_sort(files.begin(), files.end(), [&](const CScriptFile& a, const CScriptFile& b) {
        if (a.m_modified != b.m_modified)
            return bOldestFirst ? a.m_modified < b.m_modified : a.m_modified > b.m_modified;
        return a.m_strName < b.m_strName;
    });
    return files;
}

// Lets BuildNew pass over files of the folder that it has already imported by their fixed names.
bool IsShippedName(std::string_view name) {
    for (const char* pszShipped : kShippedFiles)
        if (platform::AnsiCompareNoCase(name, pszShipped) == 0) return true;
    return false;
}

// The text brings its own line end, also when the time cannot be read, because the log line it
// closes has none.
std::string CTimeText(const fs::path& file) {
    std::error_code ec;
    fs::file_time_type modified = fs::last_write_time(file, ec);
    if (ec) return "\n";
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(modified));
    char buf[32];
    std::tm local{};
    localtime_r(&t, &local);
    // The C library's ctime form: "Wed Jun 30 21:49:08 1993\n".
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y\n", &local);
    return buf;
}

// The store keeps the entity as far as it fits and nothing after it: the user must hear of both.
void ReportEntityCut(const std::string& strFile, const CSourceCut& cut) {
    // An ON entity is named by class and method, "Door Open"; the other kinds leave m_strClass
    // empty and show the name alone.
    std::string strName = cut.m_header.m_strClass.empty()
                              ? cut.m_header.m_strName
                              : cut.m_header.m_strClass + " " + cut.m_header.m_strName;
    char szText[1024];
    BufPrintFL(szText, sizeof szText,
               "%s %s(%u): longer than %u characters at line %u: the entity is cut there, and "
               "the rest of '%s' is not imported",
               SourceTypeName(cut.m_header.m_nKind), strName.c_str(), cut.m_nHeaderLine,
               unsigned(kMaxEntityText), cut.m_nCutLine, strFile.c_str());
    SourceErrorReport(szText, kModule, __LINE__);
}

}  // namespace

uint64_t CAkasha::_FileToAkasha(const fs::path& file, std::vector<std::string>* pExec,
                                bool bPreserve) {
    const std::string strFile = file.string();
    if (strFile.find('{') == std::string::npos) {
        std::error_code ec;
        uintmax_t nSize = fs::file_size(file, ec);
        DebugLogF("Akasha: %s (%ld) %s", strFile.c_str(), ec ? -1L : long(nSize),
                  CTimeText(file).c_str());
    }
    // The flag is put back after the entities are stored, so an import by itself does not change
    // whether the store counts as modified.
    const bool bModified = m_bModified;
    // Only a plain file the store could hold is read: a FIFO would block the import, a device
    // never end it, and a file beyond the limit could never be stored.
    std::error_code ecKind;
    fs::file_status status = fs::status(file, ecKind);
    // A path that does not exist or is a folder passes these tests and is turned down after the
    // open. file_size answers the largest value on an error, which would look too large; hence the
    // check of ecSize behind it.
    uint32_t nRefused = 0;
    if (!ecKind && fs::exists(status) && !fs::is_regular_file(status) &&
        !fs::is_directory(status))
        nRefused = kErrorAccessDenied;
    else if (std::error_code ecSize; fs::is_regular_file(status) &&
                                     fs::file_size(file, ecSize) > kMaxSourceFileSize && !ecSize)
        nRefused = kErrorFileTooLarge;
    if (nRefused) {
        AppErrorBox(strFile.c_str(), kModule, __LINE__, nRefused, true);
        return 0;
    }
    // Binary, so that the reader sees CR LF itself and its position counts the bytes of the file.
    std::ifstream in(file, std::ios::binary);
    std::error_code ecDir;
    if (!in || fs::is_directory(file, ecDir)) {
        // errno may be 0 here, for the stream does not promise to set it; "not found" then stands
        // in, so that the box has a code to show.
        int nErr = errno ? errno : ENOENT;
        AppErrorBox(strFile.c_str(), kModule, __LINE__, platform::SystemErrorFromErrno(nErr), true);
        return 0;
    }
    size_t nCollected = 0;
    // The splitter calls the first function with each finished entity and the second with each
    // command line, in file order. Both run inside Piece or Finish, so the locals they capture are
    // still alive.
    CSourceSplitter splitter(
        [&](const CSourceEntity& entity) {
            const CEntityHeader& header = entity.m_header;
            const char* pszClass = header.m_strClass.empty() ? nullptr : header.m_strClass.c_str();
            // With bPreserve an entity the store already has keeps its text and the new one is
            // passed over. A name without an atom goes straight on to StoreSource.
            if (bPreserve) {
                uint32_t nAtom = Symbols.Find(header.m_strName.c_str());
                if (nAtom && IsSource(header.m_nKind, nAtom, pszClass)) return;
            }
            StoreSource(header.m_nKind, header.m_strName.c_str(), pszClass, entity.m_strText.data(),
                        int32_t(entity.m_strText.size()));
        },
        [&](std::string_view command) {
            std::string strCommand(command);
            char cLetter = command.empty() ? '\0' : command[0];
            if (cLetter == 'V') {
                // A version conflict is only logged; the entities after it are imported all the
                // same.
                if (!SourceVersionAccepted(command))
                    DebugLogF("_FileToAkasha(%s) with version conflict: %s\n", strFile.c_str(),
                              strCommand.c_str());
            } else if (cLetter == 'E') {
                // Without a list to collect into, or while TheAkasha() gives nothing, the command
                // is logged and dropped, and does not count in nCollected.
                if (!pExec)
                    DebugLogF("_FileToAkasha(%s) without ppcstrExec for exec command: %s\n",
                              strFile.c_str(), strCommand.c_str());
                else if (!TheAkasha())
                    DebugLogF("Ignored exec command %s during AkashaInit(%s)\n", strCommand.c_str(),
                              strFile.c_str());
                else {
                    // The letter "E" is dropped and the rest kept with its line end: "----#Efoo"
                    // arrives as "Efoo\n" and is collected as "foo\n".
                    pExec->push_back(strCommand.substr(1));
                    ++nCollected;
                }
            } else {
                DebugLogF("_FileToAkasha(%s) with unknown command: %s\n", strFile.c_str(),
                          strCommand.c_str());
            }
        });
    // A short read at the end of the file sets the stream's fail state but still reports its bytes
    // through gcount; the next call then gives 0, which the reader takes as the end.
    CSourcePieceReader reader([&](char* pBuf, size_t n) {
        in.read(pBuf, std::streamsize(n));
        return size_t(in.gcount());
    });
    std::string piece;
    bool bLineEnd = false;
    bool bGoOn = true;
    while (bGoOn && reader.Next(piece, bLineEnd)) bGoOn = splitter.Piece(piece, bLineEnd);
    // The last entity has no following header to close it, so Finish hands it on. After a cut the
    // splitter has already done so.
    if (bGoOn) splitter.Finish();
    if (const CSourceCut* pCut = splitter.Cut()) ReportEntityCut(strFile, *pCut);
    // A file holding nothing but collected exec commands is valid too, so the box needs both
    // counts to be empty.
    if (!splitter.FoundHeader() && nCollected == 0) {
        char szText[1024];
        BufPrintFL(szText, sizeof szText, ".File '%s' does not contain valid source code entities",
                   strFile.c_str());
        AppMessageBox(szText, kModule, __LINE__);
    }
    m_bModified = bModified;
    // After a cut this is less than the file size, since reading stopped at the line that no
    // longer fitted.
    return reader.Position();
}

namespace {

// The commands run after the file's entities are stored, outside the lock, so that they may use
// what the file defined.
void RunExecCommands(const std::vector<std::string>& execs) {
    for (const std::string& strCommand : execs) RunTimeTextExecLine(strCommand);
}

}  // namespace

// Collects the exec commands while the file is stored and runs them after the block. Answers the
// bytes read, 0 when the file was refused or could not be opened. The third parameter is not used.
uint64_t CAkasha::ImportSourceFile(const fs::path& file, bool bRefreshOnly, bool, bool bPreserve) {
    std::vector<std::string> execs;
    uint64_t nRead = 0;
    {
        // Declared before the bulk change, so it is released after it: the bulk change ends while
        // the lock is still held.
        CSourceLockGuard lock(SourceLock());
        CAkashaBulkChange bulk(*this);
        m_bRefreshOnly = bRefreshOnly;
        nRead = _FileToAkasha(file, &execs, bPreserve);
    }
    RunExecCommands(execs);
    return nRead;
}

// The chunks go through the work buffer, so the caller holds the source lock.
bool CAkasha::CopyStreamToFile(platform::CStream& source, const fs::path& file,
                               uint32_t& nLastChunk) {
    // Holds the size of the last chunk, not the total: chunks of 100 and 40 bytes leave 40.
    // Callers may only ask whether it is above 0, meaning that something was copied.
    nLastChunk = 0;
    if (!m_pWorkBuf) return false;
    const std::string strFile = file.string();
    platform::File out;
    platform::FileException error;
    if (!out.Open(strFile, platform::File::modeCreate | platform::File::modeWrite, &error)) {
        AppErrorBox(strFile.c_str(), kModule, __LINE__, error.OsError(), true);
        return false;
    }
    char* pBuf = m_pWorkBuf.get();
    try {
        for (;;) {
            uint32_t nRead = 0;
            platform::StgResult r = source.Read(pBuf, kAkashaBufSize, &nRead);
            if (platform::StgFailed(r)) {
                StgErrorBox(r, "IMPORT STREAM", kModule, __LINE__, false);
                // Part of the file may already be written; the 0 keeps a caller that looks at the
                // count alone from taking that part for the whole stream.
                nLastChunk = 0;
                return false;
            }
            if (nRead == 0) break;
            out.Write(pBuf, nRead);
            nLastChunk = nRead;
        }
        // Closed inside the try, so that a FileException thrown here is reported like one from
        // Write.
        out.Close();
    } catch (const platform::FileException& e) {
        AppErrorBox(strFile.c_str(), kModule, __LINE__, e.OsError(), true);
        nLastChunk = 0;
        return false;
    }
    return true;
}

// Takes the way over a file: the stream is copied to disk and then read by _FileToAkasha like a
// source file.
uint64_t CAkasha::ImportUNI(platform::CStream& source, bool bPreserve) {
    std::vector<std::string> execs;
    uint64_t nRead = 0;
    {
        CSourceLockGuard lock(SourceLock());
        CAkashaBulkChange bulk(*this);
        // The name is fixed, so the lock must span both the copy and the import; otherwise a
        // second import could overwrite the file before it is read.
        const fs::path file = platform::BaseFolder() / kImportStreamFile;
        uint32_t nLast = 0;
        // An empty stream ends here with 0, without the box about missing entities.
        if (CopyStreamToFile(source, file, nLast) && nLast > 0)
            nRead = _FileToAkasha(file, &execs, bPreserve);
    }
    RunExecCommands(execs);
    return nRead;
}

// Copies the stream to the file and stores no entities. The result is the last chunk's size, 0 for
// an empty stream or a failure.
uint32_t CAkasha::ImportStream(platform::CStream& source, const fs::path& file) {
    CSourceLockGuard lock(SourceLock());
    uint32_t nLast = 0;
    CopyStreamToFile(source, file, nLast);
    return nLast;
}

// Answers the bytes read from the first script file; 0 means that the store could not be set up or
// that nothing was read, and BuildNew gives up on it.
uint64_t CAkasha::CreateNew(const fs::path& file, const fs::path& first) {
    const std::string strFile = file.string();
    DebugLogF("Creating Akasha file %s\n", strFile.c_str());
    CSourceLockGuard lock(SourceLock());
    // The store open until now is let go first, since the members are about to take the new root
    // and its storages.
    Release();
    const uint32_t nMode = OpenMode() | platform::STGM_CREATE;
    platform::StgResult r = platform::CompoundFile::Create(strFile, nMode, &m_pRoot);
    if (platform::StgFailed(r)) {
        Release();
        StgErrorBox(r, strFile.c_str(), kModule, __LINE__, false);
        return 0;
    }
    m_file = file;
    // Each kind gets a storage of its own, moved into the member that holds it. If one cannot be
    // made, the whole new store is released, so no half-built set of storages stays in use.
    for (uint32_t nKind : {kSourceFunction, kSourcePosture, kSourceTemplate, kSourceClass}) {
        const char* pszName = nKind == kSourceFunction   ? "FUNCTIONS"
                              : nKind == kSourcePosture  ? "POSTURES"
                              : nKind == kSourceTemplate ? "TEMPLATES"
                                                         : "CLASSES";
        std::unique_ptr<platform::CStorage> pStorage;
        r = m_pRoot->CreateStorage(pszName, nMode, &pStorage);
        if (platform::StgFailed(r)) {
            Release();
            StgErrorBox(r, pszName, kModule, __LINE__, false);
            return 0;
        }
        (nKind == kSourceFunction   ? m_pFunctions
         : nKind == kSourcePosture  ? m_pPostures
         : nKind == kSourceTemplate ? m_pTemplates
                                    : m_pClasses) = std::move(pStorage);
    }
    // Takes the source lock again while this method holds it, so the lock has to admit its owner a
    // second time.
    uint64_t nRead = ImportSourceFile(first, false, false, true);
    // What the first file brought in is the starting state of the store, not a change to it.
    m_bModified = false;
    return nRead;
}

// Answers -1 when the pattern finds no file, 0 when CreateNew fails and 1 when the run is through.
int CAkasha::BuildNew(const fs::path& file, const std::string& strPattern) {
    // Cut behind the last separator of either kind: "scripts\*.uni" gives the folder "scripts" and
    // the names "*.uni".
    size_t nCut = strPattern.find_last_of("\\/");
    std::string strFolder = nCut == std::string::npos ? std::string() : strPattern.substr(0, nCut);
    std::string strNames = nCut == std::string::npos ? strPattern : strPattern.substr(nCut + 1);
    fs::path folder = platform::HostPath(strFolder);
    // All imports below preserve what is stored, so of two files with the same entity the one
    // imported first wins. Oldest first, the default, therefore keeps the oldest text, and the
    // other setting the newest.
    bool bOldestFirst = RegGetProductString("Settings", "NoOverwrite", "1") == "1";
    std::vector<CScriptFile> files = ListScriptFiles(folder, strNames, bOldestFirst);
    // Leaves before CreateNew, so a pattern without a match does not touch the present store.
    if (files.empty()) {
        DebugLogF("Couldn't find '%s'\n", strPattern.c_str());
        return -1;
    }
    DebugLogF("Found %u files in '%s'\n", unsigned(files.size()), strPattern.c_str());

    char szCaption[160];
    bool bGerman = ShellPort()->GermanUI();
    BufPrintFL(szCaption, sizeof szCaption,
               bGerman ? "Erzeuge neue Akasha-Datei.\n%u Dateien werden importiert."
                       : "Creating new Akasha file.\n%u files have to be imported.",
               unsigned(files.size()));
    OpenProgressDlg(szCaption);
    auto closeProgress = [] { ProgressDlgClose(); };
    double dPos = 0;
    auto moveOn = [&](double dSteps) {
        dPos = std::min(100.0, dPos + dSteps);
        SetProgressDlgPos(int32_t(dPos));
    };
    // Nine files give steps of 8. The shipped files take 3 + 2 + 2 + 1 + 1 + 1 = 10 of them, which
    // is 80 percent; moveOn stops at 100 however many follow.
    const double dStep = 80.0 / double(files.size() + 1);
    auto shipped = [&](const char* pszName) {
        return platform::HostPath(strFolder.empty() ? std::string(pszName)
                                                    : strFolder + "\\" + pszName);
    };

    if (CreateNew(file, shipped(kShippedFiles[0])) == 0) {
        closeProgress();
        return 0;
    }
    moveOn(3 * dStep);
    // The results are not looked at: a shipped file that fails has shown its box, and the build
    // goes on with the next.
    for (size_t i = 1; i < kShippedFiles.size(); ++i) {
        ImportSourceFile(shipped(kShippedFiles[i]), false, false, true);
        moveOn(i <= 2 ? 2 * dStep : dStep);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (IsShippedName(files[i].m_strName)) continue;
        uint64_t nRead = ImportSourceFile(files[i].m_path, false, false, true);
        // The last file does not move the bar, as the dialog closes right after it.
        if (i + 1 < files.size() && dPos < 100) {
            // Larger files count for more: 600000 bytes read pass the first two limits and make 3
            // steps.
            double dSteps = 1;
            if (nRead > 100000) ++dSteps;
            if (nRead > 500000) ++dSteps;
            if (nRead > 5000000) ++dSteps;
            moveOn(dSteps * dStep);
        }
    }
    closeProgress();
    return 1;
}
