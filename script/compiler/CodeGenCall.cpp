// The code generator's calls: system functions, FUNCTIONs, methods of SELF and of the parent
// class, methods by name on any value (the cached method call), ACTIONs.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "script/compiler/Akasha.h"
#include "script/compiler/CodeGen.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOps.h"
#include "script/compiler/OpFamilies.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/RoutineTable.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/Poly.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimProfile.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {


// Only the first ten arguments are compared with the record's type masks; later ones are passed on
// unchecked.
constexpr uint32_t kCheckedArgs = 10;
constexpr uint32_t kResultByRef = 0x800000;
constexpr uint32_t kResultNoValue = 0xFFFF;
// A flag inside an argument mask, not a type. It is removed before the mask is compared with a
// type or printed in a message.
constexpr uint32_t kMaskAcceptsNil = 0x80000000;

std::vector<CTreeNode*> Arguments(const CCompiler& c, const CTreeNode* p, uint32_t nCountWord,
                                  uint32_t nListWord, uint32_t& nArgs) {
    // The count word also carries the kCountStatement flag, which would otherwise turn into an
    // enormous argument count. nArgs is handed back apart from the vector because callers lower it
    // later without resizing the vector.
    nArgs = p->m_aWord[nCountWord] & ~kCountStatement;
    std::vector<CTreeNode*> args(nArgs);
    if (nArgs) AstArguments(c, AstChild(c, p, nListWord), nArgs, args.data());
    return args;
}

// Makes f(a, nil, nil) the same as f(a), while f(nil, a) keeps both. Only the count changes.
// Syscall with a fixed maximum and RoutineCall pad with nils up to the parameters they know of.
void DropTrailingNils(const std::vector<CTreeNode*>& args, uint32_t& nArgs) {
    while (nArgs > 0 && args[nArgs - 1] && args[nArgs - 1]->Is(kAstNil)) --nArgs;
}

bool StoredFunction(const char* pszName) {
    bool bStored = false;
    CompilerForEachName(ENameList::StoredFunctions, [&](std::string_view candidate) {
        // The sizes are compared first, so std::equal never runs past the end of pszName. Letters
        // compare without regard to case.
        bStored = candidate.size() == std::strlen(pszName) &&
                  std::equal(candidate.begin(), candidate.end(), pszName, [](char a, char b) {
                      return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
                  });
        // bStored is overwritten for each candidate, so the walk has to end at the first match;
        // returning false asks for that.
        return !bStored;
    });
    return bStored;
}

// An ON method of the class or an ancestor that is stored but not compiled yet. A class's
// methods compile one after the other in the store's order, so a SELF call of one that comes
// later is bound by name at its first run, when the class table compiles it.
bool StoredMethod(uint32_t nClass, uint32_t nMethod) {
    // The shared pointer holds the store for the whole walk. Without a store the answer is false,
    // and RoutineCall then reports an unknown SELF method as invalid.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return false;
    for (CScriptClass* pClass = ClassTable.FindClass(nClass); pClass; pClass = pClass->m_pParent)
        if (pStore->IsSource(kSourceOn, nMethod, pClass->GetName().c_str())) return true;
    return false;
}

// The fixed bridge of a result type, by tag.
struct CBridge {
    uint32_t nType;
    EOp op;
};
// FindBridge looks for an exactly equal tag, so the flag bits must be stripped from a result type
// before the search. A result type without an entry ends in Syscall's fatal message.
constexpr CBridge kFixedBridges[] = {
    {kPolyNil, EOp::OpCallNativeNil},       {kPolyBool, EOp::OpCallNativeBool},
    {kPolyInt, EOp::OpCallNativeInt},       {kPolyReal, EOp::OpCallNativeReal},
    {kPolySymbol, EOp::OpCallNativeSym},    {kPolyString, EOp::OpCallNativeStr},
    {kPolyArray, EOp::OpCallNativeArray},   {kPolyInstance, EOp::OpCallNativeInst},
    {kPolyVector, EOp::OpCallNativeVector}, {kPolyCom, EOp::OpCallNativeCom},
    {kPolyColor, EOp::OpCallNativeColor},   {kPolyPointer, EOp::OpCallNativePtr},
    {kResultByRef, EOp::OpCallNativeRef},   {kSysResultAny, EOp::OpCallNativeAny},
    {kResultNoValue, EOp::OpCallNativeNil},
};
// Functions with variable arguments have bridges for these result types alone.
constexpr CBridge kVarBridges[] = {
    {kPolyNil, EOp::OpCallNativeVarNil},
    {kPolyBool, EOp::OpCallNativeVarBool},
    {kPolyString, EOp::OpCallNativeVarStr},
    {kSysResultAny, EOp::OpCallNativeVarAny},
};

