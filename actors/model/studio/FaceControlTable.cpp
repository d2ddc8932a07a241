/*
 * Ties the face editor's rows to one actor's joints and head muscles through a program-wide table
 * of fields. FaceControlsPrepare must run first: it resolves each row's name to an index in the
 * actor's current template. FaceControlsReadActor and FaceControlApply then use those indexes
 * without looking names up again, so they hold only for the actor that was prepared. A row with
 * index -1 still has a text and can store a value, but does not touch the actor.
 */
#include "actors/model/studio/FaceControlTable.h"

#include <span>

#include "actors/model/Template.h"
#include "actors/model/studio/PoseSetters.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScriptPort.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"

namespace {

constexpr int32_t kHeadPart = 0;

const CTemplate* CurrentTemplate(CActor* pActor) {
    const CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    return pTemplates ? pTemplates->m_pCurrent.get() : nullptr;
}

int32_t RowIndex(CActor* pActor, const CFaceControlRow& row, const CActorFace& face) {
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    // Names are compared as atoms; a name without one (0) gives -1 before any part is searched.
    const uint32_t nAtom = Symbols.Find(row.m_pszName);
    if (!pTemplate || !nAtom) return -1;
    const TemplateArrays& arrays = pTemplate->Arrays();
    if (row.m_kind != EFaceControl::Muscle) {
        for (size_t i = 0; i < arrays.parts.size(); ++i)
            if (arrays.parts[i].nName == nAtom) return int32_t(i);
        return -1;
    }
    if (arrays.parts.empty()) return -1;
    const TemplatePart& head = arrays.parts[kHeadPart];
    for (int32_t n = 0; n < head.nMuscleCount; ++n) {
        const size_t nIndex = size_t(head.nFirstMuscle + n);
        if (nIndex >= arrays.muscles.size() || arrays.muscles[nIndex].nName != nAtom) continue;
        // The first muscle of that name decides: if it is not usable, the row gets -1 and later
        // ones are not tried. The result counts from the head's first muscle, so with nFirstMuscle
        // 12, muscle 15 gives 3.
        const bool bUsable = size_t(n) < face.m_abUsable.size() && face.m_abUsable[size_t(n)];
        return bUsable ? n : -1;
    }
    return -1;
}

}  // namespace

std::array<CFaceControlField, kFaceControls.size()>& FaceControlFields() {
    static std::array<CFaceControlField, kFaceControls.size()> fields;
    return fields;
}

double FaceControlSpan(const CFaceControlRow& row) {
    if (row.m_fMinimum < row.m_fMaximum) return row.m_fMaximum - row.m_fMinimum;
    // A range from 350 to 10 spans 10 + 360 - 350 = 20; equal ends count as a full 360.
    return row.m_fMaximum + 360 - row.m_fMinimum;
}

int FaceValueToPosition(const CFaceControlRow& row, float fValue) {
    const double dSpan = FaceControlSpan(row);
    double p;
    if (row.m_fMinimum < row.m_fMaximum) {
        p = (fValue - row.m_fMinimum) / dSpan;
    } else {
        // Measures how far the value lies past the minimum around the circle. In the range 350 to
        // 10, 355 gives 365, lowered to 5, and 5 / 20 makes position 25.
        double d = fValue + 360 - row.m_fMinimum;
        if (d >= 360) d -= 360;
        p = d / dSpan;
    }
    const int nPosition = int(p * 100);
    return row.m_bInverted ? 100 - nPosition : nPosition;
}

float FacePositionToValue(const CFaceControlRow& row, int nPosition) {
    const double dPart = row.m_bInverted ? (100 - nPosition) / 100.0 : nPosition / 100.0;
    // In the range 350 to 10, position 75 gives 350 + 15 = 365, hence the value 5.
    double dValue = row.m_fMinimum + FaceControlSpan(row) * dPart;
    if (dValue >= 360) dValue -= 360;
    return float(dValue);
}

