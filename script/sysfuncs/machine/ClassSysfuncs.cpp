/*
 * Describes the functions on class instances, on EXTERN and GLOBAL variables and on their
 * dictionaries, and turns mutex calls into instructions while a script is compiled. The records
 * are of two kinds: one names a handler to be called, the other has no handler and names a folder
 * that replaces the call in the syntax tree. The folders are instances of one template and differ
 * only in the opcode they were given. A wrong argument to a mutex function is therefore reported
 * as a compile error.
 */
#include "script/sysfuncs/machine/ClassSysfuncs.h"

#include "script/compiler/Compiler.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/Extern.h"
#include "script/runtime/Instructions.h"
#include "script/runtime/ScriptClass.h"

namespace {

// The type mask of a member position. It judges the type alone and says nothing of the range;
// positions count from 0, so an instance with three members has positions 0 to 2.
constexpr uint32_t kPosition = kPolyNumber;
// Class names and dictionary keys may be given as a symbol or as a string. The functions that name
// an EXTERN or GLOBAL variable are stricter and take kPolySymbol alone.
constexpr uint32_t kKey = kPolySymbol | kPolyString;

// The emitter of a mutex function: the call becomes the MUTEX node of its instruction and the
// EXTERN variable's atom, which the code generator turns into the instruction on that variable's
// cell.
template <EOp kOp>
int MutexEmitter(CCompiler& compiler, CTreeNode*& pArgSlot, uint32_t nArgs) {
    // Stays null in a call without arguments, so the test below covers a missing argument and one
    // of the wrong kind with the same message.
    CTreeNode* pName = nullptr;
    // Asks for the first argument only, as one name is all the instruction needs.
    if (nArgs >= 1) AstArguments(compiler, pArgSlot, 1, &pName);
    // The name must stand in the source as a symbol literal, because its atom is read from the
    // node at compile time. An expression that would yield a symbol only at run time is refused
    // here, even though the record's argument mask is kPolySymbol.
    if (!pName || !pName->Is(kAstSymbol)) {
        compiler.Message(kMsgError, "Mutex needs #Symbol");
        // The faulty call must not stay in the tree: the mutex records have no handler that could
        // be called in its place.
        pArgSlot = AstNewBool(compiler, false);  // does nothing as a statement
        // The same result as on success. In both cases the slot holds one replacement node, and
        // the failure shows only in the message.
        return 1;
    }
    // This node replaces the whole call. The argument node is not hung below it; just its atom is
    // carried over.
    CTreeNode* pMutex = AstNew(compiler, kAstMutex);
    // The instruction is stored as the address of its code, chosen by the template argument, so no
    // opcode has to be looked up later. The cast through uintptr_t makes the 64-bit value
    // independent of the pointer size.
    pMutex->SetWide(2, uint64_t(uintptr_t(OpAddress(kOp))));
    // The two indices differ because a symbol node holds its atom in word 2, where the MUTEX node
    // has its address. For MutexLock(#Total) the node gets the address of OpMutexLock at word 2
    // and the atom of Total in word 4.
    pMutex->m_aWord[4] = pName->m_aWord[2];
    pArgSlot = pMutex;
    return 1;
}

}  // namespace

