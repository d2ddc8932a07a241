#pragma once

// What the actor model does to a live actor's skeleton: joint angles, the rest pose that wrap
// weights are measured in, the actor's own copy of its template and the part corners derived
// from it. The actor itself is reached through the actors port.
#include <cstdint>
#include <string>

class CActor;
struct ActorGD;

// CActor::SetJointAngles: marks the joint set; a change of any angle stores all three and marks
// the joint changed. 1 when it changed; 0 when equal or for a joint the actor does not have.
int SetJointAngles(CActor* pActor, int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot);
// CActor::SetRestPose: rotation 0, 0; every joint 0, 0, 0, then the wrists 0, 90, 0, the
// shoulders 180, 0, 90, "OriginHips" and "HipsChest" 180, 0, 0 where the template has them; the
// part corners follow.
void SetRestPose(CActor* pActor);
// CActor::InstantiateTemplate: the first call remembers the current template as the base and
// gives the actor a copy of its own; later calls change nothing.
void InstantiateTemplate(CActor* pActor);
// CInstance::InvalidateBBox: every part's matrix and corners from the root part of the current
// template, and the bounding box marked stale.
void InvalidateBBox(CActor* pActor);
// CActor::ScalePart: the part's mesh vertices and every morph target's vertices multiplied by
// the factors; with bUpdate the actor is flagged for the next update. Nothing for a part the
// actor has no graphics of.
void ScalePart(CActor* pActor, int32_t nPart, double x, double y, double z, bool bUpdate);
// The record's mesh vertices and every morph target's vertices multiplied by the factors.
void ScaleGDMesh(ActorGD& gd, double x, double y, double z);
// CActor::ApplyTemplateFile: the actor's instance rebuilt from the template text file and its
// soul bound again by name. False when the file is missing or empty or the text does not build.
bool ApplyTemplateFile(CActor* pActor, const std::string& strPath);
