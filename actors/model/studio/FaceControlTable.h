#pragma once

// The face editor's side of the face controls: per row the span, display text, index and value
// that the dialog fills when it opens and clears when it closes, and the conversions between a
// row's value and its slider position (0..100).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "actors/model/FaceControls.h"

class CActor;

struct CFaceControlField {
    double m_dSpan = 0;
    std::string m_strText;
    // The joint index, or the muscle's number within the head part; -1 when the actor lacks it.
    int32_t m_nIndex = -1;
    float m_fValue = 0;
};

// The program-wide fields, one per row of kFaceControls (main thread).
std::array<CFaceControlField, kFaceControls.size()>& FaceControlFields();

// maximum - minimum, or maximum + 360 - minimum for a range that runs through 360.
double FaceControlSpan(const CFaceControlRow& row);
// 0..100 truncated, mirrored for an inverted row.
int FaceValueToPosition(const CFaceControlRow& row, float fValue);
// The value of a slider position, lowered by 360 when it reaches 360.
float FacePositionToValue(const CFaceControlRow& row, int nPosition);

// Fills span, display text and index of every row for the actor: false (and every index -1)
// for an actor without face data. pfnText gives a row's display text when it has one, else
// the text of the face data's name atom of the row is taken.
bool FaceControlsPrepare(CActor* pActor,
                         const std::function<bool(size_t nRow, std::string& strText)>& pfnText);
// The display text of "__XlateFEName" (row name as SYMBOL, kind as INT) when that FUNCTION
// exists and answers a STRING; false otherwise.
bool FaceControlScriptText(size_t nRow, std::string& strText);
// Each row with an index takes its value from the actor.
void FaceControlsReadActor(CActor* pActor);
// A row's new value applied to the actor (joint angles truncated); parts are not recomputed.
void FaceControlApply(CActor* pActor, size_t nRow, float fValue);
// Every row with an index back to 0 on the actor.
void FaceControlsReset(CActor* pActor);
// Display texts, indexes (-1) and values (0) of every row cleared.
void FaceControlsClear();
