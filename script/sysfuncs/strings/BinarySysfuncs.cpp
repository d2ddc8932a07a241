// Byte strings are written and read byte by byte, least significant first, so that files and
// payloads made here read the same on any host.
#include "script/sysfuncs/strings/BinarySysfuncs.h"

#include <bit>
#include <cstring>

#include "script/runtime/CharStringTable.h"
#include "script/runtime/NumberArgs.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;
using namespace sim;

namespace {

// Packs numbers, booleans, colours and vectors into byte strings, unpacks them again, and builds
// strings from a character code, a count or a repeated text. Most conversions are described by a
// constant CToBin or CFromBin, which is the template argument of one shared handler: it checks the
// arguments, then calls the descriptor's function pointer to convert. Packing goes value, 64-bit
// image, low bytes of that image; unpacking goes string, bounds check, local copy, value. An
// allocation may move string and vector blocks, so a handler either copies its source first or
// fetches the pointer afterwards.
constexpr uint32_t kStringMask[] = {kPolyString};
constexpr uint32_t kStringOffsetMasks[] = {kPolyString, kPolyNumber};
constexpr uint32_t kNumberMask[] = {kPolyNumber};
constexpr uint32_t kBoolMask[] = {kPolyBool};
constexpr uint32_t kColorMask[] = {kPolyColor};
constexpr uint32_t kVectorMask[] = {kPolyVector};
constexpr uint32_t kReplicateMasks[] = {kPolyString, kPolyNumber};

constexpr uint32_t Result(uint32_t nTag) { return kResultPrimitive | nTag; }

// Starts at the highest byte so that each shift makes room for the next lower one: the bytes 34 12
// give 0x12, then 0x1234. The result is zero-extended, so a caller that wants a sign must cast to
// the signed type of the same width. More than 8 bytes would shift the first ones out.
uint64_t ReadLittle(const uint8_t* p, uint32_t nBytes) {
    uint64_t n = 0;
    for (uint32_t i = nBytes; i-- > 0;) n = n << 8 | p[i];
    return n;
}

// Takes the low byte and shifts right, so whatever lies above nBytes is dropped without an error:
// 65537 (0x10001) written in 2 bytes gives 01 00.
void WriteLittle(char* p, uint64_t n, uint32_t nBytes) {
    for (uint32_t i = 0; i < nBytes; ++i, n >>= 8) p[i] = char(uint8_t(n));
}

// Writes every byte it asked for, so nothing the heap held before reaches the script.
CPoly NewBytes(RuntimeThread& thread, uint64_t n, uint32_t nBytes) {
    char* pChars = NewChars(thread, nBytes);
    WriteLittle(pChars, n, nBytes);
    return CPoly::String(pChars, nBytes);
}

// ---- values to bytes ----

struct CToBin {
    // Serves both the registration and the argument error, so the two cannot disagree.
    CArgCheck m_check;
    // How many low bytes of the image become the string; at most 8, as the image is a uint64_t.
    uint32_t m_nBytes;
    // False for an argument of a wrong type; else the image, least significant byte first.
    bool (*m_pfnImage)(const CPoly& value, uint64_t& nImage);
};

// F is a reference parameter, so each descriptor gets its own handler and must be an object with
// static storage. The type test runs before the allocation, and nImage counts only when the image
// function answered true.
template <const CToBin& F>
CPoly SfToBin(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    uint64_t nImage = 0;
    if (!F.m_pfnImage(pArgs[0], nImage)) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    return NewBytes(thread, nImage, F.m_nBytes);
}

// Serves W2Bin, SI2Bin and Int2Bin, which differ only in how many bytes they keep. A negative
// number keeps its two's complement bits: -2 is FFFFFFFE, so 2 bytes give FE FF.
bool Int32Image(const CPoly& v, uint64_t& n) {
    if (!ArithIsNumber(v)) return false;
    n = uint32_t(RoundedInt(v));
    return true;
}

// A REAL keeps the low word of its 64-bit integer, so 4294967295.0 gives FF FF FF FF.
bool DWordImage(const CPoly& v, uint64_t& n) {
    if (!ArithIsNumber(v)) return false;
    // An INT already has the 32 bits wanted, so -1 also gives FF FF FF FF. A REAL is rounded in 64
    // bits because values from 2^31 on do not fit an int32_t.
    n = v.m_nTag == kPolyInt ? uint32_t(v.IntValue())
                             : uint32_t(uint64_t(RoundedInt64(v.RealValue())));
    return true;
}

// An INT is widened to double first, so 1 and 1.0 give the same string: the image
// 3FF0000000000000, stored as six 00 bytes, then F0 3F.
bool DoubleImage(const CPoly& v, uint64_t& n) {
    if (!ArithIsNumber(v)) return false;
    n = std::bit_cast<uint64_t>(ArithNumber(v));
    return true;
}

// Narrows to float, so digits beyond single precision are lost here and Bin2F cannot bring them
// back. 1.0 has the image 3F800000 and is stored as 00 00 80 3F.
bool SingleImage(const CPoly& v, uint64_t& n) {
    if (!ArithIsNumber(v)) return false;
    n = std::bit_cast<uint32_t>(sim::LiteralFloat(v));
    return true;
}

// Only a COLOR passes; a plain number with the same bits is an argument error.
bool ColorImage(const CPoly& v, uint64_t& n) {
    if (v.m_nTag != kPolyColor) return false;
    n = v.ColorValue();
    return true;
}

constexpr CToBin kW2Bin{{"W2Bin", "(n) 2 byte string of the low word of <n>\nsee Bin2W(), SI2Bin()",
                         kNumberMask, 1, Result(kPolyString)},
                        2, Int32Image};
// Produces the same bytes as W2Bin; signed and unsigned part only on the way back, in Bin2SI and
// Bin2W.
constexpr CToBin kSI2Bin{{"SI2Bin", "(n) 2 byte string of the low word of <n>\nsee Bin2SI(), W2Bin()",
                          kNumberMask, 1, Result(kPolyString)},
                         2, Int32Image};
constexpr CToBin kDW2Bin{
    {"DW2Bin", "(n) 4 byte string of <n> as unsigned 32 bit number\nsee Bin2DW(), Int2Bin()",
     kNumberMask, 1, Result(kPolyString)},
    4, DWordImage};
constexpr CToBin kInt2Bin{{"Int2Bin", "(n) 4 byte string of <n> as 32 bit integer\nsee Bin2Int()",
                           kNumberMask, 1, Result(kPolyString)},
                          4, Int32Image};
constexpr CToBin kReal2Bin{{"Real2Bin", "(n) 8 byte string of <n> as double\nsee Bin2Real(), F2Bin()",
                            kNumberMask, 1, Result(kPolyString)},
                           8, DoubleImage};
constexpr CToBin kF2Bin{{"F2Bin", "(n) 4 byte string of <n> as float\nsee Bin2F(), Real2Bin()",
                         kNumberMask, 1, Result(kPolyString)},
                        4, SingleImage};
constexpr CToBin kColor2Bin{{"Color2Bin", "(Color) 4 byte string of <Color>\nsee Bin2Color()",
                             kColorMask, 1, Result(kPolyString)},
                            4, ColorImage};

const CArgCheck kBool2BinCheck{"Bool2Bin", "(b) 1 byte string of <b>\nsee Bin2Bool()", kBoolMask,
                               1, Result(kPolyString)};
const CArgCheck kVector2BinCheck{"Vector2Bin",
                                 "(Vector) 12 byte string of the 3 floats of <Vector>\nsee "
                                 "Bin2Vector()",
                                 kVectorMask, 1, Result(kPolyString)};

// A truth word other than 0 or 1 (made outside the operators) gives the character 1 when it does
// not fit a character.
CPoly SfBool2Bin(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyBool) return ArgErrorExit(thread, kBool2BinCheck, pArgs, 1);
    uint32_t nWord = pArgs[0].Word();
    // Cutting 256 down to a byte would give 0 and Bin2Bool would read it back as FALSE; the
    // substitute 1 keeps it TRUE.
    return CPoly::String(CharString(uint8_t(nWord <= 0xFF ? nWord : 1)), 1);
}

