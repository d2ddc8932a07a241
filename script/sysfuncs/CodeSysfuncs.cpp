/*
 * Describes the functions by which scripts look at their own call stack, turn a time text into
 * seconds and control heap collection. One static table pairs each script name with its runtime
 * handler, the accepted argument types, the result type and the help text. Nothing is computed
 * here; the handlers do the work when a script calls them.
 */
#include "script/sysfuncs/CodeSysfuncs.h"

#include <initializer_list>

#include "script/runtime/SimIntrospect.h"

namespace {

// Takes nArgs as both minimum and maximum, so each function here accepts one exact count. The
// masks list should hold one entry for each argument, in order: CodeParamGet passes 2 and two
// kPolyNumber masks, which land in slots 0 and 1.
SysfuncRecord MakeRecord(const char* pszName, SysfuncHandler pHandler, uint8_t nArgs,
                         std::initializer_list<uint32_t> masks, uint32_t nResult,
                         const char* pszHelp) {
    // Value-initialised so that members not set below, such as m_pNext and the unused mask slots,
    // hold no leftover values.
    SysfuncRecord record{};
    record.m_pHandler = pHandler;
    record.m_nMinArgs = nArgs;
    record.m_nMaxArgs = nArgs;
    uint32_t i = 0;
    for (uint32_t nMask : masks) record.m_aArgMasks[i++] = nMask;
    record.m_nResult = nResult;
    // Only the pointers are stored, so name and help need static lifetime, as string literals
    // have.
    record.m_pszName = pszName;
    record.m_pszHelp = pszHelp;
    return record;
}

}  // namespace

std::span<SysfuncRecord> CodeSysfuncTable() {
    static SysfuncRecord table[] = {
        MakeRecord("CodeLine", SfCodeLine, 1, {kPolyNumber}, kPolyInt,
                   "(nActivation) the source line of the routine, 0 the running one, 1 its "
                   "caller; negative when the routine was replaced, 0 beyond the last"),
        MakeRecord("CodeName", SfCodeName, 1, {kPolyNumber}, kPolySymbol,
                   "(nActivation) the name of the routine, see CodeLine"),
        MakeRecord("CodeClass", SfCodeClass, 1, {kPolyNumber}, kPolySymbol,
                   "(nActivation) the class of the method, see CodeLine"),
        MakeRecord("CodeType", SfCodeType, 1, {kPolyNumber}, kPolySymbol,
                   "(nActivation) #FUNCTION, #METHOD or #ACTION, see CodeLine"),
        MakeRecord("CodePCount", SfCodePCount, 1, {kPolyNumber}, kPolyInt,
                   "(nActivation) the number of arguments of the routine, -1 beyond the last"),
        MakeRecord("CodeParamGet", SfCodeParamGet, 2, {kPolyNumber, kPolyNumber}, SYSFUNC_ANY,
                   "(nActivation, n) argument n of the routine, counted from 0"),
        MakeRecord("CodeLocalGet", SfCodeLocalGet, 2, {kPolyNumber, kPolyNumber}, SYSFUNC_ANY,
                   "(nActivation, n) local variable n of the routine, counted from 0"),
        MakeRecord("CodeSelf", SfCodeSelf, 1, {kPolyNumber}, SYSFUNC_ANY,
                   "(nActivation) SELF of the method, NIL for other routines"),
        MakeRecord("Secs", SfSecs, 1, {kPolyString}, kPolyInt,
                   "(sTime) the seconds of a time \"hh:mm:ss\", 0 for other lengths"),
        MakeRecord("Collect", SfCollect, 0, {}, kPolyNil,
                   "() collects the thread's heap now unless collection is locked"),
        MakeRecord("CollectCount", SfCollectCount, 0, {}, kPolyInt,
                   "() the number of collections of the thread's heap"),
        MakeRecord("CollectLock", SfCollectLock, 0, {}, kPolyInt,
                   "() holds collection back; the lock count, see CollectUnlock"),
        MakeRecord("CollectUnlock", SfCollectUnlock, 0, {}, kPolyInt,
                   "() releases one lock of CollectLock; the lock count"),
    };
    return table;
}
