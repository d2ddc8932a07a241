#pragma once

// Staircases and shelf units as furniture: the generators run on a descriptor's stored
// description and tables, and the placement hooks say where an object dropped on such a group
// comes to rest.
#include <cstdint>
#include <optional>

#include "base/math/Vector.h"
#include "geometry/FurnitureGenerators.h"
#include "geometry/Geometry2D.h"

class CPolyGroup;
class CPRGroupDesc;

// The descriptor's stored description, when it holds one of the right size.
std::optional<CStaircaseDesc> StaircaseDescOf(const CPRGroupDesc& desc);
std::optional<CShelvesDesc> ShelvesDescOf(const CPRGroupDesc& desc);

// Fills the descriptor's vertex and polygon tables, which must have the counted sizes, from its
// staircase description and stores the fitted step height back; 0 (nothing changed) without a
// 72-byte description, for one the counts refuse, or for tables of other sizes.
int BuildStaircase(CPRGroupDesc& desc);
// The same from an 80-byte shelves description.
int BuildShelves(CPRGroupDesc& desc);

// The placement hooks of the furniture group. A group knows its chunk but not its descriptor,
// so the descriptor comes along. Each answers 1 with the point where pObject rests, else 0.
using FurnitureSupportHook = int (*)(CPolyGroup* pGroup, const CPRGroupDesc* pDesc,
                                     CPolyGroup* pObject, const CGridPoint* pPick, int nIgnored,
                                     CVector& out);

// Shelf units: the board under the window point where the view ray crosses the unit's open
// front, at the hit's x and z; below the first board (or outside the unit) the unit's floor.
// Heights count from the unit's bottom, the lowest corner of its front.
int FindSupportOnChunk(CPolyGroup* pGroup, const CPRGroupDesc* pDesc, CPolyGroup* pObject,
                       const CGridPoint* pPick, int nIgnored, CVector& out);
// Staircases: the group's top point, so an accepted object always gets a point.
int CanPlaceDefault(CPolyGroup* pGroup, const CPRGroupDesc* pDesc, CPolyGroup* pObject,
                    const CGridPoint* pPick, int nIgnored, CVector& out);
// The group's own top point (its GetTopPoint); 0 without a group.
int GetTopPointOf(CPolyGroup* pGroup, CPolyGroup* pObject, CVector& out);
