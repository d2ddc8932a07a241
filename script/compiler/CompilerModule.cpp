// What outlives a single compilation: the option blocks, the pragma names, start and end.
#include <array>
#include <string>
#include <utility>

#include "base/errors/AppException.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "script/compiler/CodeGenStmt.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SharedNames.h"
#include "script/compiler/WorkBuf.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Extern.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"

namespace {

CompilerOptionBlock StringOptionDefaults() {
    CompilerOptionBlock block = kRunTimeTextOptions;
    block[kOptByCopy] = 0;
    return block;
}

}  // namespace

CSharedOptionBlock CompilerUserOptions(kUserOptionDefaults);
CSharedOptionBlock CompilerRunTimeOptions(kRunTimeTextOptions);
CSharedOptionBlock CompilerStringOptions(StringOptionDefaults());

namespace {

constexpr std::array<const char*, size_t(EPragma::Count)> kPragmaNames = {
    "QOUT",     "REFRESH",   "SCODE",     "TRACE",      "TRACEASSIGN", "TRACERESULT",
    "BYCOPY",   "DEBUG",     "QUIET",     "STRICT",     "SETLINE",     "WARNING",
    "FOLDFUNC", "FOLDCONST", "EARLYFUNC", "ASSERTFUNC", "MESSAGEBOX"};
std::array<uint32_t, size_t(EPragma::Count)> g_aPragmaAtoms{};

constexpr size_t kOptionBytes = 4 * kCompilerOptionCount;

// A ROUTINE_HANDLE prints the routine it names: "Routine ON class method", "Routine FUNCTION
// name", or "Routine" for none and for other kinds.
int DescribeRoutineHandle(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    CPoly handle = value;
    std::shared_ptr<Routine> pRoutine = handle.PtrObject<Routine>(kAtomRoutineHandle);
    if (pRoutine && pRoutine->m_nKind == kRoutineMethod)
        BufPrintFL(pszBuf, nSize, "Routine ON %s %s", GetAtomText(pRoutine->m_nClass),
                   GetAtomText(pRoutine->m_nName));
    else if (pRoutine &&
             (pRoutine->m_nKind == kRoutineFunction || pRoutine->m_nKind == kRoutineAction))
        BufPrintFL(pszBuf, nSize, "Routine %s %s", SourceTypeName(pRoutine->m_nKind),
                   GetAtomText(pRoutine->m_nName));
    else
        BufPrintFL(pszBuf, nSize, "Routine");
    return 1;
}

}  // namespace

const char* PragmaName(EPragma pragma) { return kPragmaNames[size_t(pragma)]; }

uint32_t PragmaAtom(EPragma pragma) { return g_aPragmaAtoms[size_t(pragma)]; }

void CompilerReadOptions() {
    CompilerOptionBlock block = kUserOptionDefaults;
    std::array<uint8_t, kOptionBytes> raw{};
    if (RegGetBinary("Settings", "CompilerOptions", raw)) {
        CompilerOptionBlock stored;
        bool bValid = true;
        for (size_t i = 0; i < kCompilerOptionCount; ++i) {
            const uint8_t* p = &raw[4 * i];
            stored[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
            // WARNING and EARLYFUNC are taken as they are.
            if (i >= kOptFoldFunc && stored[i] != 0 && stored[i] != 1) bValid = false;
        }
        if (bValid)
            block = stored;
        else
            DebugLogText("CompilerInit() found RegData INISettings 'CompilerOptions' corrupted\n");
    }
    std::string strDebug = RegGetProductString("Settings", "Debug", "");
    if (!strDebug.empty()) block[kOptDebug] = strDebug[0] == '1' ? 1 : 0;
    CompilerUserOptions = block;
    CompilerRunTimeOptions = kRunTimeTextOptions;
    CompilerStringOptions = StringOptionDefaults();
}

bool IsDebugMode() { return CompilerUserOptions[kOptDebug] != 0; }

int CompilerInit() {
    for (size_t i = 0; i < kPragmaNames.size(); ++i)
        g_aPragmaAtoms[i] = Symbols.Add(kPragmaNames[i]);
    RegisterPtrDescriber({DescribeRoutineHandle, uint16_t(kAtomRoutineHandle)});
    CompilerReadOptions();
    // The name tables are static; starting them installs the runtime's lookups of their names.
    // The routine and class tables compile FUNCTIONs, CLASSes and ON methods through the entries.
    EntityHooksInit();
    SetRoutineCodeGenerator([](CCompiler& c, CTreeNode* pBody, Routine& routine) {
        if (GenerateStatementCode(c, pBody, routine)) c.m_bPlainReturn = true;
    });
    return 1;
}

int CompilerExit() {
    SetRoutineCodeGenerator(nullptr);
    EntityHooksExit();
    CompilerFreeBuffers();
    // The EXTERN values go before the names that address them; the runtime frees their copies
    // and leaves NIL, so nothing is freed twice.
    ExternClearAll();
    SharedNamesExit();
    g_aPragmaAtoms = {};
    return 1;
}
