#pragma once

// What the 3-D view calls of the scene around its frames: the label texts it paints over the
// frame, the shooting event of scripts and the renderer plug-in's empty callback.
#include <cstdint>
#include <string_view>

#include "base/image/TexDraw.h"
#include "base/world/SceneTools.h"

struct CPoly;

// A label with a one-pixel shadow down and right. With a rectangle: an opaque background of
// crBack unless it is -1, the text centred on one line, unclipped; without one the text's cell
// at (x, y). The text's height with a rectangle, else 1 once drawn; 0 when nothing can be
// drawn (no pixels or no font).
int DrawLabelText(CTexDrawState& dc, const CTexPixels& pixels, int32_t x, int32_t y,
                  std::string_view text, uint32_t crText, uint32_t crShadow, int64_t crBack,
                  const CViewRect* pRect);

// Remembers the FUNCTION "__ShotAt" when the loaded scripts define one, else forgets it; the
// view's start-up calls it once its scripts are loaded.
void BindShotAtRoutine();
// Calls the bound "__ShotAt" with the INT x, y and n and the POINTER value; nothing when none
// was bound. 1 when the routine ran to its end.
int FireShotAt(int32_t x, int32_t y, int32_t n, const CPoly& pointer);

// A callback of the renderer plug-in's callback block that does nothing.
void EmptyRendererCallback();
