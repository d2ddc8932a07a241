/*
 * Builds the one table that binds each script-visible name here to its C++ handler, argument
 * count, accepted argument types, result type and help text. The handlers are defined elsewhere; a
 * caller gets a span over the records and reaches the handlers through them. The routine
 * inspectors share one convention: their first argument is an activation number counted outward
 * from the running routine, so 0 is the routine itself and 1 its caller. The remaining rows cover
 * time text and the collector, where each CollectLock needs its own CollectUnlock.
 */
#include "script/sysfuncs/machine/CodeSysfuncs.h"

#include <initializer_list>

#include "script/runtime/SimIntrospect.h"

std::span<SysfuncRecord> CodeSysfuncTable() {
    // The records are built once, on the first call, and stay for the life of the program, which
    // is what keeps the returned span valid. The number after the handler is the argument count
    // and has to match the masks in braces: CodeParamGet states 2 and lists two.
    static SysfuncRecord table[] = {
        SysfuncFixedRecord("CodeLine", SfCodeLine, 1, {kPolyNumber}, kPolyInt,
                           "(nActivation) the source line of the routine, 0 the running one, 1 its "
                           "caller; negative when the routine was replaced, 0 beyond the last"),
        SysfuncFixedRecord("CodeName", SfCodeName, 1, {kPolyNumber}, kPolySymbol,
                           "(nActivation) the name of the routine, see CodeLine"),
        SysfuncFixedRecord("CodeClass", SfCodeClass, 1, {kPolyNumber}, kPolySymbol,
                           "(nActivation) the class of the method, see CodeLine"),
        SysfuncFixedRecord("CodeType", SfCodeType, 1, {kPolyNumber}, kPolySymbol,
                           "(nActivation) #FUNCTION, #METHOD or #ACTION, see CodeLine"),
        SysfuncFixedRecord(
            "CodePCount", SfCodePCount, 1, {kPolyNumber}, kPolyInt,
            "(nActivation) the number of arguments of the routine, -1 beyond the last"),
        SysfuncFixedRecord("CodeParamGet", SfCodeParamGet, 2, {kPolyNumber, kPolyNumber},
                           SYSFUNC_ANY,
                           "(nActivation, n) argument n of the routine, counted from 0"),
        SysfuncFixedRecord("CodeLocalGet", SfCodeLocalGet, 2, {kPolyNumber, kPolyNumber},
                           SYSFUNC_ANY,
                           "(nActivation, n) local variable n of the routine, counted from 0"),
        SysfuncFixedRecord("CodeLocalNames", SfCodeLocalNames, 1, {kPolyNumber}, kPolyArray,
                           "(nActivation) the names of the local variables of the routine, see "
                           "CodeLine; empty beyond the last"),
        SysfuncFixedRecord("CodeArgNames", SfCodeArgNames, 1, {kPolyNumber}, kPolyArray,
                           "(nActivation) the names of the arguments of the routine, see "
                           "CodeLine; empty beyond the last"),
        SysfuncFixedRecord("CodeSelf", SfCodeSelf, 1, {kPolyNumber}, SYSFUNC_ANY,
                           "(nActivation) SELF of the method, NIL for other routines"),
        SysfuncFixedRecord("Secs", SfSecs, 1, {kPolyString}, kPolyInt,
                           "(sTime) the seconds of a time \"hh:mm:ss\", 0 for other lengths"),
        SysfuncFixedRecord("Collect", SfCollect, 0, {}, kPolyNil,
                           "() collects the thread's heap now unless collection is locked"),
        SysfuncFixedRecord("CollectCount", SfCollectCount, 0, {}, kPolyInt,
                           "() the number of collections of the thread's heap"),
        SysfuncFixedRecord("CollectLock", SfCollectLock, 0, {}, kPolyInt,
                           "() holds collection back; the lock count, see CollectUnlock"),
        SysfuncFixedRecord("CollectUnlock", SfCollectUnlock, 0, {}, kPolyInt,
                           "() releases one lock of CollectLock; the lock count"),
    };
    // The span gives write access to the static records themselves, so a change made through it is
    // seen by every later caller.
    return table;
}
