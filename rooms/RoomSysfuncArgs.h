#pragma once

// The argument conventions and reports that the room functions and the group functions share:
// flags count only as BOOLs, left-out numbers take defaults, texts come through AsText (so a
// left-out text is "NIL"), angles arrive in degrees.
#include <cstdint>
#include <string>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/sync/SourceSite.h"
#include "base/math/Vector.h"
#include "platform/threads/Thread.h"
#include "rooms/Regionalize.h"
#include "rooms/RoomLink.h"
#include "script/runtime/Poly.h"

namespace rdargs {

using Loc = CSourceSite;

inline constexpr double kDegToRad = 0.017453292519943295;

inline bool IsTrue(const CPoly& v) { return v.Tag() == kPolyBool && v.Word() != 0; }
// A flag counts only as a BOOL; a left-out or other value takes the default.
inline int32_t Flag(const CPoly& v, int32_t nDefault) {
    return v.Tag() == kPolyBool ? int32_t(v.Word() != 0) : nDefault;
}
inline bool IsNumber(const CPoly& v) { return v.Tag() == kPolyInt || v.Tag() == kPolyReal; }
inline int32_t IntOr(CPoly v, int32_t nDefault) { return v.IsNil() ? nDefault : v.AsInt(); }
// For arguments of any type: only a number counts.
inline int32_t NumberIntOr(CPoly v, int32_t nDefault) { return IsNumber(v) ? v.AsInt() : nDefault; }
inline double NumberOr(const CPoly& v, double dDefault) {
    if (v.Tag() == kPolyInt) return double(v.IntValue());
    if (v.Tag() == kPolyReal) return v.RealValue();
    return dDefault;
}
inline std::string Text(const CPoly& v) {
    const char* psz = v.AsText();
    return psz ? psz : "";
}
inline CVector VectorOf(const CPoly& v) {
    const float* p = v.VectorData();
    return CVector{p[0], p[1], p[2]};
}
inline CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// Functions that change the build run on the main thread only.
inline void Guard(Loc loc = Loc::Current()) {
    if (platform::IsMainThread()) return;
    AppMessageBox(".Wrong Thread", loc.file_name(), int(loc.line()));
    RaiseScriptException(loc.file_name(), int(loc.line()));
}

// The report the user closes before the script's run-time error.
[[noreturn]] inline void Fail(const char* pszText, Loc loc = Loc::Current()) {
    RD_Error(pszText);
    RaiseScriptException(loc.file_name(), int(loc.line()));
}

// A place of this room: region, and position and direction (degrees) when given.
inline CRoomLink PlaceLink(int32_t nRegion, const CPoly& pos, const CPoly& dir) {
    CRoomLink link;
    link.m_nKind = kLinkPlace;
    link.m_nRegion = nRegion;
    if (pos.Tag() == kPolyVector) link.m_vPos = VectorOf(pos);
    if (IsNumber(dir)) link.m_fDir = float(NumberOr(dir, 0.0) * kDegToRad);
    return link;
}

}  // namespace rdargs
