// Placing and turning an actor without walking, its position and ground, its rotations and
// where it looks. Every change of the position or the rotations is one writer section of the
// instance lock, so that the update on the main thread never sees half of it.
#include <cmath>

#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "geometry/Matrix.h"
#include "scene/Scene.h"
#include "script/runtime/SimConst.h"

namespace {

// The two factors are pi/180 and 180/pi. Scripts give and receive angles in degrees, while the
// actor's rotation fields and the angles read from a matrix are in radians, so every angle
// crossing the script border goes through one of the two helpers below.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// The product is formed in double and rounded to float once. 90 degrees becomes about 1.5707964.
float Radians(float fDegrees) { return float(double(fDegrees) * kDegToRad); }
// The float is widened before the multiplication, but what the earlier rounding to float lost does
// not come back: 90 degrees stored as radians and read again gives about 90.0000025, so scripts
// should not compare angles for equality.
CPoly Degrees(float fRadians) { return CPoly::Real(double(fRadians) * kRadToDeg); }

// Makes a new script vector from the three components, so a script that changes the result does
// not change the actor's own position.
CPoly NewVectorValue(RuntimeThread& thread, const CVector& v) {
    return CPoly::Vector(sim::NewVector(thread, v.x, v.y, v.z));
}

// Writes in place through a pointer from ArgVector, which is how a handler hands results back in
// the caller's own vector. The target must have room for three floats, in the order x, y, z.
void Store(float* pXYZ, const CVector& v) {
    pXYZ[0] = v.x;
    pXYZ[1] = v.y;
    pXYZ[2] = v.z;
}

// The pattern for the handlers that change an actor: resolve the actor, decode all arguments,
// change the fields inside a short writer section, then offer the update. The argument count is
// ignored, so the array must have a slot for each declared argument, even one the script left out.
CPoly SfActorMove(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    // The handler passes itself along, so that the shared fallback can tell which function was
    // called without an actor.
    if (!pActor) return ActorNeutral(thread, SfActorMove);
    const float* pBy = ArgVector(pArgs[1]);
    // Without a vector the call ends with nil before the lock is taken, and the position stays as
    // it was.
    if (!pBy) return {};
    // Decoded before the guard, so that the writer section holds nothing but the field changes.
    const bool bUpdate = ArgUpdate(pArgs[2]);
    {
        // The sums read and write the position in one section, so two moves from different threads
        // both count. The falling flag is left alone here: a relative move does not end a fall.
        CWriteGuard guard(pActor->m_lock);
        pActor->m_vPos.x += pBy[0];
        pActor->m_vPos.y += pBy[1];
        pActor->m_vPos.z += pBy[2];
    }
    // The inner block has ended, so the update runs with the writer lock released. Moving this
    // call into the block would run it under the lock.
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// An absolute placement. Unlike ActorMove it does not depend on the old position, and it also ends
// a fall.
CPoly SfActorMoveTo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorMoveTo);
    const float* pTo = ArgVector(pArgs[1]);
    if (!pTo) return {};
    const bool bUpdate = ArgUpdate(pArgs[2]);
    {
        CWriteGuard guard(pActor->m_lock);
        pActor->m_vPos = {pTo[0], pTo[1], pTo[2]};
        // Cleared in the same section as the position, so a reader holding the lock cannot find
        // the new place combined with the old fall.
        pActor->m_bFalling = 0;
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// The coordinates given replace the position's in the same writer section that reads it, so
// that a move between reading and writing is never lost.
CPoly SfActorSetXYZ(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorSetXYZ);
    // Whether a coordinate was given is kept apart from its value, because a converted number
    // alone cannot tell an omitted argument from a real coordinate such as 0.
    const bool abGiven[3] = {!pArgs[1].IsNil(), !pArgs[2].IsNil(), !pArgs[3].IsNil()};
    const float afValue[3] = {ArgFloat(pArgs[1]), ArgFloat(pArgs[2]), ArgFloat(pArgs[3])};
    const bool bUpdate = ArgUpdate(pArgs[4]);
    {
        CWriteGuard guard(pActor->m_lock);
        // The table of addresses lets the loop treat the coordinates by index without assuming how
        // CVector lays them out. With the position at (1, 2, 3) and only nY given as 5, the result
        // is (1, 5, 3).
        float* apCoord[3] = {&pActor->m_vPos.x, &pActor->m_vPos.y, &pActor->m_vPos.z};
        for (int i = 0; i < 3; ++i)
            if (abGiven[i]) *apCoord[i] = afValue[i];
        // The fall ends even when no coordinate was given and the position is unchanged.
        pActor->m_bFalling = 0;
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Does the work of ActorMove with three numbers in place of a vector, and likewise leaves a fall
// running.
CPoly SfActorMoveXYZ(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorMoveXYZ);
    // There is no test for nil as in ActorSetXYZ: whatever ArgFloat yields for an omitted number
    // is added, so this handler relies on that conversion.
    const CVector by{ArgFloat(pArgs[1]), ArgFloat(pArgs[2]), ArgFloat(pArgs[3])};
    const bool bUpdate = ArgUpdate(pArgs[4]);
    {
        CWriteGuard guard(pActor->m_lock);
        pActor->m_vPos.x += by.x;
        pActor->m_vPos.y += by.y;
        pActor->m_vPos.z += by.z;
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// The rotated position becomes the walk target: the actor gets there by its update, and a walk
// in progress ends there.
CPoly SfActorMoveAround(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorMoveAround);
    const float* pOrigin = ArgVector(pArgs[1]);
    if (!pOrigin) return {};
    // The origin is copied into a local, so MoveAround gets a plain value and no pointer into the
    // script's vector.
    const CVector origin{pOrigin[0], pOrigin[1], pOrigin[2]};
    // The angles stay whole degrees and are not passed through Radians; MoveAround receives them
    // as integers.
    const int32_t ax = ArgInt(pArgs[2]), ay = ArgInt(pArgs[3]), az = ArgInt(pArgs[4]);
    const bool bUpdate = ArgUpdate(pArgs[5]);
    // Called without holding the actor's lock, unlike SetRotation in the rotation handlers below.
    pActor->MoveAround(ax, ay, az, origin);
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// The single coordinates are read under the lock as well: a float written by another thread
// is never read while it changes.
template <int kAxis>
CPoly SfActorGetCoord(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorGetCoord<kAxis>);
    // The guard lives until the function returns, and the result is built before it is released,
    // so the chosen coordinate is still read under the lock.
    CReadGuard guard(pActor->m_lock);
    const CVector& p = pActor->m_vPos;
    return CPoly::Real(kAxis == 0 ? p.x : kAxis == 1 ? p.y : p.z);
}

CPoly SfActorOrigin(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorOrigin);
    CVector pos;
    {
        // All three coordinates are copied under one reader section, so they belong to the same
        // moment. Three separate calls to ActorGetX, ActorGetY and ActorGetZ do not give that
        // assurance.
        CReadGuard guard(pActor->m_lock);
        pos = pActor->m_vPos;
    }
    // The script vector is created after the lock is released, so writers do not wait for its
    // creation.
    return NewVectorValue(thread, pos);
}

CPoly SfActorGroundHeight(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorGroundHeight);
    // Returns the height stored in the actor and asks the scene nothing, in contrast to
    // GroundHeight, which computes it for a given point.
    return CPoly::Real(pActor->m_fGroundY);
}

CPoly SfGroundHeight(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The second argument is z, not y: the height is looked up over the horizontal plane.
    const float x = ArgFloat(pArgs[0]), z = ArgFloat(pArgs[1]);
    CScene* pScene = TheScene();
    // Without a scene the answer is 0, which a script cannot tell from ground that really lies at
    // height 0.
    return CPoly::Real(pScene ? pScene->CalcGroundHeight(x, z) : 0.0f);
}

CPoly SfActorRotate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorRotate);
    const float fByX = Radians(ArgFloat(pArgs[1])), fByY = Radians(ArgFloat(pArgs[2]));
    const bool bUpdate = ArgUpdate(pArgs[3]);
    {
        CWriteGuard guard(pActor->m_lock);
        // The sum is formed under the lock, so a turn made by another thread is not lost. A stored
        // rotation of 0.5 turned by 90 degrees is passed on as about 2.0708.
        pActor->SetRotation(pActor->m_fRotX + fByX, pActor->m_fRotY + fByY);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

CPoly SfActorRotateTo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorRotateTo);
    // An omitted angle means keep the current one, so it must be told apart from a given 0, which
    // turns that axis back to zero.
    const bool bX = !pArgs[1].IsNil(), bY = !pArgs[2].IsNil();
    const float fX = Radians(ArgFloat(pArgs[1])), fY = Radians(ArgFloat(pArgs[2]));
    const bool bUpdate = ArgUpdate(pArgs[3]);
    {
        CWriteGuard guard(pActor->m_lock);
        // The kept angle is read inside the writer section. Read earlier, it could overwrite a
        // turn made in between with an old value.
        pActor->SetRotation(bX ? fX : pActor->m_fRotX, bY ? fY : pActor->m_fRotY);
    }
    UpdateIfAsked(*pActor, bUpdate);
    return {};
}

