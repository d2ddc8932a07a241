/*
 * Holds the shape, sizes and six face slots of simple solids, dresses the faces of scene chunks
 * with them and moves them to and from archives. In BuildPolys a face index becomes a slot through
 * ModelFaceSlot, and the slot's code becomes a look through ModelFaceLook. A slot's own texture is
 * named by an atom and looked up only when a face needs it; from then on the slot holds one
 * counted reference, with -1 for none. The two default models belong to the pointers below, so the
 * plain pointers handed out die with DeleteDefaultModels.
 */
#include "geometry/Model.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/errors/AppException.h"
#include "base/ports/ScenePort.h"
#include "geometry/ArchiveIO.h"
#include "script/runtime/AtomTable.h"

namespace {

std::unique_ptr<CModel> g_pPicture;
std::unique_ptr<CModel> g_pStandard;

// The private pictures of a thing, by their texture values.
inline constexpr int32_t kThingPicture = -100;
inline constexpr int32_t kThingNamePicture = -101;
inline constexpr int32_t kLogoPicture = -200;
inline constexpr int32_t kExtPicture = -201;

inline constexpr std::array<const char*, 10> kPictureExtensions{
    ".BMP", ".JPG", ".JPEG", ".GIF", ".HTM", ".PNG", ".HTML", ".SHTML", ".ASP", ".URL"};

std::unique_ptr<CModel> MakeDefault(const char* pszName, int32_t nCode) {
    auto pModel = std::make_unique<CModel>();
    pModel->m_atomName = Symbols.Add(pszName);
    std::fill(std::begin(pModel->m_aFaceCode), std::end(pModel->m_aFaceCode), nCode);
    return pModel;
}

}  // namespace

// Codes 1 and 0 leave m_nValue at 0, which sends BuildPolys to the slot's stored m_aFaceValue. The
// negative codes come in pairs that differ only in the flag word, 2 or 3, such as -3 and -5. An
// unknown code gives a look with m_bApplies false, so the face is skipped.
CModelFaceLook ModelFaceLook(int32_t nCode) {
    switch (nCode) {
    case 1: return {true, false, 0, 0x10};
    case 0: return {true, false, 0, 0};
    case -1: return {true, true, 0, 2};
    case -2: return {true, true, 0, 3};
    case -3: return {true, false, kThingPicture, 2};
    case -5: return {true, false, kThingPicture, 3};
    case -4: return {true, false, kLogoPicture, 2};
    case -6: return {true, false, kLogoPicture, 3};
    case -7: return {true, false, kThingNamePicture, 2};
    case -8: return {true, false, kThingNamePicture, 3};
    case -9: return {true, false, kExtPicture, 2};
    case -10: return {true, false, kExtPicture, 3};
    default: return {};
    }
}

// Several faces can share a slot: for shape 6, faces 0 to 3 use slot 0, 4 to 7 slot 1 and 8 to 15
// slot 2; for shape 10, face 7 uses slot 7 - 5 = 2. Other shapes pass the index through, so the
// caller must check the range before indexing.
int32_t ModelFaceSlot(int32_t nShape, int32_t nFace) {
    switch (nShape) {
    case 3: return nFace;
    case 6: return nFace < 4 ? 0 : nFace < 8 ? 1 : nFace < 16 ? 2 : -1;
    case 10: return nFace < 6 ? nFace : nFace < 10 ? nFace - 5 : -1;
    default: return nFace;
    }
}

CModel::CModel() = default;

CModel::~CModel() {
    if (ExitSystem.load() == 0)
        for (int32_t i = 0; i < kModelSlots; ++i) ReleaseTexture(i);
}

void CModel::ReleaseTexture(int32_t nSlot) {
    if (m_aFaceTex[nSlot] >= 0) ScenePort()->ReleaseTexRef(m_aFaceTex[nSlot]);
    // The -1 makes a second release of the slot do nothing, which keeps the references balanced.
    m_aFaceTex[nSlot] = -1;
}

void CModel::FreeTextures() {
    if (ExitSystem.load() != 0) return;
    for (int32_t i = 0; i < kModelSlots; ++i) {
        // The atom goes too, or the next BuildPolys would load the texture again through
        // OwnTexture.
        m_aFaceTexName[i] = 0;
        ReleaseTexture(i);
    }
}

void CModel::SetFaceTexture(int32_t nSlot, int32_t nCode) {
    if (nSlot < 0 || nSlot >= kModelSlots) return;
    // Only the loaded reference is dropped. The atom stays, so a later code of -1 or -2 can load
    // the same texture again.
    ReleaseTexture(nSlot);
    m_aFaceCode[nSlot] = nCode;
}

void CModel::GetTextureFlags(uint32_t& nPictureFlags, uint32_t& nLogoFlags) const {
    nPictureFlags = nLogoFlags = 0;
    // Bits add up over the slots: codes -3 and -8 in two slots give picture flags 1 | 2 = 3.
    for (int32_t nCode : m_aFaceCode) {
        if (nCode == -3 || nCode == -5) nPictureFlags |= 1;
        if (nCode == -7 || nCode == -8) nPictureFlags |= 2;
        if (nCode == -4 || nCode == -6) nLogoFlags |= 1;
        if (nCode == -9 || nCode == -10) nLogoFlags |= 2;
    }
}

