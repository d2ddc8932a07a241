#ifndef TESS_RENDERER_PLUGIN_H
#define TESS_RENDERER_PLUGIN_H

/* The binary interface of a renderer plug-in: a shared object in the plug-in folder that exports
 * the 58 functions below by these names, with C linkage. Everything is 64-bit: objects and
 * handles the program hands over or gets back are 64-bit values (0 = none or failure). Vectors
 * are three floats, view matrices twelve (three rotation rows, then the translation). Polygons
 * reach AddPolyBuffer as arrays of 92-byte records laid out as the scene's ScenePolygon.
 * docs/renderer-plugin.md describes every call. Plain C, so that a plug-in needs only this. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t TessHandle;

typedef struct TessRect {
    int32_t left, top, right, bottom;
} TessRect;

/* The program's callbacks, in the block's order. Vectors as three floats. */
/* A texture slot's plug-in texture: 0 for a slot that holds none. *pOut is set to 0. With
 * flag bit 0 the plug-in's ProcessTexture is asked first (not for keyed textures); the answer
 * is the slot's texture after it. */
typedef TessHandle (*TessGetTexBitsFn)(int32_t nSlot, int32_t* pOut, int32_t nFlags);
typedef int32_t (*TessDibSaveFn)(const void* pDib, const char* pszPath);
typedef uint32_t (*TessPaletteColorFn)(int32_t nIndex);
typedef int32_t (*TessLogTextFn)(const char* pszText);
typedef int32_t (*TessIntersectRayPolygonFn)(const float* pStart, const float* pDirection,
                                             int32_t nVertices, const float* pVertices,
                                             float* pOut);
typedef int32_t (*TessSurfaceVertexCountFn)(const void* pSurface);
typedef int32_t (*TessSurfaceVertexFn)(const void* pSurface, int32_t i, float* pOut);
typedef int32_t (*TessSurfaceFlagsFn)(const void* pSurface);
typedef void (*TessEmptyFn)(void);
typedef int32_t (*TessMeshDataFn)(void* pMesh, int32_t nQuery, int32_t nValue, int32_t* p,
                                  void* pOut);
typedef int32_t (*TessActorGroundFn)(void* pActor, float* pOut);

/* The Init block, in its order. */
typedef struct TessPluginInit {
    TessHandle hViewWindow;
    int32_t nMaxNumDynTex;       /* "MaxNumDynTex", default 5000 */
    int32_t nMaxNumDynSfx;       /* "MaxNumDynSfx", default 2500 */
    int32_t bNoCompressedTextures;
    int32_t bNoFilter;
    TessGetTexBitsFn pfnGetTexBits;
    TessDibSaveFn pfnDibSave;
    const TessRect* pClientRect; /* kept current while the view lives */
    TessPaletteColorFn pfnPaletteColorRGB;
    TessLogTextFn pfnDebugLogText;
    TessIntersectRayPolygonFn pfnIntersectRayPolygon;
    TessSurfaceVertexCountFn pfnSurfaceVertexCount;
    TessSurfaceVertexFn pfnSurfaceVertex;
    TessSurfaceFlagsFn pfnSurfaceFlags;
    TessEmptyFn pfnEmpty;
    TessMeshDataFn pfnMeshData;
    TessActorGroundFn pfnAGI;
} TessPluginInit;

/* The HitTest block: twenty words in their order, the object words (12, 14, 15) 64 bits wide. */
typedef struct TessHitTestBlock {
    float afRayStart[3];   /* 0..2 */
    float afRayEnd[3];     /* 3..5 */
    int32_t nX, nY;        /* 6, 7: window point */
    int32_t n8, n9, n10;   /* 0, 1, 0 */
    int32_t nKind;         /* 11: out */
    TessHandle hObject;    /* 12: out */
    int32_t nPart;         /* 13: out, part or face number */
    TessHandle hActor;     /* 14: the actor asked about, else 0 */
    TessHandle hExcluded;  /* 15 */
    int32_t n16;           /* 16: not set */
    float afHit[3];        /* 17..19: out */
} TessHitTestBlock;

/* Furniture the plug-in draws as its own: the program's group (its handle), texture slot,
 * surface file, shader, scale, rotation, zero point and flags. */
typedef struct TessFurnRecord {
    TessHandle hGroup;
    int32_t nTexture;
    const char* pszSurface;
    uint32_t nShader;
    float afScale[3];
    float afRotation[3];
    float afZero[3];
    uint32_t nFlags;
} TessFurnRecord;

/* SetFurnData: what it hands over (0 position, 1 angle) or asks for (2 bounds, 3 the height
 * at the position's x and z, answered in its y). */
typedef struct TessFurnData {
    int32_t nWhat;
    float afPosition[3];
    double dAngle;
    float afMin[3];
    float afMax[3];
} TessFurnData;

