#include "tools/trolm/TrolmSource.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "actors/model/Template.h"
#include "base/ports/ActorsPort.h"
#include "platform/files/File.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SourceText.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "tools/trolm/Trolm.h"

namespace {

void PrintClass(const CScriptClass& record) {
    if (record.m_nParentAtom)
        std::printf("  PARENT %s, %u inherited\n", GetAtomText(record.m_nParentAtom),
                    record.m_nInheritedCount);
    uint32_t nSlot = record.m_nInheritedCount;
    for (uint16_t nAtom : record.m_ownAtoms)
        std::printf("  MEMBER %u %s\n", nSlot++, GetAtomText(nAtom));
    for (uint16_t nAtom : record.m_exportedAtoms)
        std::printf("  EXPORTED %u %s\n", nSlot++, GetAtomText(nAtom));
}

// The entity's header as the scan reads it: its keyword in capitals and its names.
std::string HeaderText(const std::string& strText, bool bRunTimeText) {
    if (bRunTimeText) return "TEXT";
    std::string strLine = strText.substr(0, strText.find('\n'));
    CEntityHeader header;
    ScanSourceHeaderLine(strLine, header);
    size_t nStart = strLine.find_first_not_of(" \t");
    std::string strOut;
    for (size_t i = nStart; i < strLine.size() && std::isalpha(uint8_t(strLine[i])); ++i)
        strOut += char(std::toupper(uint8_t(strLine[i])));
    if (!header.m_strClass.empty()) strOut += " " + header.m_strClass;
    return strOut + " " + header.m_strName;
}

// Compiles one entity text and prints it; false when the compilation ended.
// Each line but the first (the header, printed already) escaped: atom names of a source file
// may hold any character.
void PrintLines(const std::string& strText) {
    for (size_t nPos = strText.find('\n') + 1; nPos > 0 && nPos < strText.size();) {
        size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string::npos) nEnd = strText.size();
        std::printf("%s\n", TrolmEscape(strText.substr(nPos, nEnd - nPos)).c_str());
        nPos = nEnd + 1;
    }
}

bool CompileEntity(uint32_t nKind, const std::string& strText, bool bRunTimeText,
                   const TrolmRoutineFn& fnRoutine) {
    CompilerOptionBlock options = CompilerUserOptions;
    if (bRunTimeText) options[kOptRefresh] = kRefreshRunTimeText;
    CCompiler compiler(options);
    TrolmPrintMessages(compiler);
    std::printf("%s\n", HeaderText(strText, bRunTimeText).c_str());
    int nDone = 0;
    if (nKind == kSourceClass) {
        auto record = std::make_unique<CScriptClass>();
        nDone = CompileClass(compiler, strText.c_str(), *record, nullptr);
        if (nDone) {
            PrintClass(*record);
            // ON methods later in the file find their class.
            ClassTable.Add(std::move(record));
        }
    } else if (nKind == kSourceTemplate) {
        CompiledTemplate compiled;
        nDone = CompileTemplate(compiler, strText.c_str(), compiled, nullptr);
        if (nDone) PrintLines(TemplateTreeText(compiled));
    } else if (nKind == kSourcePosture) {
        CompiledPosture compiled;
        nDone = CompilePosture(compiler, strText.c_str(), compiled, nullptr);
        if (nDone) PrintLines(PostureTreeText(compiled));
    } else {
        auto pRoutine = std::make_shared<Routine>();
        if (bRunTimeText) compiler.m_nName = kAtomStringExec;
        nDone = nKind == kSourceOn ? CompileMethod(compiler, strText.c_str(), *pRoutine, nullptr)
                                   : CompileFunction(compiler, strText.c_str(), *pRoutine, nullptr);
        if (nDone && fnRoutine) fnRoutine(compiler, *pRoutine);
    }
    std::printf("errors: %u%s\n", compiler.m_nErrors, nDone ? "" : ", compilation ended");
    return nDone != 0;
}

// While it lives, the compiler's list of stored FUNCTIONs is the file's; the other lists stay.
class CFileFunctionNames {
public:
    explicit CFileFunctionNames(const std::vector<CSourceEntity>& entities) {
        for (const CSourceEntity& entity : entities)
            if (entity.m_header.m_nKind == kSourceFunction)
                m_names.push_back(entity.m_header.m_strName);
        m_fnPrevious = SetCompilerNameListHook([this](ENameList list, const auto& fnOffer) {
            if (list != ENameList::StoredFunctions) {
                if (m_fnPrevious) m_fnPrevious(list, fnOffer);
                return;
            }
            for (const std::string& strName : m_names)
                if (!fnOffer(strName)) return;
        });
    }
    ~CFileFunctionNames() { SetCompilerNameListHook(std::move(m_fnPrevious)); }
    CFileFunctionNames(const CFileFunctionNames&) = delete;
    CFileFunctionNames& operator=(const CFileFunctionNames&) = delete;

private:
    std::vector<std::string> m_names;
    CompilerNameListHook m_fnPrevious;
};

