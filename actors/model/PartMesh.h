#pragma once

// An actor's parts built as polygon chunks of the software scene: from the part looks of an
// outfit, from the sub-part records of an actor file or package, or as placeholder boxes while
// a sub-part's files are on their way. A missing mesh becomes a box of the part's size
// ("MissMesh"), a texture nobody has becomes one showing its name, and a wrapping sub-part whose
// mesh lacks a wrapped part's bone gets zero weights ("WrapFail"): none of these stops the
// actor from being built. Main thread only.
#include <cstdint>

class CActor;
class CAssembly;
class CStore;
struct AsmPart;
class CTemplate;
class CTriMesh;
class SubPartMesh;
struct ActorGD;
struct PartLook;

// Within this on every axis two corners are one.
inline constexpr float kPartMeshTolerance = 0.001f;
inline constexpr int32_t kPartFaceBrightness = 31;
inline constexpr int32_t kPartFaceOpacity = 100;
// The placeholder of a sub-part whose files have not arrived.
inline constexpr const char* kPlaceholderMesh = "*BOX";
inline constexpr const char* kPlaceholderTexture = "__dl_subpart.jpg";
// The renderer plug-in's reference cube: every mesh it gets is fitted into it, and the part's
// size times the inverse tells it the part's scale.
inline constexpr float kPluginRefSize = 100.0f;
inline constexpr float kPluginRefHalf = 50.0f;
inline constexpr float kPluginRefInverse = 0.01f;

// Part nPart of the template from its look, the surface read from the container when one is
// given, else from the agency. Marks the look used (and its mesh missing when it is). 1; 0 when
// no chunk could be made for the mesh.
int BuildPartMeshChunked(CActor* pActor, const CTemplate& tpl, int32_t nPart, ActorGD& gd,
                         PartLook& look, CStore* pContainer);
// The look's culling, textures (or colour) and faces on the part's chunk. 1.
int ApplyPartLookChunked(const PartLook& look, const CTriMesh& mesh, ActorGD& gd,
                         CStore* pContainer);

// Part nPart from a sub-part record: its surface by identity from the resource cache
// (bFromCache) or by name from the container. 0 without either source; 1 with nothing built
// for a record without a surface. nWrapOut becomes 1 for a sub-part that wraps other parts.
int BuildSubPartMeshChunked(bool bFromCache, CActor* pActor, const CTemplate& tpl, int32_t nPart,
                            ActorGD& gd, SubPartMesh& rec, CStore* pContainer, int& nWrapOut);
// A textured box in place of part nPart of the actor, then the actor's parts updated and the
// scene drawn in full. 0 for an index outside the actor's parts.
int BuildSubPartPlaceholderChunked(CActor* pActor, int32_t nPart);

// With the renderer plug-in bound the same parts become plug-in objects: the mesh fitted into
// the reference cube (scale flags unused), its vertex count and each muscle's target and weight
// slot kept, named by the digest of its vertices, with the part's size times 0.01, its size and
// origin. The looks' textures come through the plug-in's loads. A part the plug-in makes no
// object for (or whose digest fails) answers 0 and keeps the graphics it had, no reference
// taken; callers fall back to the placeholder.
int BuildPartMeshPlain(CActor* pActor, const CTemplate& tpl, int32_t nPart, ActorGD& gd,
                       PartLook& look, CStore* pContainer);
int ApplyPartLookPlain(const PartLook& look, const CTriMesh& mesh, ActorGD& gd, CStore* pContainer,
                       CActor* pActor, int32_t nPart, bool bMeshMissing, const float* pScaled,
                       const float* pSize, const float* pOrigin);
// No wrap weights of its own: the plug-in gets the mesh.
int BuildSubPartMeshPlain(bool bFromCache, CActor* pActor, const CTemplate& tpl, int32_t nPart,
                          ActorGD& gd, SubPartMesh& rec, CStore* pContainer, int& nWrapOut);
// "*BOX" in the reference cube with "__dl_subpart.jpg", then the actor's parts updated and the
// scene drawn in full. 0 for an index outside the actor's parts or without an object.
int BuildSubPartPlaceholderPlain(CActor* pActor, int32_t nPart);

// AsmBuildPartGraphics: the graphics of the template's part of the assembly part's name, with
// the build time: its surface found by AsmLoadPartSurface (a box of the part's size when
// missing, "MissMesh"), its paint composed with the source assembly, the part's first
// recolourable decoration and saved colours. Clears the part's rebuild mark. False when the
// template has no such part or no chunk could be made.
bool AsmBuildPartGraphics(AsmPart& part, CActor* pActor, const CTemplate& tpl, int32_t nBuildTime,
                          const CAssembly* pSource, CStore* pStore);
// The same for the renderer plug-in: the mesh fitted into the reference cube (normalised while
// a renderer is bound), no chunk, no morph deltas, and the part handed over with its size,
// origin and scale (size times 0.01) and the composed texture. False too when the plug-in makes
// no object for it.
bool AsmBuildPartGraphicsPlugin(AsmPart& part, CActor* pActor, const CTemplate& tpl,
                                int32_t nBuildTime, const CAssembly* pSource, CStore* pStore);