// Axis 0 selects the X rotation and any other value the Y rotation; the table uses 0 and 1.
template <int kAxis>
CPoly SfActorGetRotate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorGetRotate<kAxis>);
    CReadGuard guard(pActor->m_lock);
    return Degrees(kAxis == 0 ? pActor->m_fRotX : pActor->m_fRotY);
}

CPoly SfActorCalcYRotate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorCalcYRotate);
    const float* pTo = ArgVector(pArgs[1]);
    // A REAL even on failure, to match the result type of the row.
    if (!pTo) return CPoly::Real(0.0);
    // Only x and z are passed on: a heading turns about the vertical axis, so the height of the
    // target has no influence.
    return Degrees(pActor->CalcYRotateTo(pTo[0], pTo[2]));
}

CPoly SfActorGetView(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorGetView);
    float* pFrom = ArgVector(pArgs[1]);
    float* pTo = ArgVector(pArgs[2]);
    // Both vectors are checked before either is written, so a call that returns FALSE leaves both
    // as they were.
    if (!pFrom || !pTo) return CPoly::Bool(0);
    CVector from, to;
    pActor->GetView(from, to);
    // The results pass through locals. If a script gives the same vector twice, it ends up holding
    // the second result, the point looked at.
    Store(pFrom, from);
    Store(pTo, to);
    return CPoly::Bool(1);
}

