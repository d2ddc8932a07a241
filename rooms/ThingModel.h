#pragma once

// The model of a thing and its chunk built from it.
#include "base/math/Vector.h"
#include "geometry/Model.h"
#include "rooms/PolyGroup.h"

// "PICTURE" for a thing whose file is a picture or a page, else "STANDARD"; a fault on the way
// is traced and gives "STANDARD".
CModel* GetModelForThing(CThingBase* pThing);
// Gives the thing its model, makes the private pictures the model needs (all of them with
// bForce, else those the thing lacks), builds a new chunk, moves it by pPoint when given and
// hands it to the thing; 0 without a model or when the chunk cannot be built.
int ApplyModelToThing(CThingBase* pThing, const CVector* pPoint, int bForce);
