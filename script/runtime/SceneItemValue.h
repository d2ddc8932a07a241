#pragma once

#include <memory>

#include "script/runtime/Poly.h"

// A picked scene item as a script value: a POINTER of class ACTOR (kind 1) or, for a group
// (kind 2), THING, FURNITURE or POLYGROUP by its group type; 1. Other kinds give POINTER 0 of
// class 0 and 0: no class could use a handle to them.
int SceneItemToScriptValue(CPoly& out, int nKind, std::shared_ptr<void> pObject);
