/*
 * Carries out script calls that concern the calling thread, the clock, the string language, the
 * sound port, memory and the display. A handler gets its arguments as an array of CPoly and
 * answers with one CPoly; the table at the end ties it to its script name, argument types and help
 * text. Optional arguments are tested for NIL and not by their count. The functions that both read
 * and set a value fetch the old one first and return it, so a script can put it back later. The
 * exit hook lives in the RuntimeThread, while sound, language and display state lie behind the
 * functions called here.
 */
#include "script/sysfuncs/host/MachineSysfuncs.h"

#include <memory>
#include <optional>

#include "base/program/AppHooks.h"
#include "base/math/CalendarTime.h"
#include "base/ports/ScriptPort.h"
#include "base/text/Format.h"
#include "base/image/DisplayCaps.h"
#include "base/ports/SoundPort.h"
#include "platform/process/MemoryStatus.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// ---- exit hook, time, language ----

CPoly SfThreadExitHook(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The old name is taken before the fields below change, so that the script gets the former
    // hook even when this call clears it. A thread without a hook yields symbol 0.
    CPoly old = CPoly::Symbol(thread.m_pExitHook ? thread.m_nExitHookName : 0);
    if (pArgs[0].IsNil()) return old;
    Routine* pRoutine = SysfuncRoutineInvalid(SfThreadExitHook, pArgs[0]);
    // lock() gives null when no shared_ptr owns the routine or its last owner is gone. Such a
    // routine could vanish while the hook still points to its code, so it is not accepted as a
    // hook.
    std::shared_ptr<const Routine> owner = pRoutine ? pRoutine->weak_from_this().lock() : nullptr;
    if (owner && owner->Code()) {
        // m_pExitHook is a plain pointer into what the routine holds, and m_exitHookOwner keeps
        // that routine alive for as long as the hook is set. The name has to be read before owner
        // is moved away. The previous owner is released last, when the hook no longer points to
        // its code.
        thread.m_pExitHook = owner->Code();
        thread.m_nExitHookName = owner->m_nName;
        thread.m_exitHookOwner = std::move(owner);
    } else {
        // Any value other than NIL that leads to no live routine with code removes the hook. The
        // three fields change together, so that neither a name nor an owner is left without its
        // code.
        thread.m_pExitHook = nullptr;
        thread.m_nExitHookName = 0;
        thread.m_exitHookOwner.reset();
    }
    return old;
}

CPoly SfSeconds(RuntimeThread&, CPoly*, uint32_t) {
    // At 13:30:15.250 local time the sum is 46800 + 1800 + 15 + 0.25 = 48615.25. The value falls
    // back to 0 at midnight, so a difference of two calls taken across midnight is negative.
    SYSTEMTIME st = TimeValueToCalendar(LocalTimeNow());
    return CPoly::Real(st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond +
                       st.wMilliseconds / 1000.0);
}

CPoly SfSetLanguage(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].IsNil()) return CPoly::Symbol(CurrentLanguage());
    // The conversion works on a local copy and leaves the argument slot as it was.
    CPoly language = pArgs[0];
    return CPoly::Symbol(ExchangeCurrentLanguage(language.AsSymbolOrInt()));
}

// ---- sound ----

CPoly SfSoundFocus(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const CPoly& focus = pArgs[0];
    // NIL passes this test and counts as TRUE below, so SoundFocus() without an argument resumes
    // the sound.
    if (!focus.IsNil() && focus.Tag() != kPolyBool) {
        SysfuncArgTypeError(SfSoundFocus, pArgs, nArgs);
        return CPoly::Nil();
    }
    if (focus.IsNil() || focus.Word() != 0)
        SoundPort()->SoundFXResume();
    else
        SoundPort()->SoundFXSuspend();
    return CPoly::Nil();
}

