#pragma once

// The script rename hook of furniture groups, which tests replace: it needs a running script
// machine.
#include <cstdint>
#include <functional>

#include "base/math/Vector.h"

// FurnRenameHook's form: name, dx, dy, dz, a, degrees, b, the buffer and the centre.
using FurnRenameCall = std::function<int(const char* pszName, int32_t x, int32_t y, int32_t z,
                                         int32_t a, int32_t b, int32_t c, char* pBuffer,
                                         uint32_t nBufferSize, CVector& vector)>;
// Replaces the call (empty: the script hook); the previous one.
FurnRenameCall SetFurnRenameCall(FurnRenameCall fnCall);
int CallFurnRename(const char* pszName, int32_t x, int32_t y, int32_t z, int32_t a, int32_t b,
                   int32_t c, char* pBuffer, uint32_t nBufferSize, CVector& vector);
