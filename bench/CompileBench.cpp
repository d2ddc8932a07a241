// Compile speed in source lines per second: a generated file of many FUNCTIONs of everyday
// statements is cut into entities and each is compiled as the source store compiles it, with the
// modules started as the client starts them. The goal is 300,000 lines per second or more.
// CompileFile runs the whole compiler, code generation included; CompileFileFrontEnd stops after
// the syntax tree, which tells the parsers' share from the code generator's.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "platform/storage/RegistryStore.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Entity.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/compiler/SourceText.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFunctions = 1000;

// One FUNCTION of the kind scripts are made of: declarations, branches, the three loops,
// arithmetic, strings, array elements, system functions, a method call and a call of another
// FUNCTION (Helper, in the routine table before). Every name is used, so that no notes are
// reported.
constexpr std::string_view kFunctionTemplate = R"(FUNCTION Work@N(a, b, list)
LOCAL i, n := 0, s := "", x := a * 2 + b
IF a > b
  n := a - b
ELSEIF a < b
  n := b - a
ELSE
  n := @N
END
FOR i := 0 TO n STEP 2
  x := x + i * 3 - a % 7
  IF x > 1000 AND b != 0
    x := x / b
  END
NEXT
WHILE n > 0
  n--
  s := s + "item " + "@N"
END
AAdd(list, x)
list[0] := list[ALen(list) - 1] + 1
a.Touch(s, n)
REPEAT
  x -= 10
UNTIL x < 0
RETURN Helper(x, ALen(list)) + n

)";

std::string FunctionText(int k) {
    std::string strText(kFunctionTemplate);
    auto replace = [&](std::string_view mark, const std::string& strValue) {
        for (size_t at; (at = strText.find(mark)) != std::string::npos;)
            strText.replace(at, mark.size(), strValue);
    };
    replace("@N", std::to_string(k));
    return strText;
}

// The modules the compiler needs, in the client's order, over settings in a temporary folder.
class CCompilerModules {
public:
    CCompilerModules() {
        std::error_code ec;
        std::string strTemplate = (fs::temp_directory_path(ec) / "compilebench-XXXXXX").string();
        if (!mkdtemp(strTemplate.data())) {
            m_strError = "cannot make a temporary folder";
            return;
        }
        m_temp = strTemplate;
        fs::create_directories(m_temp / "home", ec);
        fs::create_directories(m_temp / "config", ec);
        setenv("TESSARAND_HOME", (m_temp / "home").c_str(), 1);
        setenv("TESSARAND_CONFIG", (m_temp / "config").c_str(), 1);
        platform::CloseRegistry();
        ZombieMode = 1;
        ShowInternal = 1;
        RegistryInit();
        OpenProgramLog(EProgramLog::Error);
        if (!SymbolsInit() || !ClassTableInit()) {
            m_strError = "cannot start the symbol dictionary or the class table";
            return;
        }
        SimInit();
        if (!SyscallInit() || !CompilerInit() || !RoutineTableInit()) {
            m_strError = "cannot start the system functions, the compiler or the routine table";
            return;
        }
        m_bStarted = true;
        // The FUNCTION that every generated one calls.
        auto pHelper = std::make_shared<Routine>();
        CCompiler compiler(CompilerUserOptions);
        if (!CompileFunction(compiler, "FUNCTION Helper(a, b)\r\nRETURN a + b\r\n", *pHelper,
                             nullptr) ||
            compiler.m_nErrors) {
            m_strError = "cannot compile Helper";
            return;
        }
        RoutineTable()->Replace(pHelper->m_nName, pHelper);
    }
    ~CCompilerModules() {
        if (m_bStarted) {
            RoutineTableExit();
            CompilerExit();
            SyscallExit();
            SimExit();
            ClassTableExit();
            SymbolsExit();
        }
        CloseProgramLog(EProgramLog::Error);
        RegistryExit();
        platform::CloseRegistry();
        std::error_code ec;
        if (!m_temp.empty()) fs::remove_all(m_temp, ec);
    }
    CCompilerModules(const CCompilerModules&) = delete;
    CCompilerModules& operator=(const CCompilerModules&) = delete;

    const std::string& Error() const { return m_strError; }

private:
    fs::path m_temp;
    std::string m_strError;
    bool m_bStarted = false;
};

// Compiles every entity of the text; false with the first message of an error level or of an
// ended compilation, or when bCode and a routine got no code.
bool CompileText(const std::string& strText, bool bCode, std::string& strError) {
    std::vector<CSourceEntity> entities;
    SplitSourceText(
        strText, [&](const CSourceEntity& entity) { entities.push_back(entity); },
        [](std::string_view) {});
    for (const CSourceEntity& entity : entities) {
        CCompiler compiler(CompilerUserOptions);
        compiler.SetMessageSink([&](int nLevel, const std::string& strMessage) {
            if (nLevel <= 3 && strError.empty()) strError = strMessage;
        });
        Routine routine;
        if (!CompileFunction(compiler, entity.m_strText.c_str(), routine, nullptr) ||
            compiler.m_nErrors || (bCode && !routine.m_pCode)) {
            if (strError.empty())
                strError = "the compilation of " + entity.m_header.m_strName + " ended";
            return false;
        }
    }
    return true;
}

// In place of the code generator: the tree is built and dropped, its names counted as read.
void DropTree(CCompiler& c, CTreeNode*, Routine&) {
    for (uint32_t i = 0; i < c.m_nLocalCount; ++i) c.m_pScratch->m_aLocals[i] |= kNameUsed;
    for (uint32_t i = 0; i < c.m_nArgCount; ++i) c.m_pScratch->m_aArgs[i] |= kNameUsed;
}

void RunCompile(benchmark::State& state, bool bFrontEnd) {
    CCompilerModules modules;
    if (!modules.Error().empty()) {
        state.SkipWithError(modules.Error().c_str());
        return;
    }
    // Put back before the modules end.
    struct CGeneratorSwap {
        RoutineCodeGenerator m_fnPrevious;
        bool m_bSwapped = false;
        ~CGeneratorSwap() {
            if (m_bSwapped) SetRoutineCodeGenerator(std::move(m_fnPrevious));
        }
    } swap;
    if (bFrontEnd) {
        swap.m_fnPrevious = SetRoutineCodeGenerator(DropTree);
        swap.m_bSwapped = true;
    }
    std::string strText;
    for (int k = 0; k < kFunctions; ++k) strText += FunctionText(k);
    int64_t nLines = 0;
    for (char ch : strText) nLines += ch == '\n';

    for (auto _ : state) {
        std::string strError;
        if (!CompileText(strText, !bFrontEnd, strError)) {
            state.SkipWithError(strError.c_str());
            return;
        }
    }
    state.counters["lines/s"] =
        benchmark::Counter(double(nLines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = double(nLines);
}

void CompileFile(benchmark::State& state) { RunCompile(state, false); }
void CompileFileFrontEnd(benchmark::State& state) { RunCompile(state, true); }

}  // namespace

BENCHMARK(CompileFile)->Unit(benchmark::kMillisecond);
BENCHMARK(CompileFileFrontEnd)->Unit(benchmark::kMillisecond);