template <int kAxis>
CPoly SfActorGetViewRotate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, SfActorGetViewRotate<kAxis>);
    // An actor may have no part matrices; the test keeps the next line from indexing an empty
    // container and reports angle 0.
    if (pActor->m_pPartMatrix.empty()) return CPoly::Real(0.0);
    // The angles come from the matrix of part 0, not from the rotation fields that ActorGetXRotate
    // and ActorGetYRotate report.
    const CMatrix& head = pActor->m_pPartMatrix[0];
    return Degrees(kAxis == 0 ? MatrixXAngle(head) : MatrixYAngle(head));
}

CPoly SfGetRenderView(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CScene* pScene = TheScene();
    // With no scene the given vectors keep their old contents, and the nil result does not tell
    // the script so.
    if (!pScene) return {};
    CVector eye, target, up;
    pScene->GetView(eye, target, up);
    const CVector* apView[3] = {&eye, &target, &up};
    // Each vector is handled on its own: one that ArgVector does not supply is skipped and the
    // others are still filled.
    for (int i = 0; i < 3; ++i)
        if (float* p = ArgVector(pArgs[i])) Store(p, *apView[i]);
    return {};
}

// For numbers a script has to supply; those it may leave out are declared with kArgNumberOrNil.
constexpr uint32_t kNumber = kPolyNumber;

}  // namespace