// The factor before the call; an INT or REAL sets the new one as a 32-bit float.
template <float (ISoundPort::*Get)(), void (ISoundPort::*Set)(float)>
CPoly SfSoundFactor(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // The pointer is held for the whole call, so that the old value is read from the same port
    // that gets the new one.
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    CPoly old = CPoly::Real(double(((*pSound).*Get)()));
    const CPoly& v = pArgs[0];
    // An INT is widened here, so 1 and 1.0 set the same factor. NIL only reads. Another type is
    // reported under this very instance of the template, leaves the factor alone and still returns
    // the old value.
    if (v.Tag() == kPolyInt)
        ((*pSound).*Set)(float(v.IntValue()));
    else if (v.Tag() == kPolyReal)
        ((*pSound).*Set)(float(v.RealValue()));
    else if (!v.IsNil())
        SysfuncArgTypeError(SfSoundFactor<Get, Set>, pArgs, nArgs);
    return old;
}

// ---- memory and display ----

CPoly SfDynInfo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPoly n = pArgs[0];
    return CPoly::Int(DynMemInfo(n.GetInt()));
}

CPoly SfDynSizeReserved(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly size = pArgs[0];
    // Cast straight to size_t, -1 would become the largest size there is; hence the test for a
    // positive number before the cast.
    int32_t nSize = size.GetInt();
    // A negative size asks for nothing, as 0 does.
    size_t nOld = DynSetReserve(thread, nSize > 0 ? size_t(nSize) : 0);
    // The refusal has to be recognised while the value is still a size_t. After the narrowing to
    // int32_t below it would look like an ordinary old size.
    if (nOld == kDynReserveRefused) {
        // The heap stays where it is; the script hears why instead of the program ending.
        char text[96];
        // The fixed text has 40 characters and an int32_t at most 11, so the message with its
        // closing zero needs 52 of the 96 bytes.
        BufPrintFL(text, sizeof text, "DynSizeReserved(%d): Out of Dynamic Memory", nSize);
        ScriptPort()->RunTimeError(text);
        return CPoly::Int(0);
    }
    return CPoly::Int(int32_t(nOld));
}

CPoly SfMemoryInfo(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // -1.0 is the common answer for a wrong type, a failed status query and an unknown index, and
    // it cannot be mistaken for a size or a percentage.
    if (pArgs[0].Tag() != kPolyInt) {
        SysfuncArgTypeError(SfMemoryInfo, pArgs, nArgs);
        return CPoly::Real(-1.0);
    }
    // The status is read anew on each call, so total and free bytes fetched by two calls come from
    // two different moments.
    std::optional<platform::CMemoryStatus> status = platform::ReadMemoryStatus();
    if (!status) return CPoly::Real(-1.0);
    // Byte counts go out as REAL because an INT has 32 bits: 8 GB is 8589934592, too much for an
    // INT but exact in a double.
    switch (pArgs[0].IntValue()) {
        case 0: return CPoly::Real(double(status->m_nLoadPercent));
        case 1: return CPoly::Real(double(status->m_nTotalPhys));
        case 2: return CPoly::Real(double(status->m_nAvailPhys));
        case 3: return CPoly::Real(double(status->m_nTotalSwap));
        case 4: return CPoly::Real(double(status->m_nAvailSwap));
        case 5: return CPoly::Real(double(status->m_nTotalVirtual));
        case 6: return CPoly::Real(double(status->m_nAvailVirtual));
        default: return CPoly::Real(-1.0);
    }
}

CPoly SfGetDisplayCaps(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // Only the type is checked here; the index itself goes to DisplayCaps as it is.
    if (pArgs[0].Tag() != kPolyInt) {
        SysfuncArgTypeError(SfGetDisplayCaps, pArgs, nArgs);
        return CPoly::Int(-1);
    }
    return CPoly::Int(DisplayCaps(pArgs[0].IntValue()));
}

constexpr uint32_t kNumber = kPolyNumber;
}  // namespace

