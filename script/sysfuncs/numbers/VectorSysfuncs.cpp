// A VECTOR is a reference: every change in place is seen by every value that shares the block.
// Components are computed in double or wider and rounded to single precision when stored.
#include "script/sysfuncs/numbers/VectorSysfuncs.h"

#include <bit>
#include <cmath>

#include "base/math/Numeric.h"
#include "base/math/Vector.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimConst.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
// VThird's t, the double nearest 1/3 (0x3FD5555555555555).
constexpr double kThird = 0.3333333333333333;

// Short names for the argument masks, so that the tables below read as signatures: V is a VECTOR,
// N what kPolyNumber admits.
constexpr uint32_t kV = kPolyVector;
constexpr uint32_t kN = kPolyNumber;
// The result types carry kResultPrimitive beside the type bits; records in this table get their
// result from one of these three or from kAnyResult.
constexpr uint32_t kVectorResult = kPolyVector | kResultPrimitive;
constexpr uint32_t kRealResult = kPolyReal | kResultPrimitive;
constexpr uint32_t kBoolResult = kPolyBool | kResultPrimitive;

// One mask per argument, in call order. The arrays reach CArgCheck as bare pointers, so the count
// given next to them must match their length by hand. Each maker needs a pair: its sources, and
// the same masks followed by one more kV for vecRes, as kMasksVVN and kMasksVVNV do.
constexpr uint32_t kMasksV[] = {kV};
constexpr uint32_t kMasksVV[] = {kV, kV};
constexpr uint32_t kMasksVVV[] = {kV, kV, kV};
constexpr uint32_t kMasksVVVV[] = {kV, kV, kV, kV};
constexpr uint32_t kMasksVN[] = {kV, kN};
constexpr uint32_t kMasksVNV[] = {kV, kN, kV};
constexpr uint32_t kMasksVVN[] = {kV, kV, kN};
constexpr uint32_t kMasksVVNV[] = {kV, kV, kN, kV};
constexpr uint32_t kMasksVVR[] = {kV, kV, kPolyReal};
constexpr uint32_t kMasksVVRV[] = {kV, kV, kPolyReal, kV};
constexpr uint32_t kMasksNN[] = {kN, kN};
constexpr uint32_t kMasksNNV[] = {kN, kN, kV};
// The second argument of the component setters is not checked: anything but a REAL is read as
// an INT.
constexpr uint32_t kMasksVAny[] = {kV, kPolyMaskAny};

// A VECTOR's block; null for another value and for a VECTOR that a type error zeroed.
float* BlockOf(const CPoly& v) { return v.m_nTag == kPolyVector ? v.VectorData() : nullptr; }

// Copies the components out instead of handing on the block, so that a later write to the same
// block cannot change a source halfway through a calculation. On false, out is left as it was.
bool ReadVector(const CPoly& v, CVector& out) {
    const float* p = BlockOf(v);
    if (!p) return false;
    out = {p[0], p[1], p[2]};
    return true;
}

// Widens any value that ArithIsNumber accepts to double, so that the makers need not tell INT from
// REAL. On false, x is left as it was.
bool ReadNumber(const CPoly& v, double& x) {
    if (!ArithIsNumber(v)) return false;
    x = ArithNumber(v);
    return true;
}