// The records are built on the first call and shared by all later ones.
std::span<SysfuncRecord> ClassSysfuncTable() {
    // A 0 among the args stands at the place of the value x, for which no type mask is given. A
    // further mutex function needs only a record whose folder is MutexEmitter with its own opcode.
    // The DictExtern and DictGlobal records mirror each other in arguments and results, so a
    // change to one group usually concerns the other.
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "InstanceCreate",
                     .handler = SfInstanceCreate,
                     .args = {kKey},
                     .result = SYSFUNC_ANY,
                     .help = "(class) a new instance of the class, its members NIL; NIL for an "
                             "unknown class"}),
        SysfuncMake({.name = "InstanceClear",
                     .handler = SfInstanceClear,
                     .args = {kPolyInstance},
                     .result = kPolyNil,
                     .help = "(instance) sets every member to NIL"}),
        SysfuncMake({.name = "InstanceCloneShallow",
                     .handler = SfInstanceCloneShallow,
                     .args = {kPolyInstance},
                     .result = kPolyInstance,
                     .help = "(instance) a new instance holding the same member values"}),
        SysfuncMake({.name = "InstanceGet",
                     .handler = SfInstanceGet,
                     .args = {kPolyInstance, kPosition},
                     .result = SYSFUNC_ANY,
                     .help = "(instance, n) member n, counted from 0"}),
        SysfuncMake({.name = "InstancePut",
                     .handler = SfInstancePut,
                     .args = {kPolyInstance, kPosition, 0},
                     .result = SYSFUNC_ANY,
                     .help = "(instance, n, x) stores x as member n, counted from 0"}),
        // The member store: code reaches it as its instruction, whose operand is the member.
        SysfuncMake({.name = ".:=",
                     .handler = SfMemberSet,
                     .args = {kPolyInstance | kPolyCom, 0},
                     .result = SYSFUNC_PRIMITIVE | SYSFUNC_NOVALUE,
                     .help = "(oInstance, x) set value of exported var in instance"}),
        SysfuncMake({.name = "ExternGet",
                     .handler = SfExternGet,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_ANY,
                     .help = "(sym) the value of the EXTERN variable of that name"}),
        SysfuncMake({.name = "DictExternPut",
                     .handler = SfDictExternPut,
                     .args = {kKey, 0},
                     .result = SYSFUNC_ANY,
                     .help = "(key, x) stores x under the key, shared by all threads"}),
        SysfuncMake({.name = "DictExternGet",
                     .handler = SfDictExternGet,
                     .args = {kKey},
                     .result = SYSFUNC_ANY,
                     .help = "(key) the value stored under the key, NIL when there is none, see "
                             "DictExternPut"}),
        SysfuncMake(
            {.name = "DictExternDelete",
             .handler = SfDictExternDelete,
             .args = {kKey},
             .result = kPolyBool,
             .help = "(key) deletes the key; FALSE when there was none, see DictExternPut"}),
        SysfuncMake({.name = "GlobalGet",
                     .handler = SfGlobalGet,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_ANY,
                     .help = "(sym) the thread's value of the GLOBAL variable of that name"}),
        SysfuncMake({.name = "GlobalPut",
                     .handler = SfGlobalPut,
                     .args = {kPolySymbol, 0},
                     .result = SYSFUNC_ANY,
                     .help = "(sym, x) stores x as the thread's value of the GLOBAL variable"}),
        SysfuncMake({.name = "DictGlobalPut",
                     .handler = SfDictGlobalPut,
                     .args = {kKey, 0},
                     .result = SYSFUNC_ANY,
                     .help = "(key, x) stores x under the key for the calling thread"}),
        SysfuncMake({.name = "DictGlobalGet",
                     .handler = SfDictGlobalGet,
                     .args = {kKey},
                     .result = SYSFUNC_ANY,
                     .help = "(key) the thread's value stored under the key, NIL when there is "
                             "none, see DictGlobalPut"}),
        SysfuncMake({.name = "DictGlobalDelete",
                     .handler = SfDictGlobalDelete,
                     .args = {kKey},
                     .result = kPolyBool,
                     .help = "(key) deletes the thread's key; FALSE when there was none"}),
        // The mutex functions exist only for the compiler, which puts one instruction in their
        // place.
        SysfuncMake({.name = "MutexInit",
                     .folder = MutexEmitter<EOp::OpMutexInit>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) makes the EXTERN variable a free MUTEX"}),
        SysfuncMake({.name = "MutexLock",
                     .folder = MutexEmitter<EOp::OpMutexLock>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) waits until the MUTEX is free and takes it"}),
        SysfuncMake({.name = "MutexUnlock",
                     .folder = MutexEmitter<EOp::OpMutexUnlock>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) gives the MUTEX back"}),
        SysfuncMake({.name = "RWMutexInit",
                     .folder = MutexEmitter<EOp::OpRWMutexInit>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) makes the EXTERN variable a free RWMUTEX"}),
        SysfuncMake({.name = "RWMutexBeginRead",
                     .folder = MutexEmitter<EOp::OpRWMutexBeginRead>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) waits while a writer holds the RWMUTEX, then reads"}),
        SysfuncMake({.name = "RWMutexEndRead",
                     .folder = MutexEmitter<EOp::OpRWMutexEndRead>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) ends a read of the RWMUTEX"}),
        SysfuncMake({.name = "RWMutexBeginWrite",
                     .folder = MutexEmitter<EOp::OpRWMutexBeginWrite>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) waits until the RWMUTEX is free and writes"}),
        SysfuncMake({.name = "RWMutexEndWrite",
                     .folder = MutexEmitter<EOp::OpRWMutexEndWrite>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) ends the write of the RWMUTEX"}),
        SysfuncMake({.name = "RWMutexReadToWrite",
                     .folder = MutexEmitter<EOp::OpRWMutexReadToWrite>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(sym) turns the caller's read of the RWMUTEX into a write"}),
    };
    // The span refers to the static array itself, so the records stay valid after the return and
    // changes made through the span last.
    return table;
}