// The table is built once, on the first call, and lives until the program ends, so the returned
// span stays valid. Its records can be changed through the span, and such a change is seen by
// later callers too.
std::span<SysfuncRecord> MachineSysfuncTable() {
    // A row with .min = 0 lets the script leave its argument out, while the handler reads pArgs[0]
    // all the same. A new row of this kind needs a handler that copes with NIL there.
    static SysfuncRecord table[] = {
        SysfuncMake(
            {.name = "MasterVolume",
             .handler = SfSoundFactor<&ISoundPort::GetMasterVolume, &ISoundPort::SetMasterVolume>,
             .args = {kNumber},
             .result = kPolyReal,
             .min = 0,
             .help = "([nAlpha]) old MasterVolume (0.0 to 1.0)\nset new <nAlpha>, if given\nsee "
                     "MasterVolStereoFactor(), MasterVolDistFactor(), IsSound(), RandomR()"}),
        SysfuncMake(
            {.name = "MasterVolDistFactor",
             .handler = SfSoundFactor<&ISoundPort::GetDistFactor, &ISoundPort::SetDistFactor>,
             .args = {kNumber},
             .result = kPolyReal,
             .min = 0,
             .help = "([nFactor]) old Factor\nset new <nFactor>, if given\nsee "
                     "MasterVolStereoFactor(), "
                     "MasterVolume()"}),
        SysfuncMake(
            {.name = "MasterVolStereoFactor",
             .handler = SfSoundFactor<&ISoundPort::GetStereoFactor, &ISoundPort::SetStereoFactor>,
             .args = {kNumber},
             .result = kPolyReal,
             .min = 0,
             .help =
                 "([nFactor]) old Factor\nset new <nFactor>, if given\nsee MasterVolDistFactor(), "
                 "MasterVolume(), SoundFocus()"}),
        SysfuncMake(
            {.name = "SoundFocus",
             .handler = SfSoundFocus,
             .args = {kPolyBool},
             .result = kPolyNil,
             .min = 0,
             .help = "([bFocus])\nset sound focus to enable / disable Directsound temporary\nFor "
                     "cooperation with other apps\nsee MasterVolume()"}),
        SysfuncMake({.name = "Seconds",
                     .handler = SfSeconds,
                     .result = kPolyReal,
                     .help = "() current time of day in seconds\nsee Milliseconds()"}),
        SysfuncMake({.name = "GetDisplayCaps",
                     .handler = SfGetDisplayCaps,
                     .args = {kPolyInt},
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "(nIndex) Display capability (as number) specified by <nIndex>"}),
        SysfuncMake(
            {.name = "DynSizeReserved",
             .handler = SfDynSizeReserved,
             .args = {kPolyInt},
             .result = kPolyInt,
             .cls = CAP_SYSTEM,
             .min = 0,
             .help =
                 "([nSize]) size of dynamic memory pages\nsee DynAlloc(), MemoryInfo(), Collect(), "
                 "DynInfo()"}),
        SysfuncMake(
            {.name = "MemoryInfo",
             .handler = SfMemoryInfo,
             .args = {kPolyInt},
             .result = kPolyReal,
             .cls = CAP_QUERY,
             .help =
                 "(n) global memory information depending on <n>:\n0: memory load in percent\n1: "
                 "bytes of physical memory\n2: free physical memory bytes\n3: bytes of paging "
                 "file\n4: free bytes of paging file\n5: user bytes of address space\n6: free user "
                 "bytes\nsee DynInfo(), GetSystemInfo(), GetVersionInfo(), DynSizeReserved()"}),
        SysfuncMake(
            {.name = "ThreadExitHook",
             .handler = SfThreadExitHook,
             .args = {kPolySymbol | kPolyString | kPolyPointer},
             .result = kPolySymbol,
             .cls = CAP_EXEC,
             .min = 0,
             .help = "(s/symFunction) calls <s/symFunction> on Thread exit\nsee CodeExecThread(), "
                     "Thread(), DO statement, GLOBAL"}),
        SysfuncMake(
            {.name = "SetLanguage",
             .handler = SfSetLanguage,
             .args = {kPolySymbol},
             .result = kPolySymbol,
             .min = 0,
             .help = "([symLanguage]) old Language\nset new <symLanguage> for other entities, if "
                     "given\nsee Language(), StringSet command, StringSet pragma, LoadString(), "
                     "ActorLanguage()"}),
        SysfuncMake(
            {.name = "DynInfo",
             .handler = SfDynInfo,
             .args = {kPolyInt},
             .result = kPolyInt,
             .help =
                 "(n) dynamic memory information depending on <n>\nper Thread\nsee CollectCount(), "
                 "MemoryInfo(), GetSystemInfo(), GetVersionInfo(), DynAlloc(), DynSizeReserved()"}),
    };
    return table;
}
