#pragma once

// Part meshes for the placement, part update and scale tests, the scale record's fuzz target and
// the part update's benchmark: a skeleton whose parts differ in size, and in-memory meshes given
// to an actor's part graphics (on scene chunks when a scene is asked for).
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/testing/PoseFixture.h"
#include "scene/Scene.h"

namespace actorworldtest {

// PoseTemplate's skeleton with part i of DIM (10 + i, 20 + 2i, 30 + 3i); the first nMorphParts
// parts have nMuscles muscles each (all 0), one per morph target of their meshes.
inline std::shared_ptr<CTemplate> SizedTemplate(size_t nParts, uint16_t nMuscles = 0,
                                                size_t nMorphParts = 1) {
    std::shared_ptr<CTemplate> pTemplate = PoseTemplate(nParts, "Sized");
    std::vector<TemplatePart> parts = pTemplate->Arrays().parts;
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i].size = {10.0f + float(i), 20.0f + 2.0f * float(i), 30.0f + 3.0f * float(i)};
    std::vector<TemplateMuscle> muscles;
    for (size_t i = 0; nMuscles > 0 && i < std::min(nMorphParts, parts.size()); ++i) {
        parts[i].nFirstMuscle = int32_t(muscles.size());
        parts[i].nMuscleCount = nMuscles;
        for (uint16_t k = 0; k < nMuscles; ++k)
            muscles.push_back(
                {uint16_t(Symbols.Add(("M" + std::to_string(i) + "_" + std::to_string(k)).c_str())),
                 0.0f});
    }
    pTemplate->SetArrays(parts, muscles);
    return pTemplate;
}

// One part's mesh: vertices, faces as four corner indices (c = d for a triangle), morph deltas
// (one block of vertex count per target).
struct CPartMesh {
    std::vector<CVector> verts;
    std::vector<std::array<int32_t, 4>> polys;
    std::vector<CVector> morphs;
};

// Gives the actor a cleared graphics record per template part; nothing is built.
inline void GivePartRecords(CActor& actor) {
    actor.m_nGD = actor.Template() ? int32_t(actor.Template()->PartCount()) : 0;
    actor.m_pGD = NewActorGDArray(actor.m_nGD);
}

// The mesh into part nPart's record; with a scene, on a new chunk of the actor whose corners all
// hold fSentinel.
inline ActorGD& GivePartMesh(CActor& actor, int32_t nPart, const CPartMesh& mesh,
                             CScene* pScene = nullptr, float fSentinel = 999.0f) {
    ActorGD& gd = actor.PartGraphics()[size_t(nPart)];
    gd.m_strMesh = "part" + std::to_string(nPart);
    gd.m_nVerts = int32_t(mesh.verts.size());
    gd.m_pVerts = std::make_unique<CVector[]>(mesh.verts.size());
    std::copy(mesh.verts.begin(), mesh.verts.end(), gd.m_pVerts.get());
    gd.m_nPolys = int32_t(mesh.polys.size());
    for (size_t k = 0; k < 4; ++k) {
        gd.m_pPolyIdx[k] = std::make_unique<int32_t[]>(mesh.polys.size());
        for (size_t p = 0; p < mesh.polys.size(); ++p) gd.m_pPolyIdx[k][p] = mesh.polys[p][k];
    }
    gd.m_nMorphs = mesh.verts.empty() ? 0 : int32_t(mesh.morphs.size() / mesh.verts.size());
    if (gd.m_nMorphs > 0) {
        gd.m_pMorphVerts = std::make_unique<CVector[]>(mesh.morphs.size());
        std::copy(mesh.morphs.begin(), mesh.morphs.end(), gd.m_pMorphVerts.get());
    }
    gd.m_mRest.SetIdentity();
    if (pScene) {
        gd.m_nChunk = pScene->CreateFPolyChunk(int32_t(mesh.polys.size()), kGDChunkKind, &actor,
                                               int16_t(nPart));
        FPolyChunk* pChunk = pScene->Chunk(gd.m_nChunk);
        for (int32_t f = 0; pChunk && f < pChunk->FaceCount(); ++f) {
            ScenePolygon& face = pChunk->Face(f);
            face.nVertices = 4;
            for (auto& corner : face.afPoints) corner[0] = corner[1] = corner[2] = fSentinel;
        }
    }
    return gd;
}

// Bones of a skinned part: the parts' name atoms and the weights bone-major.
inline void GiveBones(ActorGD& gd, const std::vector<uint32_t>& atoms,
                      const std::vector<float>& weights) {
    gd.m_nSkinMode = 1;
    gd.m_nBones = int32_t(atoms.size());
    gd.m_pBoneAtoms = std::make_unique<uint32_t[]>(atoms.size());
    std::copy(atoms.begin(), atoms.end(), gd.m_pBoneAtoms.get());
    gd.m_pBoneWeights = std::make_unique<float[]>(weights.size());
    std::copy(weights.begin(), weights.end(), gd.m_pBoneWeights.get());
}

// A unit quad in the xy plane at z: corners (0,0) (1,0) (1,1) (0,1).
inline CPartMesh QuadMesh(float z = 0.0f) {
    return {{{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}, {{0, 1, 2, 3}}, {}};
}

}  // namespace actorworldtest