// The bridge of the result type among the variable-argument or the fixed ones, or null.
const CBridge* FindBridge(bool bVarArgs, uint32_t nType) {
    const CBridge* pBegin = bVarArgs ? std::begin(kVarBridges) : std::begin(kFixedBridges);
    const CBridge* pEnd = bVarArgs ? std::end(kVarBridges) : std::end(kFixedBridges);
    const CBridge* pBridge =
        std::find_if(pBegin, pEnd, [&](const CBridge& b) { return b.nType == nType; });
    return pBridge == pEnd ? nullptr : pBridge;
}

}  // namespace

// Copies what the code generator needs out of the record. The argument must point to a
// SysfuncRecord, because the cast cannot check it.
CSysfuncCallFacts CodeGenSysfuncCall(const void* pRecord) {
    const auto& record = *static_cast<const SysfuncRecord*>(pRecord);
    CSysfuncCallFacts call;
    call.m_pHandler = reinterpret_cast<const void*>(record.m_pHandler);
    call.m_nClass = record.m_nClass;
    std::copy(std::begin(record.m_aArgMasks), std::end(record.m_aArgMasks),
              std::begin(call.m_aArgMasks));
    call.m_strSignature = SysfuncHelpText(record);
    return call;
}

uint32_t PaddedCallWord(uint32_t nPassed, uint32_t nParams) {
    // The low half holds the bytes passed and the high half the bytes missing: 2 of 5 parameters
    // give 2 * kValueSize below and 3 * kValueSize above. nPassed must not exceed nParams, or the
    // unsigned subtraction wraps, and the passed bytes must fit in 16 bits.
    return kValueSize * nPassed | (kValueSize * (nParams - nPassed)) << 16;
}

// Pushes from the last argument to the first, so the first ends on top and side effects run from
// right to left. The nils for missing trailing parameters go deepest: f(a, b) with two missing
// gives nil, nil, b, a. The returned count includes the nils.
uint32_t CCodeGen::PushArguments(const CTreeNode* const* ppArgs, uint32_t nArgs,
                                 uint32_t nMissing) {
    m_w.PushNils(nMissing);
    for (uint32_t i = nArgs; i-- > 0;) Value(ppArgs[i]);
    return nArgs + nMissing;
}

// The order is fixed: the trace needs the result while it is still on the stack, so the pop of a
// statement's unused result comes last.
void CCodeGen::CallResult(bool bTrace, bool bProfile, uint32_t nAtom, bool bStatement) {
    if (bTrace) TraceResult(nAtom);
    if (bProfile) m_w.Emit(EOp::OpProfileResume, {nAtom});
    if (bStatement) m_w.Emit(EOp::OpPop);
}

void CCodeGen::TraceResult(uint32_t nAtom) {
    m_w.Emit(EOp::OpTraceResult, {nAtom});
    m_w.CallByName(ECallForm::Function, PragmaAtom(EPragma::TraceResult), 2);
    // Drops what the trace function returned, not the traced result, which CallResult or the
    // enclosing expression still needs.
    m_w.Emit(EOp::OpPop);
}

// ---- system functions ----