// Handlers read their arguments by position, so the order of a row's args must agree with the
// indexes in its handler. In ActorSetXYZ bUpdate is the fifth entry and is read as pArgs[4];
// inserting an argument before it means changing both.
std::span<SysfuncRecord> ActorPlacementRows() {
    // Static, because the returned span only refers to the rows: a local array would be gone when
    // the caller reads it. The rows are built once, at the first call, and later calls return the
    // same records.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorMove",
                     .handler = SfActorMove,
                     .args = {kArgActor, kPolyVector, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], vector, [bUpdate]) moves the actor by <vector>\n"
                             "see ActorMoveTo(), ActorMoveXYZ(), ActorOrigin()"}),
        SysfuncMake({.name = "ActorMoveTo",
                     .handler = SfActorMoveTo,
                     .args = {kArgActor, kPolyVector, kPolyBool},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "([Actor], vector, [bUpdate]) puts the actor at <vector>, ending a "
                             "fall\nsee ActorMove(), ActorSetXYZ(), ActorOrigin()"}),
        SysfuncMake(
            {.name = "ActorSetXYZ",
             .handler = SfActorSetXYZ,
             .args = {kArgActor, kArgNumberOrNil, kArgNumberOrNil, kArgNumberOrNil, kPolyBool},
             .result = kPolyNil,
             .min = 0,
             .help = "([Actor], [nX], [nY], [nZ], [bUpdate]) sets the coordinates given, "
                     "ending a fall\nsee ActorMoveXYZ(), ActorMoveTo(), ActorGetX()"}),
        SysfuncMake(
            {.name = "ActorMoveXYZ",
             .handler = SfActorMoveXYZ,
             .args = {kArgActor, kArgNumberOrNil, kArgNumberOrNil, kArgNumberOrNil, kPolyBool},
             .result = kPolyNil,
             .min = 0,
             .help = "([Actor], [nX], [nY], [nZ], [bUpdate]) moves the actor by the "
                     "numbers given\nsee ActorSetXYZ(), ActorMove()"}),
        SysfuncMake({.name = "ActorMoveAround",
                     .handler = SfActorMoveAround,
                     .args = {kArgActor, kPolyVector, kNumber, kNumber, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 5,
                     .help = "([Actor], vecOrigin, nRotX, nRotY, nRotZ, [bUpdate]) the actor's "
                             "position turned\naround <vecOrigin> by whole degrees becomes its "
                             "walk target\nsee VMoveAround(), ActorMoveTo()"}),
        SysfuncMake({.name = "ActorGetX",
                     .handler = SfActorGetCoord<0>,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the x coordinate of the actor\n"
                             "see ActorGetY(), ActorGetZ(), ActorOrigin()"}),
        SysfuncMake({.name = "ActorGetY",
                     .handler = SfActorGetCoord<1>,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the y coordinate of the actor\n"
                             "see ActorGetX(), ActorGetZ(), ActorGroundHeight()"}),
        SysfuncMake({.name = "ActorGetZ",
                     .handler = SfActorGetCoord<2>,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the z coordinate of the actor\n"
                             "see ActorGetX(), ActorGetY(), ActorOrigin()"}),
        SysfuncMake({.name = "ActorOrigin",
                     .handler = SfActorOrigin,
                     .args = {kArgActor},
                     .result = kPolyVector,
                     .min = 0,
                     .help = "([Actor]) a new vector with the actor's position\n"
                             "see ActorMoveTo(), ActorGetX()"}),
        SysfuncMake({.name = "ActorGroundHeight",
                     .handler = SfActorGroundHeight,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the height of the ground under the actor\n"
                             "see GroundHeight(), ActorGetY()"}),
        SysfuncMake({.name = "GroundHeight",
                     .handler = SfGroundHeight,
                     .args = {kNumber, kNumber},
                     .result = kPolyReal,
                     .help = "(nX, nZ) the height of the ground at <nX>, <nZ>\n"
                             "see ActorGroundHeight()"}),
        SysfuncMake({.name = "ActorRotate",
                     .handler = SfActorRotate,
                     .args = {kArgActor, kNumber, kNumber, kPolyBool},
                     .result = kPolyNil,
                     .min = 3,
                     .help = "([Actor], nRotX, nRotY, [bUpdate]) turns the actor by the degrees\n"
                             "see ActorRotateTo(), ActorGetYRotate()"}),
        SysfuncMake({.name = "ActorRotateTo",
                     .handler = SfActorRotateTo,
                     .args = {kArgActor, kArgNumberOrNil, kArgNumberOrNil, kPolyBool},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [nRotX], [nRotY], [bUpdate]) sets the rotations given, in "
                             "degrees\nsee ActorRotate(), ActorGetXRotate(), ActorCalcYRotate()"}),
        SysfuncMake({.name = "ActorGetXRotate",
                     .handler = SfActorGetRotate<0>,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the actor's X rotation in degrees\n"
                             "see ActorGetYRotate(), ActorRotateTo()"}),
        SysfuncMake({.name = "ActorGetYRotate",
                     .handler = SfActorGetRotate<1>,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the actor's heading in degrees\n"
                             "see ActorGetXRotate(), ActorRotateTo(), ActorCalcYRotate()"}),
        SysfuncMake({.name = "ActorCalcYRotate",
                     .handler = SfActorCalcYRotate,
                     .args = {kArgActor, kPolyVector},
                     .result = kPolyReal,
                     .min = 2,
                     .help = "([Actor], vector) the heading in degrees that faces <vector>\n"
                             "see ActorRotateTo(), ActorGetYRotate()"}),
        SysfuncMake({.name = "ActorGetView",
                     .handler = SfActorGetView,
                     .args = {kArgActor, kPolyVector, kPolyVector},
                     .result = kPolyBool,
                     .min = 3,
                     .help = "([Actor], vecFrom, vecTo) sets <vecFrom> to the actor's eye and "
                             "<vecTo> to where it looks\n"
                             "see ActorGetViewXRotate(), GetRenderView()"}),
        SysfuncMake({.name = "ActorGetViewXRotate",
                     .handler = SfActorGetViewRotate<0>,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the X angle of the actor's head in degrees\n"
                             "see ActorGetViewYRotate(), ActorGetView()"}),
        SysfuncMake({.name = "ActorGetViewYRotate",
                     .handler = SfActorGetViewRotate<1>,
                     .args = {kArgActor},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([Actor]) the Y angle of the actor's head in degrees\n"
                             "see ActorGetViewXRotate(), ActorGetView()"}),
        SysfuncMake({.name = "GetRenderView",
                     .handler = SfGetRenderView,
                     .args = {kPolyVector, kPolyVector, kPolyVector},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([vecEP], [vecVRP], [vecUP]) sets the vectors given to the eye "
                             "point, the view\nreference point and the up vector of the view\n"
                             "see ActorGetView()"}),
    };
    return rows;
}