// A vector value without data is refused like a wrong type, so the copy below always has three
// floats to read.
CPoly SfVector2Bin(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const float* pXYZ = pArgs[0].VectorData();
    if (pArgs[0].m_nTag != kPolyVector || !pXYZ)
        return ArgErrorExit(thread, kVector2BinCheck, pArgs, 1);
    uint32_t xyz[3];
    std::memcpy(xyz, pXYZ, sizeof xyz);  // before the allocation moves the block
    char* pChars = NewChars(thread, 12);
    // Each component is written by itself, x at byte 0, y at 4 and z at 8, which keeps the byte
    // order independent of the host.
    for (uint32_t i = 0; i < 3; ++i) WriteLittle(pChars + 4 * i, xyz[i], 4);
    return CPoly::String(pChars, 12);
}

// ---- bytes to values ----

struct CFromBin {
    // The two checks differ in their argument masks and count, so an error is reported against the
    // form the script called.
    CArgCheck m_check;        // (s)
    CArgCheck m_offsetCheck;  // (s, nOffset)
    // At most 12, the size of the local buffer in SfFromBin; a wider type needs that buffer
    // enlarged too.
    uint32_t m_nBytes;
    // Gets a local copy of exactly m_nBytes bytes, not a pointer into the string, so it may
    // allocate freely.
    CPoly (*m_pfnValue)(RuntimeThread& thread, const uint8_t* pBytes);
};

