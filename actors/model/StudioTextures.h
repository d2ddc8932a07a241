#pragma once

// The actor studio's temporary texture set: copies of the surface, picture and component-bitmap
// entries of actor files and outfit packages, in numbered files of the folder "Temp\AS\" below
// the base folder, so that the texture manager, the component bitmaps and the actor-file writer
// find them by entry name while the studio runs. Main thread only.
#include <optional>
#include <string>
#include <string_view>

#include "actors/model/SubPartRecord.h"

class CStore;
struct AsmPart;
struct StoreEntry;

// The item types the set takes: surfaces, pictures and component bitmaps.
inline constexpr int32_t kStudioTexSurface = 2, kStudioTexPicture = 10, kStudioTexComponent = 14;
// The item type of the name's extension, through the spaces' item table; -1 for none.
int32_t StudioTextureType(const std::string& strName);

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

// Takes every surface, picture and component-bitmap entry of the actor file into the set, each
// as a new texture. The number taken; 0 when the file is not a container.
int RegisterActorFileTextures(const std::string& strPath);

// Merges the container's entry into the set: a new identity under a free name is taken as it is;
// under a taken name it is taken as base + N + extension (the first N free); an identity already
// held under another name (also when the entry's own name is taken by a different texture) is
// not taken again. The name the references must now use, or nothing when they may stay; an
// empty name when the entry cannot be read, so that the references to it are dropped rather than
// left to a texture the set does not hold.
std::optional<std::string> MergeStudioTexture(CStore& store, const std::string& strName);

// Merges the textures of an outfit package; the parts of the list that referred to an entry now
// held under another name are renamed. The number of renames; 0 when the file is not a container.
int RegisterPackageTextures(const std::string& strPath, AsmPart* pHead);

// Renames the references of the given item type in a part list: a surface, a paint texture
// (not for plain-colour paint) or the decorations. An empty new name drops them.
void RenamePartTextures(AsmPart* pHead, const std::string& strOld, const std::string& strNew,
                        int32_t nType);

// Deletes the files this run wrote and empties the set; other files of the folder may belong to
// another process on the same base folder (a script tool beside the client).
void StudioTexturesExit();