// Overwrites the block in place, without making a new one; whoever shares the block sees the new
// components.
void WriteVector(float* p, const CVector& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

CVector Scaled(const CVector& v, double s) { return MakeVector(v.x * s, v.y * s, v.z * s); }

// ---- functions that yield a vector ----

struct CVecMaker {
    CArgCheck m_check;     // the sources
    CArgCheck m_resCheck;  // the sources and vecRes
    // Reads the sources from the front of pArgs and computes into out; false when an argument has
    // the wrong type, and out may then be partly filled. It must not write to any argument's
    // block, since both handlers rely on a failed call changing nothing.
    bool (*m_pfnMake)(const CPoly* pArgs, CVector& out);
};

// The maker is a template argument because a handler's signature has no room for one: each
// instantiation is a plain function bound to its own check and calculation. F must therefore refer
// to an object with static storage.
template <const CVecMaker& F>
CPoly SfVecNew(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CVector out;
    // The report covers the sources only, as this form has no vecRes.
    if (!F.m_pfnMake(pArgs, out)) return ArgErrorExit(thread, F.m_check, pArgs, F.m_check.m_nMasks);
    return CPoly::Vector(sim::NewVector(thread, out.x, out.y, out.z));
}

// The form with vecRes, which stands directly after the sources. For VEnlarge that is pArgs[3],
// after two vectors and a number; the argument count is not looked at here, so the call must have
// supplied it.
template <const CVecMaker& F>
CPoly SfVecInto(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const uint32_t nSources = F.m_check.m_nMasks;
    float* pRes = BlockOf(pArgs[nSources]);
    CVector out;
    // Both vecRes and the sources are checked before anything is stored, so a type error leaves
    // vecRes's block unchanged.
    if (!pRes || !F.m_pfnMake(pArgs, out))
        return ArgErrorExit(thread, F.m_resCheck, pArgs, nSources + 1);
    // The result was built in a local and is stored only now, so VCross(a, b, a) still computes
    // all three components from the old a.
    WriteVector(pRes, out);
    // The result is vecRes itself and shares its block; no new vector is made.
    return pArgs[nSources];
}

// The head makes a new vector; its one variant takes vecRes.
template <const CVecMaker& F>
SysfuncRecord MakerRecord() {
    // Static, because the head keeps a pointer to it for as long as the table lives. Each maker
    // has its own instantiation and so its own variant, built once on the first call.
    static SysfuncRecord variant = [] {
        SysfuncRecord r = SysfuncPrimitiveRecord(F.m_resCheck, SfVecInto<F>);
        // Only the head carries the name and help text; the variant is reached through the head's
        // m_pNext.
        r.m_pszName = r.m_pszHelp = nullptr;
        return r;
    }();
    // The head is returned by value and copied into the table; its link stays valid there because
    // it points at the static variant, not into the head.
    SysfuncRecord head = SysfuncPrimitiveRecord(F.m_check, SfVecNew<F>);
    head.m_pNext = &variant;
    return head;
}

// Two vectors combined component by component.
template <class Fn>
bool Combine(const CPoly* pArgs, CVector& out, Fn&& fn) {
    // Both operands are widened before fn sees them, so an intermediate result may exceed single
    // precision. For VHalf, 3e38 + 3e38 is 6e38, too large for a float, yet half of it, 3e38, can
    // be stored.
    CVector a, b;
    if (!ReadVector(pArgs[0], a) || !ReadVector(pArgs[1], b)) return false;
    out = MakeVector(fn(double(a.x), double(b.x)), fn(double(a.y), double(b.y)),
                     fn(double(a.z), double(b.z)));
    return true;
}

bool MakeNorm(const CPoly* pArgs, CVector& v) {
    if (!ReadVector(pArgs[0], v)) return false;
    // Here v is first the copy of the source and then the result. For (3, 0, 4) the squared length
    // is 25, the factor about 0.2 and the result about (0.6, 0, 0.8).
    v = Scaled(v, FastInvSqrtST(double(v.LengthSq())));
    return true;
}

bool MakeNeg(const CPoly* pArgs, CVector& v) {
    if (!ReadVector(pArgs[0], v)) return false;
    // Flips the sign of zeros too: 0, 0, 0 becomes three negative zeros, for which VIsZero answers
    // FALSE because it compares bit patterns.
    v = {-v.x, -v.y, -v.z};
    return true;
}

bool MakeEnlarge(const CPoly* pArgs, CVector& out) {
    CVector from, to;
    double addLen;
    if (!ReadVector(pArgs[0], from) || !ReadVector(pArgs[1], to) || !ReadNumber(pArgs[2], addLen))
        return false;
    // Casting the first operand makes the subtraction itself run in double; without it the
    // difference would already be rounded to single precision.
    double dx = double(to.x) - from.x, dy = double(to.y) - from.y, dz = double(to.z) - from.z;
    // The whole way from the first point is stretched by 1 + addLen / distance. From (0, 0, 0) to
    // (3, 0, 4) the distance is 5, so addLen 5 gives about 2 and the point (6, 0, 8). A negative
    // addLen moves the point back towards the first one.
    double s = 1.0 + addLen * FastInvSqrtST(dx * dx + dy * dy + dz * dz);
    out = MakeVector(from.x + dx * s, from.y + dy * s, from.z + dz * s);
    return true;
}

bool MakeScaleTo(const CPoly* pArgs, CVector& v) {
    double len;
    if (!ReadVector(pArgs[0], v) || !ReadNumber(pArgs[1], len)) return false;
    // Normalising and scaling are one factor, so the components are rounded once. (3, 0, 4) with
    // length 10 gets a factor of about 2 and becomes about (6, 0, 8); a negative length also turns
    // the vector round.
    v = Scaled(v, len * FastInvSqrtST(double(v.LengthSq())));
    return true;
}

bool MakeScale(const CPoly* pArgs, CVector& v) {
    double factor;
    if (!ReadVector(pArgs[0], v) || !ReadNumber(pArgs[1], factor)) return false;
    v = Scaled(v, factor);
    return true;
}

bool MakeAdd(const CPoly* pArgs, CVector& out) {
    return Combine(pArgs, out, [](double a, double b) { return a + b; });
}
bool MakeSub(const CPoly* pArgs, CVector& out) {
    return Combine(pArgs, out, [](double a, double b) { return a - b; });
}
bool MakeMul(const CPoly* pArgs, CVector& out) {
    return Combine(pArgs, out, [](double a, double b) { return a * b; });
}
bool MakeHalf(const CPoly* pArgs, CVector& out) {
    return Combine(pArgs, out, [](double a, double b) { return (a + b) * 0.5; });
}

bool MakeCross(const CPoly* pArgs, CVector& out) {
    CVector a, b;
    if (!ReadVector(pArgs[0], a) || !ReadVector(pArgs[1], b)) return false;
    // Works on the local copies a and b, so out never overlaps an operand.
    VecCross(a, b, out);
    return true;
}

bool MakeThird(const CPoly* pArgs, CVector& out) {
    CVector a, b;
    if (!ReadVector(pArgs[0], a) || !ReadVector(pArgs[1], b)) return false;
    // The fraction counts from the first vector: a third of the way from (0, 0, 0) to (3, 0, 0) is
    // about (1, 0, 0). Swapping the arguments gives a different point, unlike VHalf.
    VecLerp(a, b, kThird, out);
    return true;
}

// The fraction must be a REAL: an INT is refused.
bool MakeLerp(const CPoly* pArgs, CVector& out) {
    CVector a, b;
    if (!ReadVector(pArgs[0], a) || !ReadVector(pArgs[1], b) || pArgs[2].m_nTag != kPolyReal)
        return false;
    // The fraction goes on without a range check here.
    VecLerp(a, b, pArgs[2].RealValue(), out);
    return true;
}

// The rotations: a length L turned by an angle in degrees; sine and cosine of the angle
// alpha go into the components as fn places them.
template <class Fn>
bool MakeTurned(const CPoly* pArgs, CVector& out, Fn&& fn) {
    double angle, len;
    if (!ReadNumber(pArgs[0], angle) || !ReadNumber(pArgs[1], len)) return false;
    // The standard sine and cosine take radians, while scripts pass degrees.
    double alpha = angle * kDegToRad;
    // The sine part is passed first, then the cosine part; the lambdas below depend on this order.
    out = fn(len * std::sin(alpha), len * std::cos(alpha));
    return true;
}
// At 0 degrees the vector points along -Y, at 90 along -Z: VXRot(90, 2) is about (0, 0, -2).
bool MakeXRot(const CPoly* pArgs, CVector& out) {
    return MakeTurned(pArgs, out, [](double s, double c) { return MakeVector(0, -c, -s); });
}
// At 0 degrees the vector points along +Z, at 90 along -X. VCalcYRotate uses the same convention,
// so it recovers the angle from a point and that point plus such a vector; change the signs in
// both or in neither.
bool MakeYRot(const CPoly* pArgs, CVector& out) {
    return MakeTurned(pArgs, out, [](double s, double c) { return MakeVector(-s, 0, c); });
}
// At 0 degrees the vector points along -Y, at 90 along -X.
bool MakeZRot(const CPoly* pArgs, CVector& out) {
    return MakeTurned(pArgs, out, [](double s, double c) { return MakeVector(-s, -c, 0); });
}

// Builds both checks from one description, so the two forms share name and help. nSources leaves
// out vecRes: pMasks must hold nSources entries and pResMasks one more. VNorm passes 1, with
// kMasksV and kMasksVV.
constexpr CVecMaker Maker(const char* pszName, const char* pszHelp, const uint32_t* pMasks,
                          const uint32_t* pResMasks, uint32_t nSources,
                          bool (*pfnMake)(const CPoly*, CVector&)) {
    return {{pszName, pszHelp, pMasks, nSources, kVectorResult},
            {pszName, pszHelp, pResMasks, nSources + 1, kVectorResult},
            pfnMake};
}

constexpr CVecMaker kVNorm =
    Maker("VNorm", "(vector, [vecRes]) <vector> with length 1\nsee VLen(), VScaleTo()", kMasksV,
          kMasksVV, 1, MakeNorm);
constexpr CVecMaker kVNeg =
    Maker("VNeg", "(vector, [vecRes]) <vector> pointing the other way\nsee VSub()", kMasksV,
          kMasksVV, 1, MakeNeg);
constexpr CVecMaker kVEnlarge = Maker(
    "VEnlarge",
    "(vecFrom, vecTo, nAddLen, [vecRes]) <vecTo> moved <nAddLen> further away from <vecFrom>\n"
    "see VScaleTo()",
    kMasksVVN, kMasksVVNV, 3, MakeEnlarge);
constexpr CVecMaker kVScaleTo =
    Maker("VScaleTo", "(vector, nLen, [vecRes]) <vector> with length <nLen>\nsee VNorm(), VScale()",
          kMasksVN, kMasksVNV, 2, MakeScaleTo);
constexpr CVecMaker kVScale =
    Maker("VScale", "(vector, nFactor, [vecRes]) <vector> * <nFactor>\nsee VScaleTo(), VMul()",
          kMasksVN, kMasksVNV, 2, MakeScale);
constexpr CVecMaker kVAdd = Maker("VAdd", "(vec1, vec2, [vecRes]) <vec1> + <vec2>\nsee VSub()",
                                  kMasksVV, kMasksVVV, 2, MakeAdd);
constexpr CVecMaker kVSub = Maker("VSub", "(vec1, vec2, [vecRes]) <vec1> - <vec2>\nsee VAdd()",
                                  kMasksVV, kMasksVVV, 2, MakeSub);
constexpr CVecMaker kVMul =
    Maker("VMul", "(vec1, vec2, [vecRes]) <vec1> * <vec2> component by component\nsee VScale()",
          kMasksVV, kMasksVVV, 2, MakeMul);
constexpr CVecMaker kVCross =
    Maker("VCross", "(vec1, vec2, [vecRes]) cross product of <vec1> and <vec2>\nsee VDot()",
          kMasksVV, kMasksVVV, 2, MakeCross);
constexpr CVecMaker kVHalf = Maker(
    "VHalf", "(vec1, vec2, [vecRes]) the point halfway between <vec1> and <vec2>\nsee VLerp()",
    kMasksVV, kMasksVVV, 2, MakeHalf);
constexpr CVecMaker kVThird =
    Maker("VThird",
          "(vec1, vec2, [vecRes]) the point a third of the way from <vec1> to <vec2>\nsee VLerp()",
          kMasksVV, kMasksVVV, 2, MakeThird);
constexpr CVecMaker kVLerp = Maker(
    "VLerp", "(vec1, vec2, dAlpha, [vecRes]) <vec1> + (<vec2> - <vec1>) * <dAlpha>\nsee VHalf()",
    kMasksVVR, kMasksVVRV, 3, MakeLerp);
constexpr CVecMaker kVXRot =
    Maker("VXRot", "(nXRot, nLen, [vecRes]) vector of <nLen> turned <nXRot> degrees about X",
          kMasksNN, kMasksNNV, 2, MakeXRot);
constexpr CVecMaker kVYRot =
    Maker("VYRot", "(nYRot, nLen, [vecRes]) vector of <nLen> turned <nYRot> degrees about Y",
          kMasksNN, kMasksNNV, 2, MakeYRot);
constexpr CVecMaker kVZRot =
    Maker("VZRot", "(nZRot, nLen, [vecRes]) vector of <nLen> turned <nZRot> degrees about Z",
          kMasksNN, kMasksNNV, 2, MakeZRot);

// ---- functions of vectors only with a number or truth as result ----

struct CVecQuery {
    // All arguments are vectors, and there may be at most four, the size of the buffer in
    // SfVecQuery.
    CArgCheck m_check;
    // Gets the components already copied and checked, so it has no failure to report. The entries
    // beyond the check's mask count hold nothing meant for it.
    CPoly (*m_pfn)(const CVector* v);
};

// Like SfVecNew, one handler per query, bound at compile time. The first argument that is not a
// readable vector ends the call with a report, before the calculation runs.
template <const CVecQuery& F>
CPoly SfVecQuery(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CVector v[4];
    for (uint32_t i = 0; i < F.m_check.m_nMasks; ++i)
        if (!ReadVector(pArgs[i], v[i]))
            return ArgErrorExit(thread, F.m_check, pArgs, F.m_check.m_nMasks);
    return F.m_pfn(v);
}

CPoly Real(double x) { return CPoly::Real(x); }
CPoly Truth(bool b) { return CPoly::Bool(b ? 1 : 0); }
// Tests the bits rather than comparing with 0, since -0.0f == 0 is true; only the pattern with
// every bit clear passes, so a negative zero or a NaN does not.
bool IsPositiveZero(float x) { return std::bit_cast<uint32_t>(x) == 0; }

constexpr CVecQuery kVDot{{"VDot", "(vec1, vec2) dot product of <vec1> and <vec2>\nsee VCross()",
                           kMasksVV, 2, kRealResult},
                          [](const CVector* v) { return Real(VecDot(v[0], v[1])); }};
constexpr CVecQuery kVLen{
    {"VLen", "(vector) length of <vector>\nsee VNorm(), VDist()", kMasksV, 1, kRealResult},
    [](const CVector* v) { return Real(double(std::sqrt(v[0].LengthSq()))); }};
constexpr CVecQuery kVDist{
    {"VDist", "(vec1, vec2) distance between <vec1> and <vec2>\nsee VDistXZ(), VLen()", kMasksVV, 2,
     kRealResult},
    [](const CVector* v) {
        // In double neither the differences nor their squares can overflow for finite components:
        // a difference of 1e20 squares to 1e40, beyond a float's range but not a double's.
        double dx = double(v[0].x) - v[1].x, dy = double(v[0].y) - v[1].y,
               dz = double(v[0].z) - v[1].z;
        return Real(std::sqrt(dx * dx + dy * dy + dz * dz));
    }};
constexpr CVecQuery kVDistXZ{
    {"VDistXZ", "(vec1, vec2) distance between <vec1> and <vec2> on the ground\nsee VDist()",
     kMasksVV, 2, kRealResult},
    [](const CVector* v) {
        // The ground is the XZ plane and y is left out: (0, 0, 0) and (3, 9, 4) are 5 apart.
        double dx = double(v[0].x) - v[1].x, dz = double(v[0].z) - v[1].z;
        return Real(std::sqrt(dx * dx + dz * dz));
    }};
constexpr CVecQuery kVOnLine{
    {"VOnLine", "(vec1, vec2, vec3) TRUE when <vec1> lies on the line through <vec2> and <vec3>",
     kMasksVVV, 3, kBoolResult},
    [](const CVector* v) { return Truth(PointOnLine(v[0], v[1], v[2])); }};
constexpr CVecQuery kVLineSideXZ{
    {"VLineSideXZ",
     "(vec1, vec2, vec3) side of <vec1> against the line from <vec2> to <vec3> on the ground, "
     "0 on it",
     kMasksVVV, 3, kRealResult},
    [](const CVector* v) {
        const CVector &p = v[0], &b = v[1], &c = v[2];
        // A two-dimensional cross product over x and z, whose sign tells the side. For the line
        // from (0, 0, 0) to (0, 0, 1), the point (1, 0, 0) gives 1 and (-1, 0, 0) gives -1. The
        // size is twice the area of the triangle of the three points, not a distance, so it grows
        // with the length of the line.
        return Real((double(p.x) - b.x) * (double(c.z) - b.z) -
                    (double(p.z) - b.z) * (double(c.x) - b.x));
    }};
constexpr CVecQuery kVIsPlanar{
    {"VIsPlanar", "(vec1, vec2, vec3, vec4) TRUE when the four points lie in one plane", kMasksVVVV,
     4, kBoolResult},
    [](const CVector* v) { return Truth(VecArePlanar(v[0], v[1], v[2], v[3])); }};
constexpr CVecQuery kVSTP{
    {"VSTP", "(vec1, vec2, vec3) scalar triple product <vec1> . (<vec2> x <vec3>)", kMasksVVV, 3,
     kRealResult},
    [](const CVector* v) { return Real(VecTripleProduct(v[0], v[1], v[2])); }};
constexpr CVecQuery kVIsEqual{
    {"VIsEqual",
     "(vec1, vec2) TRUE when <vec1> and <vec2> differ by less than 0.001\nsee VIsEmpty()", kMasksVV,
     2, kBoolResult},
    [](const CVector* v) { return Truth(VecNearlyEqual(v[0], v[1])); }};
constexpr CVecQuery kVIsEmpty{
    {"VIsEmpty", "(vector) TRUE when each component of <vector> is below 0.001\nsee VIsZero()",
     kMasksV, 1, kBoolResult},
    [](const CVector* v) { return Truth(VecNearlyZero(v[0])); }};
constexpr CVecQuery kVIsZero{
    {"VIsZero", "(vector) TRUE when <vector> is exactly 0, 0, 0\nsee VIsEmpty(), VClear()", kMasksV,
     1, kBoolResult},
    [](const CVector* v) {
        // All three components must be positive zero; one negative zero, as VNeg can leave, makes
        // the answer FALSE.
        return Truth(IsPositiveZero(v[0].x) && IsPositiveZero(v[0].y) && IsPositiveZero(v[0].z));
    }};
constexpr CVecQuery kVAngle{
    {"VAngle", "(vec1, vec2) angle between <vec1> and <vec2> in degrees", kMasksVV, 2, kRealResult},
    [](const CVector* v) { return Real(VecAngle(v[0], v[1]) * kRadToDeg); }};
constexpr CVecQuery kVDistLine{
    {"VDistLine", "(vec1, vec2, vec3) distance of <vec1> from the line through <vec2> and <vec3>",
     kMasksVVV, 3, kRealResult},
    [](const CVector* v) { return Real(DistPointLine(v[0], v[1], v[2])); }};
constexpr CVecQuery kVDistLineXZ{
    {"VDistLineXZ",
     "(vec1, vec2, vec3) distance of <vec1> from the line through <vec2> and <vec3> on the "
     "ground",
     kMasksVVV, 3, kRealResult},
    [](const CVector* v) { return Real(DistPointLineXZ(v[0], v[1], v[2])); }};
constexpr CVecQuery kVDistPlane{
    {"VDistPlane",
     "(vec1, vec2, vec3, vec4) signed distance measure of <vec1> from the plane of the others",
     kMasksVVVV, 4, kRealResult},
    [](const CVector* v) { return Real(DistPointPlane(v[0], v[1], v[2], v[3])); }};

// ---- whole vectors and single components ----

const CArgCheck kVCloneCheck{"VClone", "(vector) new vector with the components of <vector>",
                             kMasksV, 1, kVectorResult};
// These checks stand apart from their handlers because each is used twice: by the record in the
// table and by the handler's error report.
const CArgCheck kVClearCheck{"VClear", "(vector) <vector> set to 0, 0, 0\nsee VIsZero()", kMasksV,
                             1, kVectorResult};
const CArgCheck kVPutCheck{"VPut",
                           "(vector, vecSource) <vector> set to the components of <vecSource>",
                           kMasksVV, 2, kVectorResult};

CPoly SfVClone(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CVector v;
    if (!ReadVector(pArgs[0], v)) return ArgErrorExit(thread, kVCloneCheck, pArgs, 1);
    // Gives the copy a block of its own, so that changes in place to either vector do not reach
    // the other; plain assignment of a reference would not do that.
    return CPoly::Vector(sim::NewVector(thread, v.x, v.y, v.z));
}

CPoly SfVClear(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    float* p = BlockOf(pArgs[0]);
    if (!p) return ArgErrorExit(thread, kVClearCheck, pArgs, 1);
    WriteVector(p, CVector{});
    // Returns the argument itself, not a copy, so the result still refers to the cleared block.
    return pArgs[0];
}

CPoly SfVPut(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    float* p = BlockOf(pArgs[0]);
    CVector source;
    // Both arguments are checked before the write, so a bad source leaves the target as it was.
    if (!p || !ReadVector(pArgs[1], source)) return ArgErrorExit(thread, kVPutCheck, pArgs, 2);
    // Copies components, not the reference: afterwards the two vectors are equal but keep separate
    // blocks, unless they shared one before.
    WriteVector(p, source);
    return pArgs[0];
}

struct CComponent {
    CArgCheck m_check;
    // Position in the block: 0 for x, 1 for y, 2 for z. It indexes the block directly, without a
    // range check.
    int m_nIndex;
};

template <const CComponent& F>
CPoly SfVGet(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const float* p = BlockOf(pArgs[0]);
    if (!p) return ArgErrorExit(thread, F.m_check, pArgs, 1);
    // The stored single is widened, so a value may come back changed: 0.1 put with VPutX reads as
    // about 0.100000001.
    return CPoly::Real(p[F.m_nIndex]);
}

// The value passed is the result, not the new component.
template <const CComponent& F>
CPoly SfVPutComponent(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    float* p = BlockOf(pArgs[0]);
    // Only the first argument can cause this report; the second is accepted whatever its type.
    if (!p) return ArgErrorExit(thread, F.m_check, pArgs, 2);
    p[F.m_nIndex] = sim::LiteralFloat(pArgs[1]);
    // The argument goes back as passed, before rounding: VPutX(v, 0.1) yields 0.1 although the
    // block holds the nearest single.
    return pArgs[1];
}

template <const CComponent& F>
CPoly SfVAddComponent(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    float* p = BlockOf(pArgs[0]);
    if (!p) return ArgErrorExit(thread, F.m_check, pArgs, 2);
    const CPoly& n = pArgs[1];
    // The tag decides how the payload is read, and every tag other than REAL takes the INT branch.
    double addend = n.m_nTag == kPolyReal ? n.RealValue() : double(n.IntValue());
    // The sum is formed in double and wrapped as a REAL, so that it is stored through the same
    // conversion as in VPutX.
    p[F.m_nIndex] = sim::LiteralFloat(CPoly::Real(double(p[F.m_nIndex]) + addend));
    // The result is the addend, not the sum: with x at 1, VAddX(v, 2) leaves 3 in the block and
    // returns 2.
    return pArgs[1];
}

constexpr CComponent kVGetX{
    {"VGetX", "(vector) x of <vector>\nsee VPutX()", kMasksV, 1, kRealResult}, 0};
constexpr CComponent kVGetY{
    {"VGetY", "(vector) y of <vector>\nsee VPutY()", kMasksV, 1, kRealResult}, 1};
constexpr CComponent kVGetZ{
    {"VGetZ", "(vector) z of <vector>\nsee VPutZ()", kMasksV, 1, kRealResult}, 2};
// The setters return their second argument unchanged, so their result can have any type that
// argument has.
constexpr uint32_t kAnyResult = SYSFUNC_ANY | kResultPrimitive;
constexpr CComponent kVPutX{
    {"VPutX", "(vector, n) sets x of <vector> to <n>; <n>\nsee VGetX()", kMasksVAny, 2, kAnyResult},
    0};
constexpr CComponent kVPutY{
    {"VPutY", "(vector, n) sets y of <vector> to <n>; <n>\nsee VGetY()", kMasksVAny, 2, kAnyResult},
    1};
constexpr CComponent kVPutZ{
    {"VPutZ", "(vector, n) sets z of <vector> to <n>; <n>\nsee VGetZ()", kMasksVAny, 2, kAnyResult},
    2};
constexpr CComponent kVAddX{
    {"VAddX", "(vector, n) adds <n> to x of <vector>; <n>\nsee VPutX()", kMasksVAny, 2, kAnyResult},
    0};
constexpr CComponent kVAddY{
    {"VAddY", "(vector, n) adds <n> to y of <vector>; <n>\nsee VPutY()", kMasksVAny, 2, kAnyResult},
    1};
constexpr CComponent kVAddZ{
    {"VAddZ", "(vector, n) adds <n> to z of <vector>; <n>\nsee VPutZ()", kMasksVAny, 2, kAnyResult},
    2};

const CArgCheck kVCalcYRotateCheck{
    "VCalcYRotate",
    "(vec1, vec2) rotation from <vec1> to <vec2> about Y axis\nsee VCalcXRotate(), VPolar(), "
    "ActorCalcYRotate(), VAngle(), VYRot(), VMoveAround()",
    kMasksVV, 2, kRealResult};

// The differences are single precision; anything but two vectors gives 0 without a report.
CPoly SfVCalcYRotate(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CVector a, b;
    if (!ReadVector(pArgs[0], a) || !ReadVector(pArgs[1], b)) return CPoly::Real(0.0);
    // The operands are swapped between dx and dz on purpose of the angle's convention: VYRot puts
    // -sine in x and +cosine in z, so x has to be negated. The y components play no part.
    const float dx = a.x - b.x;
    const float dz = b.z - a.z;
    // From (0, 0, 0) to (-1, 0, 0), dx is 1 and dz is 0, which gives 90, matching VYRot(90, 1).
    // Two equal points give 0.
    double deg = std::atan2(double(dx), double(dz)) * kRadToDeg;
    // atan2 answers from -180 to 180 degrees; the negative half is moved up by a full turn.
    // Towards (1, 0, 0) from the origin the angle is -90 and becomes 270.
    if (deg < 0) deg += 360.0;
    // A tiny negative angle would round up to 360, outside 0 to below 360.
    if (deg >= 360.0) deg = 0.0;
    return CPoly::Real(deg);
}

template <const CVecQuery& F>
SysfuncRecord QueryRecord() {
    // A query yields no vector, so its record stands alone, without a vecRes variant behind it.
    return SysfuncPrimitiveRecord(F.m_check, SfVecQuery<F>);
}

}  // namespace