// A read that does not lie wholly inside the string, a negative offset included, is the
// argument error: nothing outside the string is read.
template <const CFromBin& F, bool bOffset>
CPoly SfFromBin(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // bOffset is known at compile time; the one-argument form must not touch pArgs[1], which it
    // was not given.
    const CArgCheck& check = bOffset ? F.m_offsetCheck : F.m_check;
    const uint32_t nArgs = bOffset ? 2 : 1;
    if (pArgs[0].m_nTag != kPolyString || (bOffset && !ArithIsNumber(pArgs[1])))
        return ArgErrorExit(thread, check, pArgs, nArgs);
    // Held in 64 bits so that the sum in the next test cannot wrap, even for the offset
    // 2147483647. With a string of 4 bytes, Bin2W at offset 2 passes (2 + 2 = 4) while Bin2Int at
    // offset 1 fails (1 + 4 = 5).
    int64_t nOffset = bOffset ? RoundedInt(pArgs[1]) : 0;
    if (nOffset < 0 || nOffset + F.m_nBytes > pArgs[0].Length())
        return ArgErrorExit(thread, check, pArgs, nArgs);
    uint8_t bytes[12];
    std::memcpy(bytes, pArgs[0].Chars() + nOffset, F.m_nBytes);
    return F.m_pfnValue(thread, bytes);
}

// The two bytes stay zero-extended, so the result lies in 0 to 65535: FF FF gives 65535.
CPoly WordValue(RuntimeThread&, const uint8_t* p) { return CPoly::Int(int32_t(ReadLittle(p, 2))); }
// The cast through int16_t brings the sign in: FF FF gives -1, 00 80 gives -32768.
CPoly ShortValue(RuntimeThread&, const uint8_t* p) {
    return CPoly::Int(int16_t(uint16_t(ReadLittle(p, 2))));
}
// Signed, so the byte 80 gives -128 and FF gives -1.
CPoly ByteValue(RuntimeThread&, const uint8_t* p) { return CPoly::Int(int8_t(p[0])); }
// The unsigned value may exceed an INT, so IntOrReal picks the type: FF FF FF FF becomes the REAL
// 4294967295, which DW2Bin turns back into the same bytes.
CPoly DWordValue(RuntimeThread&, const uint8_t* p) { return IntOrReal(ReadLittle(p, 4)); }
CPoly IntValue(RuntimeThread&, const uint8_t* p) {
    return CPoly::Int(int32_t(uint32_t(ReadLittle(p, 4))));
}
CPoly BoolValue(RuntimeThread&, const uint8_t* p) { return CPoly::Bool(p[0] != 0); }
// Widening to double is exact, but the value is still the float: 0.1 sent through F2Bin and back
// is not equal to the REAL 0.1.
CPoly SingleValue(RuntimeThread&, const uint8_t* p) {
    return CPoly::Real(double(std::bit_cast<float>(uint32_t(ReadLittle(p, 4)))));
}
CPoly DoubleValue(RuntimeThread&, const uint8_t* p) {
    return CPoly::Real(std::bit_cast<double>(ReadLittle(p, 8)));
}
CPoly ColorValue(RuntimeThread&, const uint8_t* p) {
    return CPoly::Color(uint32_t(ReadLittle(p, 4)));
}
// All three components are decoded into locals before NewVector allocates.
CPoly VectorValue(RuntimeThread& thread, const uint8_t* p) {
    float xyz[3];
    for (uint32_t i = 0; i < 3; ++i) xyz[i] = std::bit_cast<float>(uint32_t(ReadLittle(p + 4 * i, 4)));
    return CPoly::Vector(sim::NewVector(thread, xyz[0], xyz[1], xyz[2]));
}

// Builds both checks from one name, help text and result type; only the argument masks and the
// count differ.
constexpr CFromBin FromBin(const char* pszName, const char* pszHelp, uint32_t nResult,
                           uint32_t nBytes, CPoly (*pfnValue)(RuntimeThread&, const uint8_t*)) {
    return {{pszName, pszHelp, kStringMask, 1, Result(nResult)},
            {pszName, pszHelp, kStringOffsetMasks, 2, Result(nResult)},
            nBytes,
            pfnValue};
}

