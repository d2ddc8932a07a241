// Scaling of an actor's part meshes with its private template, and the compact scale record that
// carries the part sizes to peers, state blobs and scripts: each factor byte v stands for v / 32,
// 0 for 8.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/model/ActorPose.h"
#include "actors/model/Template.h"
#include "actors/model/WrapWeights.h"
#include "actors/world/Actor.h"
#include "base/ports/ScenePort.h"
#include "base/sync/SpinLock.h"

namespace {

constexpr uint8_t kAllAlike = 0xFF;
constexpr uint8_t kEveryPart = 0xFE;
constexpr int32_t kUnscaled = 32;
constexpr float kFactorTolerance = 0.001f;
constexpr size_t kLastRecordPart = 0xFD;

using CFactors = std::array<float, 3>;

// The factor byte of one axis; a part the shared template makes flat counts as unscaled.
int32_t ScaleValue(float fPrivate, float fShared) {
    if (fShared == 0.0f) return kUnscaled;
    return int32_t(std::lround(double(fPrivate) * kUnscaled / fShared));
}

float ByteFactor(uint8_t v) { return v ? float(v) / kUnscaled : 8.0f; }

CFactors FactorsOf(const uint8_t* p) {
    return {ByteFactor(p[0]), ByteFactor(p[1]), ByteFactor(p[2])};
}

// num / den per axis; an axis with nothing to divide by keeps its size.
CFactors Ratio(const TemplateVec& num, const TemplateVec& den) {
    CFactors f{};
    for (size_t a = 0; a < 3; ++a) f[a] = den[a] != 0.0f ? num[a] / den[a] : 1.0f;
    return f;
}

bool NearOne(const CFactors& f) {
    return std::all_of(f.begin(), f.end(),
                       [](float x) { return std::fabs(x - 1.0f) < kFactorTolerance; });
}

uint32_t RecordWord(const std::array<uint8_t, 4>& r) {
    return uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
}

// One usable entry of a record: a part (-1 every part) and its factors against the shared size.
struct CScaleEntry {
    int32_t m_nPart = -1;
    CFactors m_f{};
};

// Only whole entries inside the record, for parts the actor has.
std::vector<CScaleEntry> ReadRecord(std::span<const uint8_t> record, size_t nParts) {
    std::vector<CScaleEntry> entries;
    if (record[0] == kAllAlike) {
        if (record.size() >= 4) entries.push_back({-1, FactorsOf(&record[1])});
    } else if (record[0] == kEveryPart) {
        const size_t n = std::min((record.size() - 1) / 3, nParts);
        for (size_t k = 0; k < n; ++k)
            entries.push_back({int32_t(k), FactorsOf(&record[1 + 3 * k])});
    } else {
        for (size_t o = 0; o + 4 <= record.size(); o += 4)
            if (record[o] < nParts) entries.push_back({record[o], FactorsOf(&record[o + 1])});
    }
    return entries;
}

}  // namespace

// ---- part meshes ----

// The mesh and its morph targets scale as the studio's part adjustment scales them.
void CActor::ScalePart(int32_t nPart, float sx, float sy, float sz, bool bUpdate) {
    std::span<ActorGD> parts = PartGraphics();
    if (nPart < 0 || size_t(nPart) >= parts.size()) return;
    // The plug-in scales its object itself: the factors go to it, the vertices stay.
    if (parts[size_t(nPart)].m_hSubPart && ScenePort()->RendererBound()) {
        const float afFactors[3] = {sx, sy, sz};
        SendPartScales(nPart, afFactors);
        return;
    }
    ScaleGDMesh(parts[size_t(nPart)], sx, sy, sz);
    if (bUpdate) Flag();
}

void CActor::ScaleAll(float sx, float sy, float sz, bool bUpdate) {
    for (size_t i = 0; i < PartGraphics().size(); ++i) ScalePart(int32_t(i), sx, sy, sz, false);
    AMCI(this, false);
    if (bUpdate) Flag();
}

void CInstance::ScaleAllMeshes(float fx, float fy, float fz, bool bFlag) {
    AsActor()->ScaleAll(fx, fy, fz, bFlag);
    std::fill(m_pbPartChanged.begin(), m_pbPartChanged.end(), 1);
}

void CInstance::ScalePartMesh(int32_t nPart, float fx, float fy, float fz, bool bFlag) {
    AsActor()->ScalePart(nPart, fx, fy, fz, bFlag);
    if (nPart >= 0 && size_t(nPart) < m_pbPartChanged.size()) m_pbPartChanged[size_t(nPart)] = 1;
}

// ---- back to the shared template ----

namespace {

// Each part's mesh from its private size back to the shared one.
void UnscaleMeshes(CActor& actor) {
    const auto& mine = actor.m_templates.m_pCurrent->Arrays().parts;
    const auto& shared = actor.m_templates.m_pBase->Arrays().parts;
    for (size_t i = 0; i < std::min(mine.size(), shared.size()); ++i) {
        if (NearOne(Ratio(mine[i].size, shared[i].size))) continue;
        const CFactors f = Ratio(shared[i].size, mine[i].size);
        actor.ScalePartMesh(int32_t(i), f[0], f[1], f[2], false);
    }
}

}  // namespace

