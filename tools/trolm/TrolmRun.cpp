// trolm run [--store PATH] FILE [FUNCTION [ARG...]]: imports the entities of a source file into
// a source store, compiles them and calls a FUNCTION with the arguments as STRINGs.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/sync/SpinLock.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "tools/trolm/Trolm.h"
#include "tools/trolm/TrolmSource.h"

namespace fs = std::filesystem;

namespace {

// A text as one item of standard error, ending with its own line feed; its lines keep their
// breaks, and every other byte outside printable ASCII is escaped.
void PrintError(const std::string& strText) {
    std::string strOut;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        strOut += TrolmEscape(std::string_view(strText).substr(nStart, nEnd - nStart)) + "\n";
        nStart = nEnd + 1;
    }
    if (strOut.empty()) strOut = "\n";
    std::fputs(strOut.c_str(), stderr);
}

// The compiler's messages and the run-time reports go to standard error while the command runs;
// the hooks are put back however it ends.
class CRunReports {
public:
    CRunReports() {
        m_prevMessages = SetCompilerMessageHook([this](int nLevel, const std::string& strText) {
            {
                std::lock_guard guard(m_mutex);
                m_strLastCompile = strText;
            }
            PrintError(strText);
            // Errors (level 0) and what ended a compilation; warnings and notes do not count.
            if (nLevel <= 0) ++m_nCompileErrors;
        });
        m_prevReports = SetRunTimeReportHook([](const std::string& strHeader, const char* pszText) {
            PrintError(strHeader + ": " + pszText);
        });
        // A program error raised inside a system function says its cause here; the run-time
        // report that follows only names the exception.
        // While the file is compiled the boxes are on: every box comes here, and a compiler
        // message, printed already, comes again as its box.
        m_prevAppReports = SetAppReportHook(
            [this](const std::string& strCaption, const std::string& strText) {
                {
                    std::lock_guard guard(m_mutex);
                    std::string_view last = m_strLastCompile;
                    if (!last.empty() && std::string_view(".:?").find(last[0]) != last.npos)
                        last.remove_prefix(1);
                    if (!m_strLastCompile.empty() && last == strText) {
                        m_strLastCompile.clear();
                        return;
                    }
                }
                PrintError(strCaption + ": " + strText);
            });
    }
    ~CRunReports() {
        SetAppReportHook(std::move(m_prevAppReports));
        SetRunTimeReportHook(std::move(m_prevReports));
        SetCompilerMessageHook(std::move(m_prevMessages));
    }
    CRunReports(const CRunReports&) = delete;
    CRunReports& operator=(const CRunReports&) = delete;

    uint32_t CompileErrors() const { return m_nCompileErrors; }

private:
    CompilerMessageHook m_prevMessages;
    RunTimeReportHook m_prevReports;
    AppReportHook m_prevAppReports;
    std::atomic<uint32_t> m_nCompileErrors = 0;  // script threads compile too
    std::mutex m_mutex;                          // guards m_strLastCompile
    std::string m_strLastCompile;
};

// Without internal output a run-time error ends the script call instead of asking on (the
// tool's boxes are answered at once), as in the client without that switch.
class CNoInternalOutput {
public:
    CNoInternalOutput() : m_nShow(ShowInternal.exchange(0)) {}
    ~CNoInternalOutput() { ShowInternal = m_nShow; }
    CNoInternalOutput(const CNoInternalOutput&) = delete;
    CNoInternalOutput& operator=(const CNoInternalOutput&) = delete;

private:
    uint32_t m_nShow;
};

int Usage(const char* pszWhy) {
    std::fprintf(stderr,
                 "trolm run: %s\nusage: trolm run [--store PATH] FILE [FUNCTION [ARG...]]\n",
                 pszWhy);
    return kTrolmUsage;
}

}  // namespace