constexpr CFromBin kBin2W = FromBin(
    "Bin2W", "(s, [nOffset]) unsigned 16 bit number of 2 bytes of <s> at begin/<nOffset>\nsee W2Bin()",
    kPolyInt, 2, WordValue);
constexpr CFromBin kBin2SI = FromBin(
    "Bin2SI", "(s, [nOffset]) signed 16 bit number of 2 bytes of <s> at begin/<nOffset>\nsee SI2Bin()",
    kPolyInt, 2, ShortValue);
constexpr CFromBin kBin2I8 = FromBin(
    "Bin2I8", "(s, [nOffset]) signed 8 bit number of the byte of <s> at begin/<nOffset>\nsee Asc()",
    kPolyInt, 1, ByteValue);
constexpr CFromBin kBin2DW = FromBin(
    "Bin2DW",
    "(s, [nOffset]) unsigned 32 bit number of 4 bytes of <s> at begin/<nOffset>\nREAL when >= "
    "2^31\nsee DW2Bin()",
    kPolyInt, 4, DWordValue);
constexpr CFromBin kBin2Int = FromBin(
    "Bin2Int", "(s, [nOffset]) signed 32 bit number of 4 bytes of <s> at begin/<nOffset>\nsee Int2Bin()",
    kPolyInt, 4, IntValue);
constexpr CFromBin kBin2Bool = FromBin(
    "Bin2Bool", "(s, [nOffset]) TRUE when the byte of <s> at begin/<nOffset> is not 0\nsee Bool2Bin()",
    kPolyBool, 1, BoolValue);
constexpr CFromBin kBin2F = FromBin(
    "Bin2F", "(s, [nOffset]) float of 4 bytes of <s> at begin/<nOffset>\nsee F2Bin()", kPolyReal, 4,
    SingleValue);
constexpr CFromBin kBin2Real = FromBin(
    "Bin2Real", "(s, [nOffset]) double of 8 bytes of <s> at begin/<nOffset>\nsee Real2Bin()",
    kPolyReal, 8, DoubleValue);
constexpr CFromBin kBin2Color = FromBin(
    "Bin2Color", "(s, [nOffset]) color of 4 bytes of <s> at begin/<nOffset>\nsee Color2Bin()",
    kPolyColor, 4, ColorValue);
// The widest read: 12 bytes fill the buffer in SfFromBin exactly.
constexpr CFromBin kBin2Vector = FromBin(
    "Bin2Vector", "(s, [nOffset]) new vector of 12 bytes of <s> at begin/<nOffset>\nsee Vector2Bin()",
    kPolyVector, 12, VectorValue);

// The head reads at the start; its one variant takes nOffset.
template <const CFromBin& F>
SysfuncRecord FromBinRecord() {
    // Static because the head keeps a pointer to it after this function has returned; each
    // descriptor has its own instantiation and therefore its own variant.
    static SysfuncRecord variant = [] {
        SysfuncRecord r = SysfuncPrimitiveRecord(F.m_offsetCheck, SfFromBin<F, true>);
        // Name and help text stay on the head alone; the variant hangs from it through m_pNext.
        r.m_pszName = r.m_pszHelp = nullptr;
        return r;
    }();
    SysfuncRecord head = SysfuncPrimitiveRecord(F.m_check, SfFromBin<F, false>);
    head.m_pNext = &variant;
    return head;
}

// ---- string builders ----

const CArgCheck kCHRCheck{"CHR", "(n) string of the character <n> modulo 256\nsee Asc(), Char()",
                          kNumberMask, 1, Result(kPolyString)};
const CArgCheck kSpaceCheck{"Space", "(nCount) string of <nCount> spaces\nsee Replicate(), PadR()",
                            kNumberMask, 1, Result(kPolyString)};
const CArgCheck kDynAllocCheck{"DynAlloc",
                               "(nLen) new string of <nLen> zero characters\nsee StrAlloc(), Space()",
                               kNumberMask, 1, Result(kPolyString)};
const CArgCheck kReplicateCheck{"Replicate", "(s, nCount) <s> repeated <nCount> times\nsee Space()",
                                kReplicateMasks, 2, Result(kPolyString)};

CPoly SfCHR(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kCHRCheck, pArgs, 1);
    // The cast to uint8_t is the modulo: 321 gives character 65, and -1 gives 255.
    return CPoly::String(CharString(uint8_t(RoundedInt(pArgs[0]))), 1);
}

