#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

// The compiler module: the option blocks that compilations start from, the pragma names, and
// the module's start and end.

// The option block, in the order of the stored setting "CompilerOptions" (13 little-endian
// 32-bit integers).
enum ECompilerOption : uint32_t {
    kOptWarning = 0,    // 0-5: messages above this level are not reported
    kOptEarlyFunc = 1,  // 0-2: binding of FUNCTION calls
    kOptFoldFunc = 2,   // system functions with a compile-time folder are folded
    kOptFoldConst = 3,  // operators on constants are computed at compile time
    kOptSCode = 4,      // the specialised instruction forms are chosen
    kOptStrict = 5,     // undeclared names are errors
    kOptQuiet = 6,      // the first error ends the compilation without a box
    kOptDebug = 7,      // "!" statements are compiled
    kOptQOut = 8,       // "?" also outputs the source text of its expressions
    kOptRefresh = 9,    // -2 to 1; below 0 errors do not open the source editor
    kOptTraceAssign = 10,
    kOptTraceResult = 11,
    kOptByCopy = 12,
    kCompilerOptionCount = 13
};
using CompilerOptionBlock = std::array<int32_t, kCompilerOptionCount>;

inline constexpr CompilerOptionBlock kUserOptionDefaults = {2, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
inline constexpr CompilerOptionBlock kRunTimeTextOptions = {2, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1};

// A program-wide option block. Script threads switch options (Trace, Warning) while compilers on
// other threads copy the block, so every entry is read and written atomically; a compilation
// works on its own copy.
class CSharedOptionBlock {
public:
    explicit CSharedOptionBlock(const CompilerOptionBlock& block) { Store(block); }
    CSharedOptionBlock(const CSharedOptionBlock&) = delete;
    CSharedOptionBlock& operator=(const CSharedOptionBlock&) = delete;

    CompilerOptionBlock Load() const {
        CompilerOptionBlock block;
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = m_aOptions[i].load(std::memory_order_relaxed);
        return block;
    }
    void Store(const CompilerOptionBlock& block) {
        for (size_t i = 0; i < block.size(); ++i)
            m_aOptions[i].store(block[i], std::memory_order_relaxed);
    }
    operator CompilerOptionBlock() const { return Load(); }
    CSharedOptionBlock& operator=(const CompilerOptionBlock& block) {
        Store(block);
        return *this;
    }
    int32_t operator[](size_t nOption) const {
        return m_aOptions[nOption].load(std::memory_order_relaxed);
    }
    void Set(ECompilerOption option, int32_t nValue) {
        m_aOptions[option].store(nValue, std::memory_order_relaxed);
    }
    friend bool operator==(const CSharedOptionBlock& a, const CompilerOptionBlock& b) {
        return a.Load() == b;
    }

private:
    std::array<std::atomic<int32_t>, kCompilerOptionCount> m_aOptions;
};

// The user block serves every stored entity; the run-time text block script text compiled at
// run time and the texts actors carry; the compile-string block (BYCOPY 0) StringCompile.
extern CSharedOptionBlock CompilerUserOptions;
extern CSharedOptionBlock CompilerRunTimeOptions;
extern CSharedOptionBlock CompilerStringOptions;

// Fills the three blocks from Settings\CompilerOptions and the product-wide Settings\Debug. A
// stored block that cannot be read, or whose options 2 to 12 are not all 0 or 1, gives the
// defaults (with a trace line when it was read); WARNING and EARLYFUNC are taken as stored.
void CompilerReadOptions();
// The DEBUG option of the user block.
bool IsDebugMode();

// The pragma names, interned by CompilerInit.
enum class EPragma : uint32_t {
    QOut,
    Refresh,
    SCode,
    Trace,
    TraceAssign,
    TraceResult,
    ByCopy,
    Debug,
    Quiet,
    Strict,
    SetLine,
    Warning,
    FoldFunc,
    FoldConst,
    EarlyFunc,
    AssertFunc,
    MessageBox,
    Count
};
const char* PragmaName(EPragma pragma);
// The atom of a pragma name in Symbols (0 before CompilerInit).
uint32_t PragmaAtom(EPragma pragma);

// Interns the pragma names, reads the options and starts the GLOBAL and
// EXTERN name tables; non-zero on success. Runs after the symbol dictionary, the class table and
// the system-function registry, before the virtual machine.
int CompilerInit();
// Gives every pooled work buffer back, empties the EXTERN cells (freeing their values) and both
// name tables; returns 1.
int CompilerExit();