int CActor::ResetScales() {
    if (!m_templates.m_pBase || !m_templates.m_pCurrent) return 0;
    UnscaleMeshes(*this);
    RestoreSharedTemplate();
    AMCI(this, false);
    PushPartScales();
    return 1;
}

// ---- the scale record ----

size_t CActor::EncodeScales(std::span<uint8_t> buffer) {
    if (!m_templates.m_pBase || !m_templates.m_pCurrent) return 0;
    const auto& mine = m_templates.m_pCurrent->Arrays().parts;
    const auto& shared = m_templates.m_pBase->Arrays().parts;
    const size_t nParts = std::min(mine.size(), shared.size());
    std::vector<std::array<uint8_t, 4>> records;
    std::vector<size_t> anPart;
    for (size_t i = 0; i < nParts; ++i) {
        std::array<int32_t, 3> v{};
        for (size_t a = 0; a < 3; ++a) v[a] = ScaleValue(mine[i].size[a], shared[i].size[a]);
        if (v == std::array<int32_t, 3>{kUnscaled, kUnscaled, kUnscaled}) continue;
        std::array<uint8_t, 4> record{uint8_t(i)};
        for (size_t a = 0; a < 3; ++a)
            record[a + 1] = v[a] <= 0 ? 1 : v[a] > 255 ? 0 : uint8_t(v[a]);
        records.push_back(record);
        anPart.push_back(i);
    }
    std::vector<uint8_t> out;
    size_t nHead = 0, nStep = 4;  // the record's lead byte and the size of one entry
    if (!records.empty() && records.size() == nParts) {
        // Compared as the 32-bit words peers have always compared: alike when each is the
        // previous one plus 1 (the part number counting up).
        bool bAlike = true;
        for (size_t k = 1; k < records.size() && bAlike; ++k)
            bAlike = RecordWord(records[k]) == RecordWord(records[k - 1]) + 1;
        if (bAlike) {
            out = {kAllAlike, records[0][1], records[0][2], records[0][3]};
        } else {
            nHead = 1;
            nStep = 3;
            out.push_back(kEveryPart);
            for (const auto& r : records) out.insert(out.end(), r.begin() + 1, r.end());
        }
    } else {
        for (size_t k = 0; k < records.size(); ++k) {
            // A part number is one byte, and 0xFE and 0xFF lead the other forms: parts from
            // there on have no record of their own.
            if (anPart[k] > kLastRecordPart) break;
            out.insert(out.end(), records[k].begin(), records[k].end());
        }
    }
    // Whole records only.
    size_t nLength = out.size();
    if (nLength > buffer.size())
        nLength =
            buffer.size() < nHead + nStep ? 0 : nHead + (buffer.size() - nHead) / nStep * nStep;
    std::copy_n(out.begin(), nLength, buffer.begin());
    return nLength;
}

int CActor::ApplyScales(std::span<const uint8_t> record) {
    if (!m_templates.m_pCurrent) return 0;
    if (record.empty()) {
        if (!m_templates.m_pBase) return 0;
        UnscaleMeshes(*this);
        RestoreSharedTemplate();
        return 1;
    }
    const std::vector<CScaleEntry> entries =
        ReadRecord(record, m_templates.m_pCurrent->PartCount());
    if (entries.empty()) return 0;
    const CScaleEntry& first = entries.front();
    if (first.m_nPart < 0 && !m_templates.m_pBase) {
        if (!CInstance::ScaleAll(first.m_f[0], first.m_f[1], first.m_f[2])) return 0;
        ScaleAllMeshes(first.m_f[0], first.m_f[1], first.m_f[2], false);
        return 1;
    }
    if (!m_templates.m_pBase) {
        CWriteGuard guard(m_lock);
        auto pCopy = std::make_shared<CTemplate>();
        pCopy->CopyFrom(*m_templates.m_pCurrent);
        m_templates.m_pBase = std::move(m_templates.m_pCurrent);
        m_templates.m_pCurrent = std::move(pCopy);
    }
    // Each part from its current size to the record's factor of the shared size.
    bool bChanged = false;
    auto apply = [&](int32_t nPart, const CFactors& f) {
        const auto& mine = m_templates.m_pCurrent->Arrays().parts;
        const auto& shared = m_templates.m_pBase->Arrays().parts;
        if (size_t(nPart) >= std::min(mine.size(), shared.size())) return;
        const TemplateVec target{shared[size_t(nPart)].size[0] * f[0],
                                 shared[size_t(nPart)].size[1] * f[1],
                                 shared[size_t(nPart)].size[2] * f[2]};
        const CFactors g = Ratio(target, mine[size_t(nPart)].size);
        if (!CInstance::ScalePart(nPart, g[0], g[1], g[2])) return;
        ScalePartMesh(nPart, g[0], g[1], g[2], false);
        bChanged = true;
    };
    if (first.m_nPart < 0) {
        for (uint32_t i = 0; i < m_templates.m_pCurrent->PartCount(); ++i)
            apply(int32_t(i), first.m_f);
    } else {
        for (const CScaleEntry& entry : entries) apply(entry.m_nPart, entry.m_f);
    }
    if (!bChanged) return 0;
    Remeasure();
    Flag();
    return 1;
}