// While it lives, a TEMPLATE's PARENT is found among the file's TEMPLATEs, as the compiler
// finds it in the store "run" compiles from: the parent's text is compiled (quietly) and its
// arrays taken as the template cache would. Names the file lacks go to the installed port.
class CFileTemplateParents : public CNullActorsPort {
public:
    explicit CFileTemplateParents(const std::vector<CSourceEntity>& entities) {
        for (const CSourceEntity& entity : entities)
            if (entity.m_header.m_nKind == kSourceTemplate)
                m_texts.emplace(Symbols.Add(entity.m_header.m_strName.c_str()), entity.m_strText);
    }
    // Installed while it lives; the port that was installed before comes back.
    class CInstalled {
    public:
        explicit CInstalled(const std::vector<CSourceEntity>& entities)
            : m_pPort(std::make_shared<CFileTemplateParents>(entities)) {
            m_pPort->m_pPrevious = InstallActorsPort(m_pPort);
        }
        ~CInstalled() { InstallActorsPort(std::move(m_pPort->m_pPrevious)); }
        CInstalled(const CInstalled&) = delete;
        CInstalled& operator=(const CInstalled&) = delete;

    private:
        std::shared_ptr<CFileTemplateParents> m_pPort;
    };

    bool TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) override {
        auto it = m_texts.find(nAtom);
        if (it == m_texts.end())
            return m_pPrevious && m_pPrevious->TemplateParentArrays(nAtom, out);
        // A chain of parents that comes back to itself has no end.
        if (std::find(m_busy.begin(), m_busy.end(), nAtom) != m_busy.end()) return false;
        m_busy.push_back(nAtom);
        CompiledTemplate compiled;
        CCompiler c(CompilerUserOptions);
        c.SetMessageSink([](int, const std::string&) {});
        bool bDone = CompileTemplate(c, it->second.c_str(), compiled, nullptr) != 0;
        m_busy.pop_back();
        if (!bDone) return false;
        CTemplate parent;
        parent.Fill(compiled);
        uint32_t nMuscles = 0;
        parent.GetArrays(out, nMuscles, 1, 1, 1);
        return true;
    }

private:
    std::map<uint32_t, std::string> m_texts;
    std::vector<uint32_t> m_busy;
    std::shared_ptr<IActorsPort> m_pPrevious;
};

}  // namespace

bool TrolmReadSource(const char* pszCommand, std::span<char* const> args, std::string& strSource) {
    if (args.size() != 1) {
        std::fprintf(stderr, "trolm %s: one source file expected\n", pszCommand);
        return false;
    }
    return TrolmReadFile(pszCommand, args[0], strSource);
}

bool TrolmIsReadableFile(const char* pszFile) {
    std::error_code ec;
    // stat, not open: a FIFO without a writer would block the open.
    return std::filesystem::is_regular_file(pszFile, ec) &&
           std::filesystem::file_size(pszFile, ec) <= kTrolmMaxSourceSize && !ec;
}

bool TrolmReadFile(const char* pszCommand, const char* pszFile, std::string& strSource) {
    if (!TrolmIsReadableFile(pszFile)) {
        std::fprintf(stderr, "trolm %s: cannot read %s\n", pszCommand, pszFile);
        return false;
    }
    platform::File file;
    bool bRead = file.Open(pszFile, platform::File::modeRead | platform::File::shareDenyNone);
    if (bRead) {
        // Read in blocks up to one byte past the limit: a file that grew after the check is
        // refused as well, and a small file costs no buffer of the limit's size. The first block
        // is the open file's size and one byte more, and a short read is most likely the
        // end: the buffer a short run fills, and so zeroes, stays the size of its file.
        constexpr size_t kBlock = 65536;
        strSource.clear();
        try {
            size_t nWant = size_t(std::min<uint64_t>(file.GetLength(), kBlock)) + 1;
            size_t nRead = 0;
            for (;;) {
                nWant = std::min(nWant, kTrolmMaxSourceSize + 1 - nRead);
                strSource.resize(nRead + nWant);
                size_t n = file.Read(strSource.data() + nRead, nWant);
                nRead += n;
                if (n == 0 || nRead > kTrolmMaxSourceSize) break;
                nWant = n < nWant ? 4096 : kBlock;
            }
            strSource.resize(nRead);
        } catch (const platform::FileException&) {
            bRead = false;
        }
    }
    if (!bRead || strSource.size() > kTrolmMaxSourceSize) {
        std::fprintf(stderr, "trolm %s: cannot read %s\n", pszCommand, pszFile);
        return false;
    }
    return true;
}

void TrolmPrintMessages(CCompiler& c) {
    c.SetMessageSink([](int nLevel, const std::string& strText) {
        std::printf("!%d %s\n", nLevel, TrolmEscape(strText).c_str());
    });
}

bool TrolmCompileEntities(const std::string& strSource, const TrolmRoutineFn& fnRoutine) {
    std::vector<CSourceEntity> entities;
    bool bFoundHeader = false;
    SplitSourceText(
        strSource, [&](const CSourceEntity& entity) { entities.push_back(entity); },
        [](std::string_view) {}, &bFoundHeader);
    // A text without headers is run-time text: one statement list.
    if (!bFoundHeader) return CompileEntity(kSourceFunction, strSource, true, fnRoutine);
    // The file's FUNCTIONs count as stored, as they are in the store that "run" compiles from:
    // a call of one that is not compiled yet is bound by name when it first runs.
    CFileFunctionNames names(entities);
    CFileTemplateParents::CInstalled parents(entities);
    bool bOk = true;
    for (const CSourceEntity& entity : entities) {
        uint32_t nKind = entity.m_header.m_nKind;
        if (!CompileEntity(nKind, entity.m_strText, false, fnRoutine)) bOk = false;
    }
    return bOk;
}
