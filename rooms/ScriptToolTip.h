#pragma once

// Tooltips that scripts give scene objects: the FUNCTION "__ToolTip" is asked with the object's
// key text (a furniture group's position-dependent name, a teleporter's). One rule for every
// caller, so that an answer too long for the buffer is cut, never dropped. Main thread.
#include <cstddef>
#include <cstdint>

// The buffer the scene objects' tooltips are made in.
inline constexpr size_t kToolTipBuffer = 276;

// 1 when the buffer received the script's text (at most nSize − 1 characters and a zero byte);
// 0 without a key or buffer, for a buffer below 2 (the script is not called then), without
// the FUNCTION, or when it answers no STRING or an empty one. The kind is not used.
int ThingToolTipText(int32_t nKind, const char* pszKey, char* pszBuf, size_t nSize);
