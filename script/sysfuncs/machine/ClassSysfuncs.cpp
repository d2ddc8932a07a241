#include "script/sysfuncs/machine/ClassSysfuncs.h"

#include "script/compiler/Compiler.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/Extern.h"
#include "script/runtime/Instructions.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

constexpr uint32_t kPosition = kPolyNumber;
constexpr uint32_t kKey = kPolySymbol | kPolyString;

CPoly SfActorSoulGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!SysfuncOnMainThread(SfActorSoulGet)) return {};
    return ActorSoul(thread, pArgs, nArgs);
}

// The emitter of a mutex function: the call becomes the MUTEX node of its instruction and the
// EXTERN variable's atom, which the code generator turns into the instruction on that variable's
// cell.
template <EOp kOp>
int MutexEmitter(CCompiler& compiler, CTreeNode*& pArgSlot, uint32_t nArgs) {
    CTreeNode* pName = nullptr;
    if (nArgs >= 1) AstArguments(compiler, pArgSlot, 1, &pName);
    if (!pName || !pName->Is(kAstSymbol)) {
        compiler.Message(kMsgError, "Mutex needs #Symbol");
        pArgSlot = AstNewBool(compiler, false);  // does nothing as a statement
        return 1;
    }
    CTreeNode* pMutex = AstNew(compiler, kAstMutex);
    pMutex->SetWide(2, uint64_t(uintptr_t(OpAddress(kOp))));
    pMutex->m_aWord[4] = pName->m_aWord[2];
    pArgSlot = pMutex;
    return 1;
}

// The mutex functions exist only for the compiler, which puts one instruction in their place.
SysfuncRecord MutexRecord(const char* pszName, SysfuncFolder pEmitter, const char* pszHelp) {
    SysfuncRecord record =
        SysfuncFixedRecord(pszName, nullptr, 1, {kPolySymbol}, SYSFUNC_NOVALUE, pszHelp);
    record.m_pFolder = pEmitter;
    return record;
}

}  // namespace

std::span<SysfuncRecord> ClassSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncFixedRecord("InstanceCreate", SfInstanceCreate, 1, {kKey}, SYSFUNC_ANY,
                           "(class) a new instance of the class, its members NIL; NIL for an "
                           "unknown class"),
        SysfuncFixedRecord("InstanceClear", SfInstanceClear, 1, {kPolyInstance}, kPolyNil,
                           "(instance) sets every member to NIL"),
        SysfuncFixedRecord("InstanceCloneShallow", SfInstanceCloneShallow, 1, {kPolyInstance},
                           kPolyInstance,
                           "(instance) a new instance holding the same member values"),
        SysfuncFixedRecord("InstanceGet", SfInstanceGet, 2, {kPolyInstance, kPosition},
                           SYSFUNC_ANY, "(instance, n) member n, counted from 0"),
        SysfuncFixedRecord("InstancePut", SfInstancePut, 3, {kPolyInstance, kPosition, 0},
                           SYSFUNC_ANY, "(instance, n, x) stores x as member n, counted from 0"),
        [] {
            SysfuncRecord record = SysfuncFixedRecord(
                "ActorSoulGet", SfActorSoulGet, 1, {kPolyPointer | kPolyMaskNil}, SYSFUNC_ANY,
                "([actor]) the soul of the actor, without an argument the user's own");
            record.m_nMinArgs = 0;
            record.m_nClass = CAP_MAINTHREAD;
            return record;
        }(),
        SysfuncFixedRecord("ExternGet", SfExternGet, 1, {kPolySymbol}, SYSFUNC_ANY,
                           "(sym) the value of the EXTERN variable of that name"),
        SysfuncFixedRecord("DictExternPut", SfDictExternPut, 2, {kKey, 0}, SYSFUNC_ANY,
                           "(key, x) stores x under the key, shared by all threads"),
        SysfuncFixedRecord("DictExternGet", SfDictExternGet, 1, {kKey}, SYSFUNC_ANY,
                           "(key) the value stored under the key, NIL when there is none, see "
                           "DictExternPut"),
        SysfuncFixedRecord("DictExternDelete", SfDictExternDelete, 1, {kKey}, kPolyBool,
                           "(key) deletes the key; FALSE when there was none, see DictExternPut"),
        SysfuncFixedRecord("GlobalGet", SfGlobalGet, 1, {kPolySymbol}, SYSFUNC_ANY,
                           "(sym) the thread's value of the GLOBAL variable of that name"),
        SysfuncFixedRecord("GlobalPut", SfGlobalPut, 2, {kPolySymbol, 0}, SYSFUNC_ANY,
                           "(sym, x) stores x as the thread's value of the GLOBAL variable"),
        SysfuncFixedRecord("DictGlobalPut", SfDictGlobalPut, 2, {kKey, 0}, SYSFUNC_ANY,
                           "(key, x) stores x under the key for the calling thread"),
        SysfuncFixedRecord("DictGlobalGet", SfDictGlobalGet, 1, {kKey}, SYSFUNC_ANY,
                           "(key) the thread's value stored under the key, NIL when there is "
                           "none, see DictGlobalPut"),
        SysfuncFixedRecord("DictGlobalDelete", SfDictGlobalDelete, 1, {kKey}, kPolyBool,
                           "(key) deletes the thread's key; FALSE when there was none"),
        MutexRecord("MutexInit", MutexEmitter<EOp::OpMutexInit>,
                    "(sym) makes the EXTERN variable a free MUTEX"),
        MutexRecord("MutexLock", MutexEmitter<EOp::OpMutexLock>,
                    "(sym) waits until the MUTEX is free and takes it"),
        MutexRecord("MutexUnlock", MutexEmitter<EOp::OpMutexUnlock>, "(sym) gives the MUTEX back"),
        MutexRecord("RWMutexInit", MutexEmitter<EOp::OpRWMutexInit>,
                    "(sym) makes the EXTERN variable a free RWMUTEX"),
        MutexRecord("RWMutexBeginRead", MutexEmitter<EOp::OpRWMutexBeginRead>,
                    "(sym) waits while a writer holds the RWMUTEX, then reads"),
        MutexRecord("RWMutexEndRead", MutexEmitter<EOp::OpRWMutexEndRead>,
                    "(sym) ends a read of the RWMUTEX"),
        MutexRecord("RWMutexBeginWrite", MutexEmitter<EOp::OpRWMutexBeginWrite>,
                    "(sym) waits until the RWMUTEX is free and writes"),
        MutexRecord("RWMutexEndWrite", MutexEmitter<EOp::OpRWMutexEndWrite>,
                    "(sym) ends the write of the RWMUTEX"),
        MutexRecord("RWMutexReadToWrite", MutexEmitter<EOp::OpRWMutexReadToWrite>,
                    "(sym) turns the caller's read of the RWMUTEX into a write"),
    };
    return table;
}
