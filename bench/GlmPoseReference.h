#pragma once

// The skeleton pose update written plainly with glm, the reference of the pose and walk
// benchmarks: exact quaternion slerps, mat3 products and corner transforms over the fixture
// template's joints.
#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "actors/world/testing/PoseFixture.h"

namespace benchref {

struct CRefJoint {
    glm::mat3 start, r, w;
    glm::quat target;
    glm::vec3 from, t;
    int32_t nState = 0, nSibling = -1, nChild = -1;
    std::array<glm::vec3, 8> local, corners;
};

inline glm::mat3 ToGlm(const CMatrix& m) {
    // Ours is row-major with p' = R p; glm's columns.
    glm::mat3 g;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) g[col][row] = m.m[row * 3 + col];
    return g;
}

struct CRefActor {
    std::vector<CRefJoint> joints;
    int32_t nRoot = 0;

    // Joints in state 9 turn by fLerp towards their target; a changed joint moves its subtree.
    void Update(int32_t nJoint, const glm::mat3& pr, const glm::vec3& pt, bool bParent,
                float fLerp) {
        for (int32_t a = nJoint; a >= 0; a = joints[size_t(a)].nSibling) {
            CRefJoint& j = joints[size_t(a)];
            bool bChanged = bParent;
            if (j.nState == 9) {
                j.r = glm::mat3_cast(glm::slerp(glm::quat_cast(j.r), j.target, fLerp));
                bChanged = true;
            }
            if (bChanged) {
                j.w = pr * j.r;
                j.t = pt + pr * j.from;
                for (size_t k = 0; k < 8; ++k) j.corners[k] = j.w * j.local[k] + j.t;
            }
            if (j.nChild >= 0) Update(j.nChild, j.w, j.t, bChanged, fLerp);
        }
    }
};

// nActors copies of the fixture template's nJoints joints, each starting at start(j) and
// turning towards target(j); the symbol table must be set up.
template <class Start, class Target>
std::vector<CRefActor> MakeRefActors(size_t nActors, size_t nJoints, Start start,
                                     Target target) {
    std::shared_ptr<CTemplate> pTemplate = actorworldtest::PoseTemplate(nJoints);
    const auto& parts = pTemplate->Arrays().parts;
    const auto& links = pTemplate->m_links;
    CActor shape;
    shape.SetTemplate(1, pTemplate);
    std::vector<CRefActor> v(nActors);
    for (CRefActor& a : v) {
        a.nRoot = links[0].nFirstChild;
        a.joints.resize(nJoints);
        for (size_t j = 0; j < nJoints; ++j) {
            CRefJoint& r = a.joints[j];
            CMatrix m;
            shape.JointRotation(int32_t(j), start(j), m);
            r.start = ToGlm(m);
            shape.JointRotation(int32_t(j), target(j), m);
            r.target = glm::quat_cast(ToGlm(m));
            r.from = {parts[j].from[0], parts[j].from[1], parts[j].from[2]};
            r.nSibling = links[j + 1].nNextSibling;
            r.nChild = links[j + 1].nFirstChild;
            const auto& d = parts[j].size;
            const auto& o = parts[j].centre;
            for (size_t k = 0; k < 8; ++k) {
                const auto& use = CBox::kCorners[k];
                r.local[k] = {use[0] ? d[0] - o[0] : -o[0], use[1] ? d[1] - o[1] : -o[1],
                              use[2] ? d[2] - o[2] : -o[2]};
            }
        }
    }
    return v;
}

}  // namespace benchref