bool FaceControlsPrepare(CActor* pActor,
                         const std::function<bool(size_t nRow, std::string& strText)>& pfnText) {
    // Cleared before the checks, so an early false leaves no index of a previous actor behind.
    FaceControlsClear();
    const CActorFace* pFace = pActor ? ActorsPort()->ActorFace(pActor) : nullptr;
    if (!pFace) return false;
    auto& fields = FaceControlFields();
    for (size_t i = 0; i < kFaceControls.size(); ++i) {
        CFaceControlField& field = fields[i];
        field.m_dSpan = FaceControlSpan(kFaceControls[i]);
        if (!pfnText || !pfnText(i, field.m_strText)) {
            // The face data's name comes second and the row's own name last, so a row gets a text
            // even without an atom.
            const char* pszText =
                pFace->m_anNameAtoms[i] ? GetAtomText(pFace->m_anNameAtoms[i]) : nullptr;
            field.m_strText = pszText ? pszText : kFaceControls[i].m_pszName;
        }
        field.m_nIndex = RowIndex(pActor, kFaceControls[i], *pFace);
    }
    return true;
}

bool FaceControlScriptText(size_t nRow, std::string& strText) {
    const uint32_t nRoutine = Symbols.Add("__XlateFEName");
    if (nRow >= kFaceControls.size() || !RoutineTable()->Get(nRoutine)) return false;
    const CPoly args[2] = {CPoly::Symbol(Symbols.Add(kFaceControls[nRow].m_pszName)),
                           CPoly::Int(int32_t(kFaceControls[nRow].m_kind))};
    CPoly result;
    if (!ScriptPort()->CallFunction(nRoutine, result, 2, args)) return false;
    if (result.m_nTag != kPolyString) return false;
    strText.assign(result.Chars(), result.Length());
    return true;
}

void FaceControlsReadActor(CActor* pActor) {
    if (!pActor) return;
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    const CActorMuscles* pMuscles = ActorsPort()->ActorMuscles(pActor);
    CActorJoints joints = ActorsPort()->ActorJoints(pActor);
    auto& fields = FaceControlFields();
    for (size_t i = 0; i < kFaceControls.size(); ++i) {
        CFaceControlField& field = fields[i];
        if (field.m_nIndex < 0) continue;
        const CFaceControlRow& row = kFaceControls[i];
        if (row.m_kind == EFaceControl::Muscle) {
            if (!pTemplate || !pMuscles || pTemplate->Arrays().parts.empty()) continue;
            // The field's number counts within the head part while m_afValues covers the whole
            // template, hence the added nFirstMuscle.
            const size_t nIndex =
                size_t(pTemplate->Arrays().parts[kHeadPart].nFirstMuscle + field.m_nIndex);
            if (nIndex < pMuscles->m_afValues.size()) field.m_fValue = pMuscles->m_afValues[nIndex];
        } else if (size_t(field.m_nIndex) < joints.size()) {
            const size_t nAxis = row.m_kind == EFaceControl::Flex ? 0 : 1;
            field.m_fValue = float(joints[size_t(field.m_nIndex)].m_angles[nAxis]);
        }
    }
}

void FaceControlApply(CActor* pActor, size_t nRow, float fValue) {
    if (nRow >= kFaceControls.size()) return;
    CFaceControlField& field = FaceControlFields()[nRow];
    // Stored before the checks, so the field takes the value even without an actor or index. It
    // also keeps the fraction: 12.9 stays here while a joint gets 12.
    field.m_fValue = fValue;
    if (!pActor || field.m_nIndex < 0) return;
    switch (kFaceControls[nRow].m_kind) {
        case EFaceControl::Muscle:
            SetPartMuscle(pActor, field.m_nIndex, fValue, kHeadPart);
            break;
        case EFaceControl::Flex:
            SetJointFlex(pActor, field.m_nIndex, int32_t(fValue));
            break;
        case EFaceControl::Twist:
            SetJointTwist(pActor, field.m_nIndex, int32_t(fValue));
            break;
    }
}

void FaceControlsReset(CActor* pActor) {
    auto& fields = FaceControlFields();
    // Rows without an index are skipped and keep their stored value.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].m_nIndex >= 0) FaceControlApply(pActor, i, 0.0f);
}

void FaceControlsClear() {
    for (CFaceControlField& field : FaceControlFields()) field = CFaceControlField{};
}
