/*
 * Connects the compiler and the code generator to the system function records through callbacks,
 * so that both pass a record around only as an opaque pointer. The lookup yields that pointer, and
 * later callbacks cast it back to copy its facts, build its signature or fold a call. Installing
 * fills both hook sets; removing replaces them with empty ones.
 */
#include "script/sysfuncs/core/SysfuncCompile.h"

#include <algorithm>
#include <iterator>

#include "script/compiler/CodeGen.h"
#include "script/compiler/Expression.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

// The cast is unconditional, so pRecord must be a non-null SysfuncRecord, such as a successful
// m_fnLookup gives.
const SysfuncRecord& RecordOf(const void* pRecord) {
    return *static_cast<const SysfuncRecord*>(pRecord);
}

}  // namespace

void InstallSysfuncCompilerHooks() {
    CCompilerSysfuncHooks hooks;
    hooks.m_fnLookup = [](uint32_t nAtom) -> const void* { return SysfuncLookup(nAtom); };
    hooks.m_fnFacts = [](const void* pRecord) {
        const SysfuncRecord& record = RecordOf(pRecord);
        CSysfuncFacts facts;
        facts.m_pNext = record.m_pNext;
        facts.m_nMinArgs = record.m_nMinArgs;
        facts.m_nMaxArgs = record.m_nMaxArgs;
        facts.m_nResult = record.m_nResult;
        facts.m_bHandler = record.m_pHandler != nullptr;
        facts.m_bFolder = record.m_pFolder != nullptr;
        facts.m_pszName = record.m_pszName ? record.m_pszName : "";
        facts.m_pszHelp = record.m_pszHelp ? record.m_pszHelp : "";
        return facts;
    };
    hooks.m_fnSignature = [](const void* pRecord) { return SysfuncHelpText(RecordOf(pRecord)); };
    hooks.m_fnFold = [](CCompiler& c, const void* pRecord, CTreeNode*& pArgSlot, uint32_t nArgs) {
        SysfuncFolder pFolder = RecordOf(pRecord).m_pFolder;
        // Without a folder the answer is 0 and the argument slot stays as it was.
        return pFolder ? pFolder(c, pArgSlot, nArgs) : 0;
    };
    hooks.m_fnSimilarName = [](std::string_view name) { return SysfuncFindSimilarName(name); };
    SetCompilerSysfuncHooks(std::move(hooks));
    SetCodeGenSysfuncHook([](const void* pRecord) {
        const SysfuncRecord& record = RecordOf(pRecord);
        CSysfuncCallFacts call;
        // A function pointer does not convert to const void* implicitly, hence the
        // reinterpret_cast; it must be cast back to the handler's type before a call.
        call.m_pHandler = reinterpret_cast<const void*>(record.m_pHandler);
        call.m_nClass = record.m_nClass;
        std::copy(std::begin(record.m_aArgMasks), std::end(record.m_aArgMasks),
                  std::begin(call.m_aArgMasks));
        call.m_strSignature = SysfuncHelpText(record);
        return call;
    });
}

void RemoveSysfuncCompilerHooks() {
    SetCompilerSysfuncHooks({});
    SetCodeGenSysfuncHook({});
}
