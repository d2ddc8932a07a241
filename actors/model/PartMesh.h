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

// AsmBuildPartGraphics: the graphics of the template's part of the assembly part's name, with
// the build time: its surface found by AsmLoadPartSurface (a box of the part's size when
// missing, "MissMesh"), its paint composed with the source assembly, the part's first
// recolourable decoration and saved colours. Clears the part's rebuild mark. False when the
// template has no such part or no chunk could be made.
bool AsmBuildPartGraphics(AsmPart& part, CActor* pActor, const CTemplate& tpl, int32_t nBuildTime,
                          const CAssembly* pSource, CStore* pStore);
