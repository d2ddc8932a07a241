/*
 * Runs the life of one compilation, from its resources to its failure handling. The constructor
 * takes the compiler lock and the scratch area, and the destructor gives both back. In between,
 * the caller sets the source, PrepareEntry gets the buffers that the entity's kind needs, and Run
 * turns exceptions into a message and a false result. Code, tree and line data grow through
 * EnsureBuf, which throws when a buffer is exhausted, so their callers need no failure path of
 * their own.
 */
#include "script/compiler/Compiler.h"

#include <exception>
#include <new>
#include <utility>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/MachineLayout.h"

namespace {

constexpr const char* kModule = "Compiler.cpp";

}  // namespace

static_assert(sizeof(CScratchArea) <= 16 * 1024, "the scratch area is committed whole at once");

CCompiler::CCompiler(const CompilerOptionBlock& options)
    : m_aOptions(options), m_nAssertFunc(kAtomAssert) {
    CompilerLockEnter();
    // A constructor that throws gets no destructor call, so the lock has to be left here.
    try {
        m_scratchBuf.AllocVirtualBuf(EWorkBuf::Scratch);
    } catch (...) {
        CompilerLockLeave();
        throw;
    }
    // The area holds only plain arrays; a pooled one keeps what the last compilation left.
    m_pScratch = new (m_scratchBuf.Base()) CScratchArea;
    m_pszTokenText = m_pScratch->m_szTokenText;
}

CCompiler::~CCompiler() {
    m_pScratch = nullptr;
    m_scratchBuf.ReleaseVirtualBuf();
    StrHandleFreeAll(*this);
    m_strOwnCopy.clear();
    // This covers all five buffers whatever the kind, including those PrepareEntry never
    // allocated. The lock is left only after every release.
    for (CWorkBuf* pBuf : {&m_stringBuf, &m_dictBuf, &m_astBuf, &m_codeBuf, &m_lineBuf})
        pBuf->ReleaseVirtualBuf();
    CompilerNoteFinished();
    CompilerLockLeave();
}

void CCompiler::SetSource(const char* pszText) {
    m_pSource = pszText ? pszText : "";
    m_bOwnCopy = false;
    m_strOwnCopy.clear();
    m_nPos = 0;
    m_nLine = 0;
    m_nLineStart = 0;
    m_nToken = 0;
    m_nPrevToken = 0;
    m_nTokenStart = 0;
}

// The lexer's positions are offsets into the text, so they stay valid when m_pSource moves to the
// copy. A second call does nothing.
void CCompiler::MakeOwnCopy() {
    if (m_bOwnCopy) return;
    m_strOwnCopy = m_pSource;
    m_pSource = m_strOwnCopy.c_str();
    m_bOwnCopy = true;
}

void CCompiler::PrepareEntry(uint32_t nKind) {
    m_nKind = nKind;
    switch (nKind) {
        case 1:  // ACTION
        case 2:  // FUNCTION
        case 4:  // ON
            m_stringBuf.AllocVirtualBuf(EWorkBuf::String);
            m_dictBuf.AllocVirtualBuf(EWorkBuf::DictEntry);
            m_astBuf.AllocVirtualBuf(EWorkBuf::Ast);
            m_codeBuf.AllocVirtualBuf(EWorkBuf::Code);
            m_lineBuf.AllocVirtualBuf(EWorkBuf::Line);
            *LineEntry(0) = 0;
            m_nLineCount = 1;
            break;
        case 3:  // CLASS: its member lists
            m_dictBuf.AllocVirtualBuf(EWorkBuf::DictEntry);
            m_codeBuf.AllocVirtualBuf(EWorkBuf::Code);
            m_lineBuf.AllocVirtualBuf(EWorkBuf::Line);
            *LineEntry(0) = 0;
            m_nLineCount = 1;
            break;
        case 6:  // TEMPLATE: its part arrays
            m_astBuf.AllocVirtualBuf(EWorkBuf::Ast);
            break;
        default:  // POSTURE keeps everything in the scratch area
            break;
    }
}

bool CCompiler::Run(const std::function<void()>& fnEntry) {
    try {
        fnEntry();
        return true;
    } catch (const CAppException& e) {
        // The FPU state is reset before any message is formatted.
        ResetFPU();
        // A program exception after a report is how a report ends the compilation.
        bool bReported = (e.Code() == kAppCppException || e.Code() == kAppException) && m_nErrors;
        if (!bReported) {
            char szName[256];
            ExceptionName(e.Record(), szName, sizeof szName);
            Message(kMsgInternal, "%s", szName);
        }
    } catch (const std::exception& e) {
        // Under a debugger with a user interface the crash report takes a foreign exception.
        if (Debugger.load() == 1 && !ZombieMode.load()) throw;
        ResetFPU();
        Message(kMsgInternal, "%s", e.what());
    }
    return false;
}

void CCompiler::EnsureBuf(CWorkBuf& buf, size_t nBytes) {
    if (buf.Ensure(nBytes)) return;
    Message(kMsgInternal, "%s", WorkBufSizes(buf.Kind()).m_pszOutOfMemory);
    RaiseAppCppException(kModule, __LINE__);
}

// Reserves cells at the end of the code and returns the first: with 10 used, a request for 3
// ensures room for 13, returns cell 10 and leaves the count at 13. The count moves only after
// EnsureBuf succeeds.
uint64_t* CCompiler::CodeCells(uint32_t nCells) {
    EnsureBuf(m_codeBuf, (size_t(m_nCodeUsed) + nCells) * kCellSize);
    uint64_t* pCells = m_codeBuf.As<uint64_t>() + m_nCodeUsed;
    m_nCodeUsed += nCells;
    return pCells;
}

uint32_t* CCompiler::TreeWords(uint32_t nWords) {
    EnsureBuf(m_astBuf, (size_t(m_nAstUsed) + nWords) * sizeof(uint32_t));
    uint32_t* pWords = m_astBuf.As<uint32_t>() + m_nAstUsed;
    m_nAstUsed += nWords;
    return pWords;
}

// Unlike CodeCells this is indexed and leaves m_nLineCount to the caller. Entry 0 needs 2 bytes,
// hence the + 1.
uint16_t* CCompiler::LineEntry(uint32_t nLine) {
    EnsureBuf(m_lineBuf, (size_t(nLine) + 1) * sizeof(uint16_t));
    return m_lineBuf.As<uint16_t>() + nLine;
}
