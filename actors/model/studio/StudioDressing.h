#pragma once

// The studio's dressing operations that need no window: copying part graphics between the owner
// and the preview, reverting the preview, wearing it, taking textures into the texture set and
// setting the soul. Main thread only.
#include <string>

#include "actors/model/assembly/Assembly.h"

class CActor;

// Copies the source's parts onto the target: with equal part counts only the records whose part
// or time stamp differs; otherwise a new record array where the target's records of the same part
// and stamp are moved and the others copied. Then the template file is built into the target and,
// with a list, the list rebuilt from the target. Whether the template file built.
int CopyActorParts(CActor* pSource, CActor* pTarget, const std::string& strTemplatePath,
                   AsmPartList* pList);

// The preview copied back from the owner and its part list from the worn one; the loaded
// assembly, when given, is released (the panel forgets it).
void StudioRevertPreview(CAsmRef* pLoaded);

// The preview worn by the owner; the loaded assembly's textures into the texture set. The
// result of the copy.
int StudioWear(const CAssembly* pLoaded);

// The surface, picture and component-bitmap textures of a file-based actor's actor file.
void StudioRegisterActorTextures(CActor* pActor);
// An outfit package's textures merged into the set; the preview part list follows renames.
void StudioRegisterAssemblyTextures(const CAssembly& assembly);

// The soul name text for a soul class name: without a leading "SOUL" of any case.
std::string StudioSoulText(const std::string& strName);
// Gives the owner and then the preview the soul class (through "__ActorPutSoul"), marks the
// studio modified and reverts the preview. Exceptions are logged.
void StudioSetSoul(const std::string& strName);

// Installs the operations above in the studio's dressing hooks.
void StudioDressingInit();