// A negative count is a negative request to the heap, which refuses it.
CPoly SfSpace(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kSpaceCheck, pArgs, 1);
    int32_t n = RoundedInt(pArgs[0]);
    // Short counts are answered from the ready-made space strings without asking the heap.
    if (n >= 0 && uint32_t(n) < kSpaceStrings) return CPoly::String(SpaceStringOf(uint32_t(n)), uint32_t(n));
    char* pChars = DynAllocString(thread, n);
    std::memset(pChars, ' ', size_t(n));
    return CPoly::String(pChars, uint32_t(n));
}

// The content is zeroed: scripts never see what the heap held before.
CPoly SfDynAlloc(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kDynAllocCheck, pArgs, 1);
    int32_t n = RoundedInt(pArgs[0]);
    char* pChars = DynAllocString(thread, n);
    if (n > 0) std::memset(pChars, 0, size_t(n));
    // The clamp keeps a negative count from turning into a huge unsigned length; -1 would become
    // 4294967295.
    return CPoly::String(pChars, uint32_t(std::max(n, 0)));
}

// The length is the unsigned 32-bit product: one that does not fit gives the empty string, one
// from 2^31 on is a negative request to the heap.
CPoly SfReplicate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString || !ArithIsNumber(pArgs[1]))
        return ArgErrorExit(thread, kReplicateCheck, pArgs, 2);
    uint32_t nLen = pArgs[0].Length();
    // A negative count becomes a large unsigned one and is then sorted out by the product: -1 with
    // a 2-character string gives 8589934590, which does not fit, while with 1 character it gives
    // 4294967295, which reaches the heap as -1.
    uint32_t nCount = uint32_t(RoundedInt(pArgs[1]));
    // Answers the argument itself, not a copy, so the result shares its characters.
    if (nLen == 0 || nCount == 1) return pArgs[0];
    // Multiplied in 64 bits so that an overflow is seen: 65536 characters times 65536 is 2^32,
    // which would wrap to 0 in 32 bits.
    uint64_t nProduct = uint64_t(nLen) * nCount;
    if (nProduct > UINT32_MAX) return EmptyStringValue();
    char* pChars = DynAllocString(thread, int32_t(uint32_t(nProduct)));
    const char* pFrom = pArgs[0].Chars();  // after the allocation, which may have moved it
    // The offset is computed as size_t so that it cannot wrap in 32 bits. "abc" taken twice is
    // copied to offsets 0 and 3; with a count of 0 the loop does not run.
    for (uint32_t i = 0; i < nCount; ++i) std::memcpy(pChars + size_t(i) * nLen, pFrom, nLen);
    return CPoly::String(pChars, uint32_t(nProduct));
}

}  // namespace

// The records live in a static array built on the first call, so the span and the variant pointers
// in it stay valid for the whole run. A Bin2 entry brings two forms, with and without offset; the
// others take one fixed argument list.
std::span<SysfuncRecord> BinarySysfuncTable() {
    static SysfuncRecord table[] = {
        FromBinRecord<kBin2W>(),
        FromBinRecord<kBin2DW>(),
        FromBinRecord<kBin2F>(),
        FromBinRecord<kBin2I8>(),
        FromBinRecord<kBin2SI>(),
        FromBinRecord<kBin2Int>(),
        FromBinRecord<kBin2Real>(),
        FromBinRecord<kBin2Vector>(),
        FromBinRecord<kBin2Color>(),
        FromBinRecord<kBin2Bool>(),
        SysfuncPrimitiveRecord(kW2Bin.m_check, SfToBin<kW2Bin>),
        SysfuncPrimitiveRecord(kDW2Bin.m_check, SfToBin<kDW2Bin>),
        SysfuncPrimitiveRecord(kF2Bin.m_check, SfToBin<kF2Bin>),
        SysfuncPrimitiveRecord(kSI2Bin.m_check, SfToBin<kSI2Bin>),
        SysfuncPrimitiveRecord(kInt2Bin.m_check, SfToBin<kInt2Bin>),
        SysfuncPrimitiveRecord(kReal2Bin.m_check, SfToBin<kReal2Bin>),
        SysfuncPrimitiveRecord(kColor2Bin.m_check, SfToBin<kColor2Bin>),
        SysfuncPrimitiveRecord(kVector2BinCheck, SfVector2Bin),
        SysfuncPrimitiveRecord(kBool2BinCheck, SfBool2Bin),
        SysfuncPrimitiveRecord(kCHRCheck, SfCHR),
        SysfuncPrimitiveRecord(kSpaceCheck, SfSpace),
        SysfuncPrimitiveRecord(kDynAllocCheck, SfDynAlloc),
        SysfuncPrimitiveRecord(kReplicateCheck, SfReplicate),
    };
    return table;
}
