#pragma once

// The actor studio's temporary texture set: copies of the surface, picture and component-bitmap
// entries of actor files and outfit packages, in numbered files of the folder "Temp\AS\" below
// the base folder, so that the texture manager, the component bitmaps and the actor-file writer
// find them by entry name while the studio runs. Main thread only.
#include <string>
#include <string_view>

#include "actors/model/SubPartRecord.h"

class CStore;
struct StoreEntry;

// The folder of the texture files, with its trailing backslash.
std::string StudioTextureFolder();

// Whether the name (case ignored) is in the set; then strPath is its file and, when asked for,
// pIdentity its entry's identity text.
bool GetTcfPath(std::string_view name, std::string& strPath, SubPartIdentity* pIdentity = nullptr);

// Deletes the texture files (names ending in ".tcf") and empties the set.
void ClearStudioTextures();

// Takes the container's entry into the set under strName: its content into the next numbered
// file, its identity text beside the name. The entry's number, or -1 when its file cannot be
// written (the set is then unchanged).
int RegisterStudioTexture(CStore& store, const StoreEntry& entry, const std::string& strName);

// Deletes the files this run wrote and empties the set; other files of the folder may belong to
// another process on the same base folder (a script tool beside the client).
void StudioTexturesExit();