/* SetGroupData: the drag offset when bDrag, else the lower y of the bounds. */
typedef struct TessGroupData {
    int32_t bDrag;
    float afOffset[3];
    float fMinY;
} TessGroupData;

/* A sprite frame: 8-bit indices of the program palette or 16-bit 5-6-5 pixels, bottom-up rows
 * padded to 4 bytes; the hot spot is the point placed at the sprite's position. */
typedef struct TessSpriteFrame {
    int32_t nWidth, nHeight;
    int32_t nHotX, nHotY;
    int32_t nBits;
    const void* pPixels;
    uint32_t nBytes;
} TessSpriteFrame;

/* The exports, by role. */
typedef int32_t (*TessInitFn)(const TessPluginInit* pBlock);
typedef void (*TessExitFn)(void);
typedef void (*TessSetSizeFn)(int32_t nWidth, int32_t nHeight);
/* nValue: an object's handle where the code concerns one (4: a thing dropped), else 0. */
typedef void (*TessSignalFn)(int32_t nCode, TessHandle nValue);

typedef void (*TessRenderFn)(int32_t nFlags);
typedef int32_t (*TessRenderToDibFn)(void* pHeader, void* pBits, int32_t nFlags);
typedef int32_t (*TessRenderActorToDibFn)(int32_t nMode, void* pHeader, void* pBits,
                                          TessHandle hActor, int32_t nPart);

typedef void (*TessSetViewFn)(const float* pEye, const float* pLook, const float* pUp);
typedef void (*TessGetViewFn)(float* pEye, float* pLook, float* pUp);
typedef void (*TessSetViewTransformFn)(const float* pMatrix, const float* pEye,
                                       const float* pLook, const float* pUp);
typedef void (*TessGetViewTransformFn)(float* pMatrix, float* pEye, float* pLook, float* pUp);
typedef void (*TessCalcViewTransformFn)(const float* pLook, const float* pEye, const float* pUp,
                                        float* pMatrixOut);
/* FLT_MAX keeps a value. */
typedef void (*TessSetProjectionFn)(float fNear, float fFar, float fFov, float fAspect);
typedef void (*TessGetProjectionFn)(float* pNear, float* pFar, float* pFov, float* pAspect);
typedef void (*TessSetCullingFn)(int32_t nMode);

typedef void (*TessTransformFn)(float x, float y, float z, float w, float* pX, float* pY,
                                float* pZ, float* pW);
typedef void (*TessProjectFn)(float x, float y, float z, float w, float* pX, float* pY,
                              float* pZ, float* pW);
typedef int32_t (*TessTransProjectFn)(const float* pPoint, float* pScreen);
typedef float (*TessBBoxClippedSizeFn)(const float* pMin, const float* pMax);
typedef int32_t (*TessIsBBoxVisibleFn)(const float* pBox);
typedef int32_t (*TessGetViewRayFn)(int32_t x, int32_t y, float* pStart, float* pEnd,
                                    int32_t nA, int32_t nB);
typedef int32_t (*TessHitTestFn)(TessHitTestBlock* pBlock);

/* A picture file: mode 2 with nKey the transparent colour, mode 0 without (nKey passed on).
 * The texture's size goes to *pWidth and *pHeight. */
typedef TessHandle (*TessLoadTextureFn)(const char* pszPath, int32_t nMode, int32_t* pWidth,
                                        int32_t* pHeight, uint32_t nKey);
/* A DIB block (header, colours, rows); the program passes mode 0 and the value 8. */
typedef TessHandle (*TessLoadTextureMemFn)(const void* pDib, int32_t nMode, int32_t nValue,
                                           int32_t* pWidth, int32_t* pHeight);
typedef void (*TessUnloadTextureFn)(TessHandle hTexture);
/* hNew is used from now on wherever hOld was. */
typedef int32_t (*TessPatchTextureFn)(TessHandle hOld, TessHandle hNew);
/* The flags PluginGetTexBits was asked with, and 4; a non-zero answer is a new texture that
 * takes the old one's place. */
typedef TessHandle (*TessProcessTextureFn)(TessHandle hTexture, int32_t* pFlags, int32_t nValue);

typedef TessHandle (*TessAddPolyBufferFn)(int32_t nBuffer, const void* pPolygons,
                                          int32_t nCount);
typedef void (*TessDelPolyBufferFn)(int32_t nBuffer);
typedef void (*TessDelSideFn)(int32_t nSide);
typedef void (*TessSetChunkDataFn)(TessHandle hChunk, const void* pData);
/* A group of the chunk with its flags and one normal (three floats) per face. A thing's group
 * has flags 0, no normals and the one texture every face of it shows in hTexture; a furniture
 * group passes 0 there. */
typedef TessHandle (*TessCreateGroupFn)(int32_t nChunk, uint32_t nFlags, const float* pNormals,
                                        int32_t nNormals, TessHandle hTexture);