void CCodeGen::Syscall(const CTreeNode* p, bool bStatement) {
    const void* pRecord = reinterpret_cast<const void*>(uintptr_t(p->Wide(kCallTarget)));
    uint32_t nArgs;
    std::vector<CTreeNode*> args = Arguments(m_c, p, kCallCount, kCallList, nArgs);
    // Left(s, 1) and Right(s, 1) call records of their own without the count.
    if (nArgs == 2 && args[1] && args[1]->Is(kAstInt) && args[1]->Int() == 1) {
        const CRecordForm* pForm =
            FindRecordForm(CompilerSysfuncName(pRecord), ERecordCase::CountOne);
        const void* pOne = pForm && pForm->m_pszRecordInstead
                               ? CompilerSysfuncLookup(Symbols.Find(pForm->m_pszRecordInstead))
                               : nullptr;
        if (pOne) {
            pRecord = pOne;
            // Only the count is lowered. The literal stays in args but is neither checked nor
            // pushed.
            nArgs = 1;
        }
    }
    CSysfuncFacts facts = CompilerSysfuncFacts(pRecord);
    CSysfuncCallFacts call = CodeGenSysfuncCall(pRecord);
    const char* pszName = facts.m_pszName;
    const std::string& strSignature = call.m_strSignature;
    uint32_t nMax = facts.m_nMaxArgs;
    bool bVarArgs = (facts.m_nResult & kSysResultVarArgs) != 0;
    if (nMax != kSysMaxUnbounded) {
        // Reports from the last surplus argument backwards: with a maximum of 2 and 4 given, the
        // messages name 4 and then 3. The surplus expressions are never generated, so their side
        // effects do not happen either.
        for (uint32_t i = nArgs; i > nMax; --i)
            m_c.Message(1, "Argument %u ignored for sysfunc '%s'\n%s\n%s", i, pszName,
                        strSignature.c_str(), facts.m_pszHelp);
        nArgs = std::min(nArgs, nMax);
    }
    // Checks only what is known at compile time. A nil, the result of a system function, the
    // result type of a bound routine and the type bits of other nodes are compared; an argument
    // without a known type is skipped.
    for (uint32_t i = 0; i < nArgs && i < kCheckedArgs; ++i) {
        uint32_t nMask = call.m_aArgMasks[i];
        const CTreeNode* pArg = args[i];
        if (nMask == 0 || !pArg) continue;
        uint32_t nType;
        if (pArg->Is(kAstNil)) {
            nType = kPolyNil;
        } else if (pArg->Kind() == kAstSyscall) {
            uint32_t nResult = CompilerSysfuncFacts(reinterpret_cast<const void*>(
                                                        uintptr_t(pArg->Wide(kCallTarget))))
                                   .m_nResult;
            nType = nResult & ~(kSysResultVarArgs | kSysResultPrimitive | kResultMinus1);
            if (nType & kSysResultAny) continue;
            // An integer result is let through where the mask asks for exactly a real.
            if (nType == kPolyInt && (nMask & ~kMaskAcceptsNil) == kPolyReal) continue;
        } else if (pArg->Kind() == kAstCall || pArg->Kind() == kAstSSend ||
                   pArg->Kind() == kAstParentSend) {
            const Routine* pRoutine = AstRoutine(pArg);
            if (!pRoutine || pRoutine->m_nResultType < 0 ||
                (uint32_t(pRoutine->m_nResultType) & kSysResultAny))
                continue;
            nType = uint32_t(pRoutine->m_nResultType);
        } else {
            nType = (pArg->Word() & kNodeTypeMask) >> kNodeTypeShift;
            if (nType == 0) continue;  // no static type
        }
        // Types are compared as bits, so one type shared with the mask is enough.
        if (nType & nMask) continue;
        // A nil passes in an optional position or where the mask allows it. With nMinArgs of 1,
        // the argument at index 0 is required and those from index 1 on may be nil.
        if (nType == kPolyNil && (i >= facts.m_nMinArgs || (nMask & kMaskAcceptsNil))) continue;
        m_c.Message(kMsgFatal, "Arg %u for sysfunc '%s' has type%s instead of%s\n%s\n%s", i + 1,
                    pszName, TypeText(nType).c_str(), TypeText(nMask & ~kMaskAcceptsNil).c_str(),
                    strSignature.c_str(), facts.m_pszHelp);
        return;
    }
    // Must follow the type check: a nil written for a required argument would otherwise be dropped
    // before it could be reported.
    DropTrailingNils(args, nArgs);
    uint32_t nMissing = 0;
    // A function with a fixed maximum receives all its parameters: with a maximum of 4 and 2
    // arguments, 2 nils are added and nPassed is 4. Variable-argument functions get no padding and
    // receive the count as an operand.
    if (nMax != kSysMaxUnbounded && nArgs < nMax && !bVarArgs) nMissing = nMax - nArgs;
    uint32_t nPassed = PushArguments(args.data(), nArgs, nMissing);

    if (call.m_nClass & kCapRestricted) m_c.Message(3, "Attempt to call Sysfunc '%s()'", pszName);
    // Collects the capabilities of everything the routine calls; RoutineCall adds the flags of
    // bound routines to the same word.
    m_nCaps |= call.m_nClass;

    uint32_t nResult = facts.m_nResult;
    uint32_t nType = nResult & ~(kSysResultVarArgs | kSysResultPrimitive | kResultMinus1);
    const void* pHandler = call.m_pHandler;
    // Functions whose result word is empty, or holds only the variable-argument flag, have no
    // result to trace.
    bool bTrace = m_c.m_aOptions[kOptTraceResult] && nResult != 0 && nResult != kSysResultVarArgs;
    auto unknown = [&](bool bStmt) {
        m_c.Message(kMsgFatal,
                    bStmt ? "Unknown calling info %p for sysfunc '%s' (statement)"
                          : "Unknown calling info %p for sysfunc '%s'",
                    reinterpret_cast<void*>(uintptr_t(nResult)), pszName);
    };
    // Tested before the search for a machine instruction, so a record without a handler is refused
    // even if an instruction for it exists.
    if (!pHandler) {
        unknown(bStatement);
        return;
    }
    uint64_t nHandler = AddressCell(pHandler);
    // A primitive's call, with its result dropped when bVoid; false where none fits.
    auto primitive = [&](bool bVoid) {
        if (bVarArgs)
            m_w.EmitCall(bVoid ? EOp::OpCallPrimVarVoid : EOp::OpCallPrimVar, nPassed,
                         {nHandler, nPassed});
        else if (EOp first = bVoid ? EOp::OpCallPrimVoid0 : EOp::OpCallPrim0;
                 nPassed < FamilyLength(first))
            m_w.EmitCall(Family(first, nPassed), nPassed, {nHandler});
        else
            return false;
        return true;
    };
    auto result = [&] {
        // System functions get no profile bracket here, hence the false. The atom is looked up
        // only when the trace will use it.
        CallResult(bTrace, false, bTrace ? Symbols.Find(pszName) : 0, bStatement);
    };

    // A record that the machine has an instruction for is that instruction: the one of the
    // overload, by the values passed. A THROW in a routine it calls then reaches this routine's
    // TRY, as from any call.
    ERecordCase recordCase = m_c.m_nKind == kSourceOn ? ERecordCase::Method : ERecordCase::Function;
    const CRecordForm* pForm = FindRecordForm(pszName, recordCase);
    // The form for two arguments is tried only after the one for the kind of routine being
    // compiled has failed, so the latter wins if both exist.
    if (!pForm && nArgs == 2) pForm = FindRecordForm(pszName, ERecordCase::TwoArgs);
    EOp instead = pForm && pForm->m_op != EOp::Count ? pForm->m_op : SysfuncOp(pszName, nPassed);
    if (instead != EOp::Count && OpOperandCount(instead) == 0) {
        m_w.EmitCall(instead, nPassed);
        result();
        return;
    }
    // An operand string of "n" means the single operand is the number of values passed. An
    // instruction with any other operands is not used here, and the call goes to the handler.
    if (instead != EOp::Count && std::strcmp(kOpInfo[uint32_t(instead)].m_pszOperands, "n") == 0) {
        m_w.EmitCall(instead, nPassed, {nPassed});
        result();
        return;
    }

    bool bPrimitive = (nResult & kSysResultPrimitive) != 0;
    // These forms leave no result, so no OpPop follows. A traced statement must skip them: it
    // needs the value for the trace and lets CallResult pop it.
    if (bStatement && !bTrace) {
        if (bPrimitive) {
            if (!primitive(true)) return unknown(true);
        } else if (bVarArgs && FindBridge(true, nType)) {
            m_w.EmitCall(EOp::OpCallNativeVarStmt, nPassed,
                         {nPassed, nHandler, uint64_t(kValueSize) * nPassed});
        } else if (bVarArgs) {
            return unknown(true);
        } else if (nType == kPolyReal) {
            m_w.EmitCall(EOp::OpCallNativeStmtReal, nPassed, {nHandler, nPassed});
        } else if (FindBridge(false, nType)) {
            // The bridge is looked up only to confirm that the result type is known; the statement
            // form replaces its instruction.
            m_w.EmitCall(EOp::OpCallNativeStmt, nPassed, {nHandler, nPassed});
        } else {
            return unknown(true);
        }
        return;
    }

    if (bPrimitive) {
        if (!primitive(false)) return unknown(false);
    } else {
        const CBridge* pBridge = FindBridge(bVarArgs, nType);
        if (!pBridge) return unknown(false);
        if (bVarArgs)
            m_w.EmitCall(pBridge->op, nPassed, {nPassed, nHandler, uint64_t(kValueSize) * nPassed});
        else
            m_w.EmitCall(pBridge->op, nPassed, {nHandler, nPassed});
    }
    result();
}

