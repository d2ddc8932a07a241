/*
 * Reads and replaces single bytes of a COLOR word, and reads and sets thread priorities, on behalf
 * of script calls. Each colour component has one constant that joins its argument check to a bit
 * shift; two function templates take that constant as their parameter, so three getters and three
 * setters share two bodies. Functions with arguments compare the tag of the first one themselves
 * and leave through ArgErrorExit, with their own check, before they use any value. The priority
 * functions keep no state here and hand the value on to the platform or to the stored start
 * priority. The table at the end binds each check to its function.
 */
#include "script/sysfuncs/numbers/ColorSysfuncs.h"

#include "platform/threads/Thread.h"
#include "script/runtime/SimConst.h"

namespace {

// A mask array has one entry per argument, in argument order, and its length has to agree with the
// count given in the checks that use it.
constexpr uint32_t kMasksColor[] = {kPolyColor};
// The new component is not checked: anything but a REAL is read as an INT.
constexpr uint32_t kMasksColorAny[] = {kPolyColor, kPolyMaskAny};
constexpr uint32_t kMasksInt[] = {kPolyInt};
constexpr uint32_t kIntResult = kPolyInt | kResultPrimitive;
constexpr uint32_t kColorResult = kPolyColor | kResultPrimitive;
constexpr uint32_t kBoolResult = kPolyBool | kResultPrimitive;

// One byte of the colour word: 0 red, 1 green, 2 blue; the fourth byte is kept as it is.
struct CColorByte {
    CArgCheck m_check;
    // Distance in bits from the component to the low end of the word: a getter shifts right by it,
    // a setter shifts left.
    uint32_t m_nShift;
};

// F is a reference to a constant with static storage, so every component gets its own function
// with the shift and the error text fixed at compile time.
template <const CColorByte& F>
CPoly SfGetColorByte(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyColor) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    // The mask drops the bytes above the component, so the INT is 0 ... 255. With shift 8,
    // 0x00FF8040 becomes 0xFF80 and then 0x80, which is 128.
    return CPoly::Int(int32_t((pArgs[0].ColorValue() >> F.m_nShift) & 0xFF));
}

// Values are taken modulo 256, never clamped: a REAL is rounded (ties to even) first.
template <const CColorByte& F>
CPoly SfPutColorByte(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyColor) return ArgErrorExit(thread, F.m_check, pArgs, 2);
    // The old byte has to be cleared first, because the new one is merged with OR and would
    // otherwise mix with it. PutGValue(0x00FF8040, 300) clears to 0x00FF0040, takes 300 modulo 256
    // = 0x2C and gives 0x00FF2C40.
    uint32_t nColor = pArgs[0].ColorValue() & ~(0xFFu << F.m_nShift);
    return CPoly::Color(nColor | sim::LiteralByte(pArgs[1]) << F.m_nShift);
}

constexpr CColorByte kGetR{
    {"GetRValue", "(color) red of <color>, 0 ... 255\nsee PutRValue()", kMasksColor, 1, kIntResult},
    0};
constexpr CColorByte kGetG{{"GetGValue", "(color) green of <color>, 0 ... 255\nsee PutGValue()",
                            kMasksColor, 1, kIntResult},
                           8};
constexpr CColorByte kGetB{{"GetBValue", "(color) blue of <color>, 0 ... 255\nsee PutBValue()",
                            kMasksColor, 1, kIntResult},
                           16};
constexpr CColorByte kPutR{{"PutRValue", "(color, n) <color> with red <n>\nsee GetRValue()",
                            kMasksColorAny, 2, kColorResult},
                           0};
constexpr CColorByte kPutG{{"PutGValue", "(color, n) <color> with green <n>\nsee GetGValue()",
                            kMasksColorAny, 2, kColorResult},
                           8};
constexpr CColorByte kPutB{{"PutBValue", "(color, n) <color> with blue <n>\nsee GetBValue()",
                            kMasksColorAny, 2, kColorResult},
                           16};

const CArgCheck kSetPriorityCheck{
    "SetThreadPriority",
    "(nValue) sets the priority of the calling thread, TRUE when done\nsee GetThreadPriority()",
    kMasksInt, 1, kBoolResult};
const CArgCheck kGetPriorityCheck{"GetThreadPriority",
                                  "() priority of the calling thread\nsee SetThreadPriority()",
                                  nullptr, 0, kIntResult};
const CArgCheck kSetInitPriorityCheck{
    "SetInitThreadPriority",
    "(nValue) priority of the script threads started from now on, 0 for the default; the "
    "previous one\nsee GetInitThreadPriority()",
    kMasksInt, 1, kIntResult};
const CArgCheck kGetInitPriorityCheck{
    "GetInitThreadPriority",
    "() priority of the script threads started from now on\nsee SetInitThreadPriority()", nullptr,
    0, kIntResult};

// A refusal of the platform (a raise without the privilege for it) is FALSE; the thread keeps
// its priority.
CPoly SfSetThreadPriority(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyInt) return ArgErrorExit(thread, kSetPriorityCheck, pArgs, 1);
    return CPoly::Bool(platform::SetThreadPriority(pArgs[0].IntValue()) ? 1 : 0);
}

CPoly SfGetThreadPriority(RuntimeThread&, CPoly*, uint32_t) {
    return CPoly::Int(platform::ThreadPriority());
}

CPoly SfSetInitThreadPriority(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyInt) return ArgErrorExit(thread, kSetInitPriorityCheck, pArgs, 1);
    // Only the type is tested here, not the range. The running thread keeps its priority, since
    // this call does not go to platform::SetThreadPriority.
    return CPoly::Int(SetInitThreadPriority(pArgs[0].IntValue()));
}

CPoly SfGetInitThreadPriority(RuntimeThread&, CPoly*, uint32_t) {
    return CPoly::Int(InitThreadPriority());
}

}  // namespace

std::span<SysfuncRecord> ColorSysfuncTable() {
    // Static storage keeps the records alive after the return, which the span relies on.
    static SysfuncRecord table[] = {
        SysfuncPrimitiveRecord(kPutR.m_check, SfPutColorByte<kPutR>),
        SysfuncPrimitiveRecord(kPutG.m_check, SfPutColorByte<kPutG>),
        SysfuncPrimitiveRecord(kPutB.m_check, SfPutColorByte<kPutB>),
        SysfuncPrimitiveRecord(kGetR.m_check, SfGetColorByte<kGetR>),
        SysfuncPrimitiveRecord(kGetG.m_check, SfGetColorByte<kGetG>),
        SysfuncPrimitiveRecord(kGetB.m_check, SfGetColorByte<kGetB>),
        SysfuncPrimitiveRecord(kSetPriorityCheck, SfSetThreadPriority),
        SysfuncPrimitiveRecord(kSetInitPriorityCheck, SfSetInitThreadPriority),
        SysfuncPrimitiveRecord(kGetPriorityCheck, SfGetThreadPriority),
        SysfuncPrimitiveRecord(kGetInitPriorityCheck, SfGetInitThreadPriority),
    };
    return table;
}