int TrolmRun(CTrolmSession& session, std::span<char* const> args) {
    std::optional<fs::path> store;
    size_t i = 0;
    while (i < args.size() && std::strncmp(args[i], "--", 2) == 0) {
        if (std::strcmp(args[i], "--store") != 0 || i + 1 >= args.size())
            return Usage("unknown option");
        store = args[i + 1];
        i += 2;
    }
    if (i >= args.size()) return Usage("a source file expected");
    std::error_code ec;
    const char* pszFile = args[i++];
    fs::path file = fs::absolute(pszFile, ec);
    // Read once here, so that a file that cannot be read is reported as such, not as a file
    // without a FUNCTION.
    std::string strSource;
    if (ec || !TrolmReadFile("run", pszFile, strSource)) return kTrolmUsage;
    std::string strFunction = i < args.size() ? args[i++] : "Main";
    std::vector<std::string> runArgs(args.begin() + ptrdiff_t(i), args.end());

    CRunReports reports;
    // A store of its own, as "code" makes: a base folder named with --home may be a real one,
    // whose source store a run must never replace.
    fs::path storeFile = store ? fs::absolute(*store, ec) : session.Home() / "TROLMRUN.AKA";
    bool bKept = store && fs::exists(storeFile, ec);
    // Only a regular file is a store: a folder or a FIFO would be renamed as damaged, or block.
    if (bKept && !fs::is_regular_file(storeFile, ec)) {
        std::fprintf(stderr, "trolm run: not a source store: %s\n", storeFile.string().c_str());
        return kTrolmUsage;
    }
    if (!bKept) {
        // A new store holds the file's entities alone.
        CAkasha creator;
        creator.CreateNew(storeFile, file);
        bool bMade = creator.IsOpen();
        // A store without a FUNCTION cannot be opened: it counts as damaged.
        uint32_t nFunctions = creator.ListCount(kSourceFunction);
        creator.Close();
        if (!bMade) {
            std::fprintf(stderr, "trolm run: cannot make the source store %s\n",
                         storeFile.string().c_str());
            return kTrolmUsage;
        }
        if (nFunctions == 0) {
            std::fprintf(stderr, "trolm run: no FUNCTION in %s\n", pszFile);
            return kTrolmCompileError;
        }
    }
    std::string strError;
    if (!ScriptSystemOpenStore(storeFile, "", strError)) {
        std::fprintf(stderr, "trolm run: %s %s\n", strError.c_str(), storeFile.string().c_str());
        return kTrolmUsage;
    }
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    // A kept store takes the file's texts over its own, dropping what was compiled from them.
    if (bKept) pStore->ImportSourceFile(file, false, false, false);

    // Everything is compiled before anything runs, so that a compile error is found whatever
    // the run would have reached.
    {
        COwnerMutexGuard<RecordingOwnerSpinMutex> lock(SourceLock());
        pStore->ProvideAll();
    }
    if (reports.CompileErrors() != 0) return kTrolmCompileError;
    uint32_t nAtom = Symbols.Add(strFunction.c_str());
    if (!RoutineTable() || !RoutineTable()->Get(nAtom)) {
        std::fprintf(stderr, "trolm run: no FUNCTION %s in %s\n", strFunction.c_str(), pszFile);
        return kTrolmCompileError;
    }

    RuntimeThread& thread = CurrentRuntimeThread();
    // The strings live in the value heap, rooted until the call has them on its stack.
    std::deque<CPolyRoot> roots;
    for (const std::string& strArg : runArgs)
        roots.emplace_back(thread,
                           sim::NewStringCopy(thread, strArg.data(), uint32_t(strArg.size())));
    std::vector<CPoly> values;
    for (CPolyRoot& root : roots) values.push_back(root.Value());
    CPoly result;
    int nRan;
    {
        CNoInternalOutput noBoxes;
        nRan = SimCallFunction(nAtom, result, uint32_t(values.size()), values.data(), thread);
        if (nRan) {
            CStringSpan text = result.AsStringSpan();
            std::string strText = TrolmEscape({text.m_pChars, text.m_nLength});
            std::fputs(strText.c_str(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
        // Threads the script started end before the modules do.
        SimJoinThreads();
    }
    if (!nRan) {
        std::fprintf(stderr, "trolm run: %s ended without RETURN\n", strFunction.c_str());
        return kTrolmRunError;
    }
    return kTrolmOk;
}
