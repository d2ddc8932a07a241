#pragma once

// Drawing into textures for scripts: texture device contexts (our own drawing state over a
// texture slot's pixels, CTexDrawState), pens, brushes and fonts. HDC and HGDIOBJ values name
// their objects through the handle table and are looked up with their class on every use, so a
// forged, deleted or foreign handle reaches nothing and counts as no POINTER at all.
#include <cstdint>
#include <memory>
#include <span>

#include "base/image/TexDraw.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/core/Sysfunc.h"

// The records of the drawing and texture rows of the graphics-device table.
std::span<SysfuncRecord> GDDrawSysfuncTable();

// The slot a texture spec names (a loaded texture's name, or the index of a slot in
// use), else -1.
int32_t GD_TexSpecToIndex(CPoly& spec);

// The drawing object a live HGDIOBJ handle names (for tests and describers), else null.
std::shared_ptr<CGdiObject> GDObjectOf(const CPoly& value);
// The number of texture device contexts alive.
size_t GDTexDCCount();
