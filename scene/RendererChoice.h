#pragma once

// The renderer choice: renderer types and their plug-in files, the probe of a plug-in's support
// and the start-up check that picks the plug-in once. The software renderer is the default;
// plug-ins are only ever loaded from the plug-in folder, under the two names of their types.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/process/PluginLibrary.h"

inline constexpr int kRendererSoftware = 0;
inline constexpr int kRendererPlugin8 = 8;
inline constexpr int kRendererPlugin9 = 9;

// The plug-in file of the type ("Dx8Raster.dll", "Dx9Raster.dll") in pszOut, cut to fit
// nCapacity with its terminator: pszOut. Any other type empties pszOut and answers null.
char* GetRendererDllName(int nType, char* pszOut, size_t nCapacity);

// Loads the type's plug-in file from the folder, calls its "CheckSupport" and unloads it: the
// support level, 0 when the file cannot be loaded or lacks the export.
int32_t ProbeRendererPlugin(int nType, const std::filesystem::path& folder = platform::PluginFolder());

// The start-up check, run by the shell until Settings\ExtRenderChecked2 is "1": level 0 or 1
// (a missing plug-in included) sets ExtRender2 to "0" without a word; level 2 shows
// information 154, level 3 and above nothing, and both choose the plug-in (ExtRenderToUse2, and
// ExtRender2 "1"); then ExtRenderChecked2 becomes "1". A negative level counts as no support.
void CheckRendererPlugin(const std::filesystem::path& folder = platform::PluginFolder());
