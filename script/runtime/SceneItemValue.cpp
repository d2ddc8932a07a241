/*
 * Turns a picked scene item into a script POINTER: SceneItemClass sorts the item by kind and
 * object, the switch maps the result to a class atom, and NewPointer receives the shared object
 * under that atom.
 */
#include "script/runtime/SceneItemValue.h"

#include "base/world/SceneItems.h"
#include "script/runtime/KeywordAtoms.h"

int SceneItemToScriptValue(CPoly& out, int nKind, std::shared_ptr<void> pObject) {
    uint32_t nClass = 0;
    switch (SceneItemClass(nKind, pObject.get())) {
    case ESceneItemClass::Actor:
        nClass = kAtomActor;
        break;
    case ESceneItemClass::Thing:
        nClass = kAtomThing;
        break;
    case ESceneItemClass::Furniture:
        nClass = kAtomFurniture;
        break;
    case ESceneItemClass::Polygroup:
        nClass = kAtomPolygroup;
        break;
    case ESceneItemClass::None:
        out = CPoly::Pointer(0, 0);
        return 0;
    }
    out = NewPointer(nClass, std::move(pObject));
    return 1;
}
