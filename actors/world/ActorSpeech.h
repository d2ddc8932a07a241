#pragma once

// The actors' side of the scene's balloon passes (the owner's balloon in stage mode or in the
// studio, then the visitors' and the servants'), and how an actor's soul routine answers
// whether the system goes on.
#include <cstdint>

struct CPoly;

// A soul routine's answer: NIL goes on, a BOOL decides; any other type is reported as a type
// error and its payload decides.
bool SoulSaysGoOn(CPoly& result);

// CActor::RenderBalloon of each; the number drawn.
int32_t RenderActorBalloons(bool bStudio, int32_t nForce, int32_t nClean);
// The visitors' and servants' balloons built again (a font changed).
void ReCreateActorBalloons();
// CActor::DeleteBalloon of each; the number deleted.
int32_t DeleteActorBalloons();