std::span<SysfuncRecord> VectorSysfuncTable() {
    // Built on the first call and kept for the rest of the program, since the span only points at
    // it; later calls return the same records, including any change made to them through the span.
    static SysfuncRecord table[] = {
        SysfuncPrimitiveRecord(kVCalcYRotateCheck, SfVCalcYRotate),
        MakerRecord<kVNorm>(),
        MakerRecord<kVNeg>(),
        MakerRecord<kVEnlarge>(),
        MakerRecord<kVScaleTo>(),
        MakerRecord<kVScale>(),
        MakerRecord<kVAdd>(),
        MakerRecord<kVSub>(),
        MakerRecord<kVMul>(),
        MakerRecord<kVCross>(),
        MakerRecord<kVHalf>(),
        MakerRecord<kVThird>(),
        MakerRecord<kVLerp>(),
        MakerRecord<kVXRot>(),
        MakerRecord<kVYRot>(),
        MakerRecord<kVZRot>(),
        QueryRecord<kVDot>(),
        QueryRecord<kVLen>(),
        QueryRecord<kVDist>(),
        QueryRecord<kVDistXZ>(),
        QueryRecord<kVOnLine>(),
        QueryRecord<kVLineSideXZ>(),
        QueryRecord<kVIsPlanar>(),
        QueryRecord<kVSTP>(),
        SysfuncPrimitiveRecord(kVCloneCheck, SfVClone),
        QueryRecord<kVIsEqual>(),
        QueryRecord<kVIsEmpty>(),
        QueryRecord<kVIsZero>(),
        SysfuncPrimitiveRecord(kVClearCheck, SfVClear),
        QueryRecord<kVAngle>(),
        QueryRecord<kVDistLine>(),
        QueryRecord<kVDistLineXZ>(),
        QueryRecord<kVDistPlane>(),
        SysfuncPrimitiveRecord(kVGetX.m_check, SfVGet<kVGetX>),
        SysfuncPrimitiveRecord(kVGetY.m_check, SfVGet<kVGetY>),
        SysfuncPrimitiveRecord(kVGetZ.m_check, SfVGet<kVGetZ>),
        SysfuncPrimitiveRecord(kVPutX.m_check, SfVPutComponent<kVPutX>),
        SysfuncPrimitiveRecord(kVPutY.m_check, SfVPutComponent<kVPutY>),
        SysfuncPrimitiveRecord(kVPutZ.m_check, SfVPutComponent<kVPutZ>),
        SysfuncPrimitiveRecord(kVPutCheck, SfVPut),
        SysfuncPrimitiveRecord(kVAddX.m_check, SfVAddComponent<kVAddX>),
        SysfuncPrimitiveRecord(kVAddY.m_check, SfVAddComponent<kVAddY>),
        SysfuncPrimitiveRecord(kVAddZ.m_check, SfVAddComponent<kVAddZ>),
    };
    return table;
}
