#pragma once

// Primitive models of things: a shape the scene builds (a box or one of two other solids), its
// three sizes and six face slots, each showing a colour, an own texture of the content store or
// one of the thing's private pictures. Two default models, "PICTURE" and "STANDARD", live from
// CreateDefaultModels to DeleteDefaultModels; others are content-store items in the archive
// form of Write and Read. Main thread only.
#include <cstdint>
#include <string>

#include "platform/files/File.h"

inline constexpr int32_t kModelSlots = 6;
// The longest texture-name text an archive keeps.
inline constexpr int32_t kModelMaxTextLength = 80;

// What a face of the chunk receives for a face code: the texture-or-colour value and the flag
// word, or nothing (the face stays as the scene built it).
struct CModelFaceLook {
    bool m_bApplies = false;
    bool m_bOwnTexture = false;  // the value is the slot's own texture
    int32_t m_nValue = 0;        // the private picture for codes -3 ... -10
    uint32_t m_nFlags = 0;
};
CModelFaceLook ModelFaceLook(int32_t nCode);
// The face slot of face nFace of a chunk of the shape; slots outside 0 ... 5 show nothing.
int32_t ModelFaceSlot(int32_t nShape, int32_t nFace);

class CModel {
public:
    CModel();
    ~CModel();
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // Clears each slot's texture atom and gives back loaded own textures; nothing while the
    // program exits (the texture manager is gone).
    void FreeTextures();
    // Gives back the slot's loaded own texture and sets its code.
    void SetFaceTexture(int32_t nSlot, int32_t nCode);
    // Picture flags: bit 0 for codes -3/-5, bit 1 for -7/-8. Logo flags: bit 0 for -4/-6, bit 1
    // for -9/-10.
    void GetTextureFlags(uint32_t& nPictureFlags, uint32_t& nLogoFlags) const;
    // Raises the counts to 3, has the scene build the shape into the chunk (e, the owner and b
    // passed through) and textures its faces; 0 when the scene cannot build it.
    int BuildPolys(int32_t nChunk, int32_t e, const void* pOwner, int32_t b);
    // The archive form; 1, or 0 after the file problem was reported.
    int Write(platform::File& file, const std::string& strName);
    // The name atom comes from strName. A failure leaves the fields read so far.
    int Read(platform::File& file, const std::string& strName);

    uint32_t m_atomName = 0;
    int32_t m_nShape = 3;
    int32_t m_anCounts[3] = {0, 0, 0};
    int32_t m_nWidth = 30;
    int32_t m_nHeight = 30;
    int32_t m_nDepth = 30;
    uint32_t m_aFaceTexName[kModelSlots] = {};
    int32_t m_aFaceCode[kModelSlots] = {1, 1, 1, 1, 1, 1};
    int32_t m_aFaceValue[kModelSlots] = {255, 255, 255, 255, 255, 255};
    int32_t m_aFaceTex[kModelSlots] = {-1, -1, -1, -1, -1, -1};

private:
    void ReleaseTexture(int32_t nSlot);
    int32_t OwnTexture(int32_t nSlot);
};

// Makes "PICTURE" (all slots -3) and "STANDARD" (all slots -4); 1.
int CreateDefaultModels();
void DeleteDefaultModels();
// Null outside CreateDefaultModels ... DeleteDefaultModels.
CModel* PictureModel();
CModel* StandardModel();
// "PICTURE" for the extensions of pictures and pages (compared upper-cased), else "STANDARD".
CModel* ModelForExtension(const std::string& strExtension);
