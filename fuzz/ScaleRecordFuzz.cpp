// Scale records arrive from peers (template messages, state blobs) and from scripts. Whatever the
// bytes hold, applying them keeps every part between 1/32 and 8 times its shared size with its
// mesh in step, and what the actor then encodes carries the same sizes to another actor.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "actors/world/testing/PartsFixture.h"
#include "fuzz/CompilerFuzzStart.h"

namespace {

constexpr size_t kParts = 12;

void Check(bool bHolds) {
    if (!bHolds) abort();
}

std::unique_ptr<CActor> FixtureActor() {
    auto pActor = std::make_unique<CActor>();
    pActor->SetTemplate(Symbols.Add("Sized"), actorworldtest::SizedTemplate(kParts));
    pActor->UpdatePartCorners();
    actorworldtest::GivePartRecords(*pActor);
    for (size_t i = 0; i < kParts; ++i) {
        actorworldtest::CPartMesh mesh = actorworldtest::QuadMesh(1.0f);
        mesh.morphs.assign(4, CVector{1, 1, 1});
        actorworldtest::GivePartMesh(*pActor, int32_t(i), mesh);
    }
    pActor->m_bBuilding = 0;
    return pActor;
}

std::vector<uint8_t> Encode(CActor& actor) {
    std::vector<uint8_t> out(4 * kParts + 1);
    const size_t n = actor.EncodeScales(out);
    Check(n <= out.size());
    out.resize(n);
    return out;
}

bool Near(float a, float b) { return std::fabs(a - b) <= 2e-3f * std::fabs(b) + 1e-6f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartCompilerOnce();
    const std::span<const uint8_t> record(data, size);
    std::unique_ptr<CActor> pActor = FixtureActor();
    CActor& a = *pActor;
    const std::shared_ptr<const CTemplate> pShared = a.m_templates.m_pCurrent;
    a.ApplyScales(record);
    a.ApplyScales(record.subspan(size / 2));
    Check(a.Template()->PartCount() == kParts);
    for (size_t i = 0; i < kParts; ++i) {
        const TemplateVec& mine = a.Template()->Arrays().parts[i].size;
        const TemplateVec& shared = pShared->Arrays().parts[i].size;
        const ActorGD& gd = a.PartGraphics()[i];
        Check(gd.m_nVerts == 4);
        for (size_t k = 0; k < 3; ++k) {
            const float f = mine[k] / shared[k];
            Check(f >= 1.0f / 32 - 1e-4f && f <= 8.0f + 1e-3f);
            // The mesh was made at the shared size: it stays at the template's.
            const float afVert[3] = {gd.m_pVerts[2].x, gd.m_pVerts[2].y, gd.m_pVerts[2].z};
            Check(Near(afVert[k], f));
        }
    }

    // What it says now, another actor takes and says the same.
    const std::vector<uint8_t> encoded = Encode(a);
    const size_t n = encoded.size();
    Check(n == 0 || (encoded[0] == 0xFF && n == 4) || (encoded[0] == 0xFE && n == 1 + 3 * kParts) ||
          n % 4 == 0);
    std::unique_ptr<CActor> pOther = FixtureActor();
    pOther->ApplyScales(encoded);
    Check(Encode(*pOther) == encoded);

    a.ResetScales();
    Check(a.m_templates.m_pCurrent == pShared && Encode(a).empty());
    return 0;
}
