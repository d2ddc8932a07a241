#pragma once

// The main frame's own rows of its message table: the system and status texts on the view's
// message line (0x4A9, 0x4C3) and the view mode (0x52D).
#include "app/frame/FrameMessages.h"

// The colour value of the texts shown on the view's message line.
inline constexpr int32_t kFrameTextColour = 225;
// The log view's entry kind of those texts.
inline constexpr int32_t kFrameTextKind = 6;

void RegisterMainFrameHandlers(CFrameMessages& messages);
void UnregisterMainFrameHandlers(CFrameMessages& messages);
