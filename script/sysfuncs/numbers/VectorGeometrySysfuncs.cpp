// The geometry is reached through its port; without it the functions answer the zero vector
// or 0 and leave their arguments alone.
#include "script/sysfuncs/numbers/VectorGeometrySysfuncs.h"

#include <cmath>

#include <atomic>

#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "base/math/Vector.h"
#include "base/ports/GeometryPort.h"
#include "script/runtime/SimConst.h"

namespace {

std::atomic<bool> g_bMissingTraced{false};

// One trace line until the geometry starts or ends again: a script calling in a loop would
// otherwise fill the log.
void GeometryMissing(const char* pszFunction) {
    if (g_bMissingTraced.exchange(true)) return;
    DebugLogF("W %s(): no geometry services installed, neutral result\n", pszFunction);
}

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

constexpr uint32_t kV = kPolyVector;
constexpr uint32_t kN = kPolyNumber;
constexpr uint32_t kMoveAroundMasks[] = {kV, kV, kN, kN, kN};
constexpr uint32_t kCalcXRotateMasks[] = {kV, kV};
constexpr uint32_t kPolarMasks[] = {kN, kN, kN, kV};

const CArgCheck kVMoveAroundCheck{
    "VMoveAround",
    "(vector, vecOrigin, nRotX, nRotY, nRotZ) move <vector>\nby rotating <vector> relative "
    "around <vecOrigin> with <nRotX>, <nRotY>, <nRotZ>\nsee ActorMoveAround(), VXRot(), VYRot(), "
    "VZRot(), VAngle(), VPolar(),\nVCalcYRotate()",
    kMoveAroundMasks, 5, kPolyVector | kResultPrimitive};
const CArgCheck kVCalcXRotateCheck{
    "VCalcXRotate",
    "(vec1, vec2) angle between the direction from <vec1> to <vec2> and the Y axis\nsee "
    "VCalcYRotate(), VPolar(), VAngle(), VXRot(), VMoveAround()",
    kCalcXRotateMasks, 2, kPolyReal | kResultPrimitive};
const CArgCheck kVPolarCheck{
    "VPolar",
    "(nTheta, nPhi, nRadius, [vec]) vector from <nTheta>, <nPhi> and <nRadius>\nsee "
    "VCalcXRotate(), VCalcYRotate(), VXRot(), VYRot(), VMoveAround()",
    kPolarMasks, 4, kPolyVector | kResultPrimitive};

// A VECTOR's components; null for another value and for a VECTOR that a type error zeroed.
float* BlockOf(const CPoly& v) { return v.m_nTag == kPolyVector ? v.VectorData() : nullptr; }

CVector Read(const float* p) { return {p[0], p[1], p[2]}; }

CPoly NewVectorValue(RuntimeThread& thread, const CVector& v) {
    return CPoly::Vector(sim::NewVector(thread, v.x, v.y, v.z));
}

// REAL as it is, INT converted, NIL 0; any other type is the type error and 0.
double RealArg(CPoly& v) {
    switch (v.m_nTag) {
        case kPolyReal:
            return v.RealValue();
        case kPolyInt:
            return v.IntValue();
        case kPolyNil:
            return 0.0;
        default:
            v.TypeError(kPolyReal);
            return 0.0;
    }
}

CPoly SfVMoveAround(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    float* pVector = BlockOf(pArgs[0]);
    const float* pOrigin = BlockOf(pArgs[1]);
    if (!pVector || !pOrigin) return NewVectorValue(thread, {});
    // Without the geometry the angles are not even read.
    if (!GeometryPortInstalled()) {
        GeometryMissing("VMoveAround");
        return NewVectorValue(thread, {});
    }
    const int32_t ax = pArgs[2].AsInt();
    const int32_t ay = pArgs[3].AsInt();
    const int32_t az = pArgs[4].AsInt();
    // The offset from the origin is turned and added back in double precision, rounded once:
    // all angles 0 give the vector back unchanged.
    CVector moved = Read(pVector);
    if (!GeometryPort()->RotateAboutEulerDeg(moved, ax, ay, az, Read(pOrigin))) {
        GeometryMissing("VMoveAround");
        return NewVectorValue(thread, {});
    }
    // Into the argument's own block: every variable holding this vector sees the move.
    pVector[0] = moved.x;
    pVector[1] = moved.y;
    pVector[2] = moved.z;
    return pArgs[0];
}

CPoly SfVCalcXRotate(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const float* pFrom = BlockOf(pArgs[0]);
    const float* pTo = BlockOf(pArgs[1]);
    if (!pFrom || !pTo) return CPoly::Real(0.0);
    if (!GeometryPortInstalled()) {
        GeometryMissing("VCalcXRotate");
        return CPoly::Real(0.0);
    }
    CVector d;
    VecSub(Read(pTo), Read(pFrom), d);
    const float lengthSq = ToSingle(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    // A zero (or undefined) direction has no angle: the product below would be meaningless
    // or NaN as a table index.
    if (!(lengthSq > 0.0f)) return CPoly::Real(0.0);
    const double cosine = d.y * double(FastInvSqrt(lengthSq));
    if (!std::isfinite(cosine)) return CPoly::Real(0.0);
    double angle = 0.0;
    if (!GeometryPort()->FastACos(cosine, angle)) {
        GeometryMissing("VCalcXRotate");
        return CPoly::Real(0.0);
    }
    return CPoly::Real(angle * kRadToDeg);
}

CPoly SfVPolar(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!GeometryPortInstalled()) {
        GeometryMissing("VPolar");
        return NewVectorValue(thread, {});
    }
    const double theta = RealArg(pArgs[0]) * kDegToRad;
    const double phi = RealArg(pArgs[1]) * kDegToRad;
    const double radius = RealArg(pArgs[2]);
    CVector v;
    if (!GeometryPort()->VectorFromPolar(v, theta, phi, radius)) {
        GeometryMissing("VPolar");
        return NewVectorValue(thread, {});
    }
    float* pInto = BlockOf(pArgs[3]);
    if (!pInto) return NewVectorValue(thread, v);
    pInto[0] = v.x;
    pInto[1] = v.y;
    pInto[2] = v.z;
    return pArgs[3];
}

SysfuncRecord WithMinArgs(SysfuncRecord record, uint8_t nMin) {
    record.m_nMinArgs = nMin;
    return record;
}

}  // namespace

void RearmGeometryMissingTrace() { g_bMissingTraced = false; }

std::span<SysfuncRecord> VectorGeometrySysfuncTable() {
    static SysfuncRecord table[] = {
        WithMinArgs(SysfuncPrimitiveRecord(kVMoveAroundCheck, SfVMoveAround), 3),
        SysfuncPrimitiveRecord(kVCalcXRotateCheck, SfVCalcXRotate),
        WithMinArgs(SysfuncPrimitiveRecord(kVPolarCheck, SfVPolar), 3),
    };
    return table;
}