// ---- FUNCTIONs and methods of SELF and the parent class ----

const Routine* CCodeGen::EarlyRoutine(uint32_t nAtom) {
    CRoutineTable* pTable = RoutineTable();
    const Routine* pRoutine = nullptr;
    // Option 0 accepts whatever is in the table. Option 1 reports a name that is neither in the
    // table nor in the store, and stays silent about one that is stored but not yet loaded. Higher
    // settings ask the table through Get and report any failure. The result may be null in each
    // case, and the caller then binds by name.
    switch (m_c.m_aOptions[kOptEarlyFunc]) {
        case 0:
            pRoutine = pTable ? pTable->Find(nAtom) : nullptr;
            break;
        case 1:
            pRoutine = pTable ? pTable->Find(nAtom) : nullptr;
            if (!pRoutine && !StoredFunction(GetAtomText(nAtom)))
                m_c.ReportInvalidFunction(GetAtomText(nAtom));
            break;
        default:
            pRoutine = pTable ? pTable->Get(nAtom) : nullptr;
            if (!pRoutine) m_c.ReportInvalidFunction(GetAtomText(nAtom));
            break;
    }
    return pRoutine;
}

// Uses the routine already bound in the tree, or looks it up by kind of call, and then emits
// either a direct call or one by name. A parent call without a bound routine gets no lookup and
// goes by name.
void CCodeGen::RoutineCall(const CTreeNode* p, bool bStatement) {
    EAstKind kind = p->Kind();
    ECallForm form = kind == kAstCall    ? ECallForm::Function
                     : kind == kAstSSend ? ECallForm::Self
                                         : ECallForm::Parent;
    const Routine* pRoutine = AstRoutine(p);
    uint32_t nAtom = pRoutine ? pRoutine->m_nName : AstCallAtom(p);
    if (!pRoutine && kind == kAstCall) {
        pRoutine = EarlyRoutine(nAtom);
    } else if (!pRoutine && kind == kAstSSend) {
        pRoutine = ClassMethodLookup(m_c.m_nClass, nAtom);
        // A method that is merely stored is no error; pRoutine stays null and the call is bound at
        // run time.
        if (!pRoutine && !StoredMethod(m_c.m_nClass, nAtom)) {
            m_c.Message(kMsgFatal, "Method '%s' '%s' invalid", GetAtomText(m_c.m_nClass),
                        GetAtomText(nAtom));
            return;
        }
    }
    uint32_t nArgs;
    std::vector<CTreeNode*> args = Arguments(m_c, p, kCallCount, kCallList, nArgs);
    DropTrailingNils(args, nArgs);
    bool bProfile = ProfilingThreads() > 0;
    uint32_t nPassed;
    // A direct call needs finished code to point to. A routine that is missing, busy or without
    // code is therefore called by its name, and as its capabilities are not known yet,
    // kCapLateCall is recorded instead.
    if (!pRoutine || pRoutine->m_nBusy || !pRoutine->m_pCode) {
        // Bound by name when it first runs.
        m_nCaps |= kCapLateCall;
        // Taking the larger number keeps nParams - nArgs from wrapping below zero. A known routine
        // with 3 parameters and 1 argument gets 2 nils; an unknown one gets no padding.
        uint32_t nParams = std::max(pRoutine ? pRoutine->m_nArgCount : 0, nArgs);
        nPassed = PushArguments(args.data(), nArgs, nParams - nArgs);
        // Emitted after the arguments, so the work of computing them still counts for the calling
        // routine.
        if (bProfile) m_w.Emit(EOp::OpProfileLeave, {nAtom});
        m_w.CallByName(form, nAtom, nPassed);
    } else {
        uint32_t nParams = pRoutine->m_nArgCount;
        // Surplus arguments are still pushed and counted. The message is left out for a routine
        // with m_nArgAccess set.
        if (nArgs > nParams && !pRoutine->m_nArgAccess) {
            if (form == ECallForm::Function)
                m_c.Message(4, "Too many arguments for func '%s'", GetAtomText(nAtom));
            else
                m_c.Message(4, "Too many arguments for method '%s' '%s'",
                            GetAtomText(pRoutine->m_nClass), GetAtomText(nAtom));
        }
        nPassed = PushArguments(args.data(), nArgs, nParams > nArgs ? nParams - nArgs : 0);
        if (bProfile) m_w.Emit(EOp::OpProfileLeave, {nAtom});
        m_w.Call(form, pRoutine->Code(), nPassed);
        // The caller takes over the callee's capabilities, which is possible only here, where the
        // callee is already compiled.
        m_nCaps |= pRoutine->m_nFlags;
    }
    CallResult(m_c.m_aOptions[kOptTraceResult] != 0, bProfile, nAtom,
               bStatement);
}