int32_t CModel::OwnTexture(int32_t nSlot) {
    // A failed lookup leaves -1 in the slot, so the next build tries again. A loaded slot answers
    // at once and takes no further reference.
    if (m_aFaceTex[nSlot] < 0 && m_aFaceTexName[nSlot]) {
        const char* pszName = Symbols.TextOrNull(m_aFaceTexName[nSlot]);
        int32_t nTex = pszName ? ScenePort()->GetTex(pszName, false) : -1;
        if (nTex >= 0) {
            ScenePort()->AddTexRef(nTex);
            m_aFaceTex[nSlot] = nTex;
        }
    }
    return m_aFaceTex[nSlot];
}

int CModel::BuildPolys(int32_t nChunk, int32_t e, const void* pOwner, int32_t b) {
    // The raised counts stay in the model, so a later Write stores 3 in place of 0, even if the
    // scene then refuses the chunk.
    for (int32_t& nCount : m_anCounts)
        if (nCount <= 0) nCount = 3;
    if (!ScenePort()->CreateBoxChunk(nChunk, m_nShape, m_nWidth, m_nHeight, m_nDepth, e, pOwner, b))
        return 0;
    int32_t nFaces = ScenePort()->ChunkFaceCount(nChunk);
    for (int32_t i = 0; i < nFaces; ++i) {
        int32_t nSlot = ModelFaceSlot(m_nShape, i);
        if (nSlot < 0 || nSlot >= kModelSlots) continue;
        CModelFaceLook look = ModelFaceLook(m_aFaceCode[nSlot]);
        if (!look.m_bApplies) continue;
        // The own texture comes first, then a private picture, then the stored value: code -3
        // gives -100, code 0 gives the slot's 255 unless it was changed. An own texture that could
        // not be loaded passes -1 on.
        int32_t nValue = look.m_bOwnTexture ? OwnTexture(nSlot)
                         : look.m_nValue    ? look.m_nValue
                                            : m_aFaceValue[nSlot];
        ScenePort()->SetChunkFaceLook(nChunk, i, nValue, look.m_nFlags);
    }
    return 1;
}

// The order of the fields is the format, so a change here needs the same change in Read. Textures
// go out as text, because atoms and texture indices belong to the running program.
int CModel::Write(platform::File& file, const std::string&) {
    return ArchiveCall(file, [&] {
        CArchiveWriter out(file);
        out.I32(m_nShape);
        for (int32_t n : m_anCounts) out.I32(n);
        out.I32(m_nWidth);
        out.I32(m_nHeight);
        out.I32(m_nDepth);
        for (int32_t n : m_aFaceCode) out.I32(n);
        for (int32_t n : m_aFaceValue) out.I32(n);
        for (uint32_t nAtom : m_aFaceTexName) {
            if (!nAtom) {
                out.I32(0);
                continue;
            }
            uint32_t nLength = 0;
            const char* pszText = Symbols.TextAndLength(nAtom, nLength);
            // Read turns a name longer than the limit into no texture, so the text is cut to 80
            // bytes here.
            nLength = std::min<uint32_t>(nLength, kModelMaxTextLength);
            out.I32(int32_t(nLength));
            out.Bytes(pszText, nLength);
        }
        out.Flush();
    });
}

int CModel::Read(platform::File& file, const std::string& strName) {
    // The name is set before the file is touched, so it changes even when the read fails.
    m_atomName = Symbols.Add(strName.c_str(), uint32_t(strName.size()));
    return ArchiveCall(file, [&] {
        CArchiveReader in(file);
        m_nShape = in.I32();
        for (int32_t& n : m_anCounts) n = in.I32();
        m_nWidth = in.I32();
        m_nHeight = in.I32();
        m_nDepth = in.I32();
        for (int32_t& n : m_aFaceCode) n = in.I32();
        for (int32_t& n : m_aFaceValue) n = in.I32();
        for (int32_t i = 0; i < kModelSlots; ++i) {
            int32_t nLength = in.I32();
            // The bytes of any length are consumed so the next slot stays in step; only a
            // negative length or one past the end is a damaged file.
            if (nLength < 0) in.Fail(platform::EFileCause::InvalidFile);
            // Testing for a negative length first matters, as the cast would turn -1 into a huge
            // number and report the wrong cause. Both tests come before the string is sized from
            // the length.
            if (uint64_t(nLength) > in.Remaining()) in.Fail(platform::EFileCause::EndOfFile);
            std::string strText(size_t(nLength), '\0');
            in.Bytes(strText.data(), strText.size());
            // OwnTexture looks a name up only while the slot holds -1, so a texture kept here
            // would hide the new name.
            ReleaseTexture(i);
            m_aFaceTexName[i] = nLength >= 1 && nLength <= kModelMaxTextLength
                                    ? Symbols.Add(strText.data(), uint32_t(strText.size()))
                                    : 0;
        }
    });
}

// A second call destroys the earlier pair, and pointers obtained before it must not be used again.
int CreateDefaultModels() {
    g_pPicture = MakeDefault("PICTURE", -3);
    g_pStandard = MakeDefault("STANDARD", -4);
    return 1;
}

void DeleteDefaultModels() {
    g_pPicture.reset();
    g_pStandard.reset();
}

CModel* PictureModel() { return g_pPicture.get(); }
CModel* StandardModel() { return g_pStandard.get(); }

CModel* ModelForExtension(const std::string& strExtension) {
    std::string strUpper = strExtension;
    // Only ASCII letters are raised, whatever the locale. The dot is part of the comparison:
    // ".jpg" finds the picture model, while "jpg" and an empty string get the standard one.
    for (char& c : strUpper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const char* pszExt : kPictureExtensions)
        if (strUpper == pszExt) return g_pPicture.get();
    return g_pStandard.get();
}