typedef void (*TessSetGroupDataFn)(TessHandle hGroup, const TessGroupData* pData);
/* The second word tells whose group it was: 0 furniture, 1 a thing. */
typedef void (*TessDelGroupFn)(TessHandle hGroup, int32_t nKind);
typedef TessHandle (*TessCreateFurnFn)(const TessFurnRecord* pRecord);
typedef void (*TessSetFurnDataFn)(TessHandle hFurn, TessFurnData* pData);
typedef void (*TessDelFurnFn)(TessHandle hFurn);
/* The block of CreateSubPart and SetSubPartData: 32-bit words counted from the start, the two
 * object words (14 the actor, 107 the mesh) widened to 64 bits, so that word n >= 15 lies at
 * byte 4 n + 4 and word n >= 108 at byte 4 n + 8. Marks are 1 or -1 (not given); vectors whose
 * first float is FLT_MAX are not given. The part update fills the matrix, the weights and the
 * bones; other words are unused. */
typedef struct TessSurfaceDesc {
    int32_t nTexture;     /* 0: texture slot 0 of the part */
    int32_t nDraw;        /* 1: the draw value */
    int32_t bPlainColour; /* 2: one colour, no texture */
    int32_t nWord3;
    int32_t bTransparent; /* 4 */
    int32_t bCastsShadow; /* 5 */
    int32_t anWords6[2];
    int32_t bTwoSided; /* 8 */
    int32_t nWord9;
    int32_t bFeature;      /* 10: nFeatureValue holds the program's value for it */
    int32_t bCreatorFlag;  /* 11 */
    int32_t nOne;          /* 12 */
    uint32_t crColor;      /* 13: palette-relative colour */
    TessHandle hActor;     /* 14 */
    int32_t nOne15;        /* 15 */
    int32_t nValue;        /* 16: the creator's value */
    float afPoint[3];      /* 17..19: the creator's point */
    float afFirst[3];      /* 20..22: the template's first per-part vector */
    float afSecond[3];     /* 23..25: its second */
    float afScale[3];      /* 26..28: scale factors */
    float afMatrix[12];    /* 29..40: the part's matrix; not given while its translation
                              (word 38) is FLT_MAX */
    char szName[64];       /* 41..56: the object's name */
    float afWords57[50];   /* 57..106 */
    TessHandle hMesh;      /* 107 */
    int32_t nMorphs;       /* 108 */
    float afWeights[32];   /* 109..140: morph weights by slot; none while word 109 is FLT_MAX */
    float afWords141[9];   /* 141..149 */
    float afBones[31][12]; /* 150..521: bone d's matrix; a bone whose first float is FLT_MAX
                              (or that is all zero) is not given */
    float afWords522[3];   /* 522..524 */
    int32_t nFeatureValue; /* 525 */
} TessSurfaceDesc;

/* The part update's slots: morph weights and bone matrices. */
enum { TESS_SURFACE_WEIGHTS = 32, TESS_SURFACE_BONES = 31 };

typedef TessHandle (*TessCreateSubPartFn)(const TessSurfaceDesc* pDesc);
/* Handle 0 with a null block forgets the parts of the last frame. */
typedef void (*TessSetSubPartDataFn)(TessHandle hSubPart, const TessSurfaceDesc* pDesc);
typedef TessHandle (*TessDuplicateSubPartFn)(TessHandle hSubPart);
typedef void (*TessDelSubPartFn)(TessHandle hSubPart);
typedef TessHandle (*TessAddSpriteFn)(const TessSpriteFrame* pFrame);
typedef void (*TessSetSpriteDataFn)(TessHandle hSprite, int32_t x, int32_t y, int32_t bShown);
typedef void (*TessDelSpriteFn)(TessHandle hSprite);
typedef TessHandle (*TessAddTextFn)(int32_t nFont, const char* pszText, uint32_t nTextColor,
                                    uint32_t nBoxColor, int32_t nFlags);
/* Places a text object over a point of the world (three floats), which the plug-in projects;
 * the program passes 0 and 1 (shown). Non-zero when it was placed. */
typedef int32_t (*TessSetTextDataFn)(TessHandle hText, const float* pPoint, int32_t nValue,
                                     int32_t bShown);
typedef void (*TessDelTextFn)(TessHandle hText);
typedef void (*TessSetFontFn)(int32_t nFont, const char* pszFace);
typedef void (*TessSetMessageFn)(int32_t nKind, const char* pszText, int32_t nValue);
/* The light's direction (three floats), its two colours (-1: the plug-in's own) and flags. */
typedef void (*TessGetLightingFn)(float* pDirection, int32_t* pAmbient, int32_t* pDiffuse,
                                  int32_t* pFlags);
typedef void (*TessSetLightingFn)(const float* pDirection, int32_t nAmbient, int32_t nDiffuse,
                                  int32_t nFlags);

/* Bound so that the set is whole; the program never calls them. */
typedef void (*TessUnusedFn)(void);

#ifdef __cplusplus
}
#endif

#endif
