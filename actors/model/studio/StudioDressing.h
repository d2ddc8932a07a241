#pragma once

// The studio's dressing operations that need no window: copying part graphics between the owner
// and the preview, reverting the preview, wearing it, taking textures into the texture set and
// setting the soul. Main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "actors/model/assembly/Assembly.h"
#include "base/image/Dib.h"
#include "platform/image/TextRenderer.h"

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

// What the dressing reads and sets on the studio panel.
class IStudioDressPanel {
public:
    virtual ~IStudioDressPanel() = default;
    // The outfit list's selected text; nothing without a selection.
    virtual std::optional<std::string> SelectedOutfit() = 0;
    // The folder the list shows, with its trailing backslash.
    virtual const std::string& OutfitFolder() const = 0;
    // Red | green << 8 | blue << 16.
    virtual uint32_t WellColour(int nWell) = 0;
    virtual void EnableWell(int nWell, bool bEnable) = 0;
    virtual void EnableWear(bool bEnable) = 0;
    // 0 starts, INT_MAX ends, anything else steps the progress wipe.
    virtual void Wipe(int32_t nStep) = 0;
    virtual void DrawPreview() = 0;
    // The whole panel drawn again.
    virtual void Redraw() = 0;
    // The outfit last loaded; empty after a revert.
    virtual CAsmRef& LoadedAssembly() = 0;
    // The style's dialog font, for pictures drawn off the screen.
    virtual platform::CFontRequest DialogFont() = 0;
};
// The panel the main frame made; null before and after.
void SetStudioDressPanel(IStudioDressPanel* pPanel);
IStudioDressPanel* StudioDressPanel();

// Wells below the assembly's colour slot count are enabled, the others disabled.
void StudioEnableWells(IStudioDressPanel& panel, const CAssembly* pAssembly);
// Every recolourable decoration of the assembly takes the colours.
void StudioCarryWellColours(CAssembly& assembly, const AsmColourBlock& colours);
// The selected outfit loaded, coloured from the wells and put on the preview.
void StudioLoadSelectedOutfit(IStudioDressPanel& panel);
// The preview reverted, then rebuilt with the loaded assembly merged in. 0 without one.
int StudioApplyLoadedOutfit(IStudioDressPanel& panel);
// The recorded composed textures drawn again in the wells' colours.
void StudioApplyWellColours(IStudioDressPanel& panel);
// The preview reverted; the panel forgets (and releases) its assembly and disables Wear.
void StudioPanelRevert(IStudioDressPanel& panel);
int StudioPanelWear(IStudioDressPanel& panel);
// After the owner changed: the panel reverted and drawn again, or without a panel the preview
// reverted.
void StudioRevertToOwner();

// ---- the studio's actor files ----

// The thumbnails' side: 32 with the setting "SmallThumbs" "1", else 64.
int32_t StudioThumbSize();
// The "LAST" badge: a 16-bit square of the background colour with a black one-pixel ellipse
// touching its edges and the text centred in the font; empty when the image cannot be made.
DIBHandle MakeLastBadge(int32_t nSize, uint32_t crBack, const platform::CFontRequest& font);
// The worn owner written to "Last\" under the user's name (made a valid file name), with the
// badge as its thumbnail; the file becomes the owner's actor file. False when it was not written.
bool WriteLastActorFile(const platform::CFontRequest& font);

// The name the save dialog proposes: the user name without a leading "_" and the first number
// from 0 on whose actor file is not there yet; empty when the numbers run out.
std::string ProposeActorName(const std::string& strUser);
// The camera a thumbnail is taken with.
struct CStudioShot {
    float fTargetOffset = 0.0f;
    int32_t nAngle = 0;  // degrees
    int32_t nDistance = 250;
};
// The actor saved as the actors folder's "name.actor" with the part list and soul, its thumbnail
// rendered with the camera (a plain square of the dialog background when the render fails).
// False for a name IsValidFileName refuses or a failed write.
bool SaveStudioActorFile(const std::string& strName, CActor* pActor, AsmPart* pList,
                         const std::string& strSoul, const CStudioShot& shot);

// Installs the operations above in the studio's dressing hooks.
void StudioDressingInit();