// ---- methods by name on any value, ACTIONs ----

void CCodeGen::Send(const CTreeNode* p, bool bStatement) {
    // The class of the object is known only at run time, so the callee's capabilities cannot be
    // collected.
    m_nCaps |= kCapLateCall;
    uint32_t nArgs;
    std::vector<CTreeNode*> args = Arguments(m_c, p, kSendCount, kSendList, nArgs);
    uint32_t nMethod = p->m_aWord[kSendMethod];
    // Neither drops nor adds nils: the method and its parameter count are unknown here, so the
    // arguments go as written.
    PushArguments(args.data(), nArgs, 0);
    // The object goes last and so lies on top of the arguments; it is the extra value in the nArgs
    // + 1 below.
    Value(AstChild(m_c, p, kSendObject));
    bool bProfile = ProfilingThreads() > 0;
    if (bProfile) m_w.Emit(EOp::OpProfileLeave, {nMethod});
    // The site starts unresolved: state 1, the method atom, the plain byte count.
    m_w.Emit(EOp::OpCallMethod, {1, nMethod, ArgBytes(nArgs + 1)});
    CallResult(m_c.m_aOptions[kOptTraceResult] != 0, bProfile, nMethod, bStatement);
}

void CCodeGen::Action(const CTreeNode* p) {
    // With kOptEarlyFunc at 0 the check reports nothing, and an unknown ACTION still compiles.
    uint32_t nAtom = p->m_aWord[2];
    // Only the check: the ACTION is found by name when the DO runs, on its own thread.
    EarlyRoutine(nAtom);
    m_nCaps |= kCapAction;
    m_w.Emit(EOp::OpDoAction, {nAtom});
}
