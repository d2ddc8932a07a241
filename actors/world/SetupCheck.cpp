// The set-up report for the authors of templates and souls: undeclared walking data, a stand
// posture whose head does not face forward, a reference point at the feet, a skeleton unlike
// the reference template "Mark", and Lower and Higher factors that the postures do not reach.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <string>

#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr char kSource[] = "Instance";
// What a head lying on its side counts as: far beyond any tolerance, so both reports show.
constexpr float kNotUpright = 174.51547f;
constexpr float kOneDegree = float(std::numbers::pi / 180.0);

// The program's silent flag for the time of the check, restored after.
class CSilence {
public:
    // The flag is only ever raised here, not lowered, so a program that was already silent stays
    // silent when the check is allowed to speak.
    explicit CSilence(bool bSilent) : m_nWas(ZombieMode.load()) {
        if (bSilent) ZombieMode.store(1);
    }
    // Runs on each way out of the check, the early returns included.
    ~CSilence() { ZombieMode.store(m_nWas); }
    CSilence(const CSilence&) = delete;
    CSilence& operator=(const CSilence&) = delete;

private:
    uint32_t m_nWas;
};

// A text longer than 1023 characters is cut by vsnprintf and still ends in a zero. The attribute
// lets the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) std::string StrPrintF(const char* pszFormat, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(buffer, sizeof buffer, pszFormat, args);
    va_end(args);
    return buffer;
}

void Box(const std::string& strText, int nLine) { AppMessageBox(strText.c_str(), kSource, nLine); }

// Reduces an angle by whole turns into -π to π, both ends included: 3.5 becomes about -2.78. It
// steps one turn at a time and so expects a finite angle of few turns.
float WrapPi(float a) {
    const float kPi = float(std::numbers::pi);
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

CVector ToVector(const TemplateVec& v) { return {v[0], v[1], v[2]}; }

// The result goes straight into %s arguments, so an atom without text yields an empty string
// instead of null.
const char* AtomText(uint32_t nAtom) {
    const char* psz = GetAtomText(nAtom);
    return psz ? psz : "";
}

}  // namespace

// Gives the head's deviation from the body's heading and from level, in radians. Part 0 is taken
// as the head. Both results start at kNotUpright, so an instance without parts or with a head
// tilted beyond about 37 degrees (cosine under 0.8) returns values that every caller reports.
void CInstance::MeasureHead(float& fTwist, float& fFlex) {
    fTwist = fFlex = kNotUpright;
    if (m_pPartMatrix.empty()) return;
    UpdatePartCorners();
    m_bBoxStale = 1;
    const CMatrix& head = m_pPartMatrix[0];
    if (std::fabs(head.m[4]) < 0.8f) return;
    // Example for a head upside down: the body at 0 and a head angle of π give -π here, the line
    // below turns that into π + π, and WrapPi brings it to 0, no twist.
    float fDiff = m_fRotY - MatrixYAngle(head);
    // Upside down the heading is the other way round.
    if (head.m[4] < 0.0f) fDiff = float(std::numbers::pi) - fDiff;
    fTwist = WrapPi(fDiff);
    fFlex = WrapPi(MatrixXAngle(head));
}

// Expects the actor in its stand posture with its size measured, since the head, the reference
// point and the height H are read as found. The posture checks come last because they overwrite
// the joints, which are reset at the end. Without a template or parts nothing is reported.
void CInstance::CheckSetup() {
    CSilence silence(!DeveloperMode());
    const CTemplate* pTemplate = Template();
    if (!pTemplate || m_pPartMatrix.empty()) return;
    const std::string strName = AsActor()->GetName();
    const std::string strTemplate = GetTemplateName(pTemplate);

    auto measureHead = [this](float& fTwist, float& fFlex) { MeasureHead(fTwist, fFlex); };

    // Missing initialisations.
    std::string strMissing = ".Missing initializations:\n";
    // The length of the heading alone: a longer text further down means that at least one name was
    // added.
    const size_t nBase = strMissing.size();
    if (!m_pPostureStand) strMissing += "PostureStand\n";
    // Indexed by posture set like m_aSets, so the order here must follow the set constants.
    static constexpr const char* kSetNames[kPostureSets] = {
        "PosturesWalk\n",  "PosturesRun\n",        "PosturesBack\n",       "PosturesLeft\n",
        "PosturesRight\n", "PosturesRotateLeft\n", "PosturesRotateRight\n"};
    for (size_t i = 0; i < kPostureSets; ++i)
        if (m_aSets[i].m_nPostures == 0) strMissing += kSetNames[i];
    if (m_lower.empty()) strMissing += "PosturesLower\n";
    if (m_higher.empty()) strMissing += "PosturesHigher\n";
    if (!m_pSoundWalk) strMissing += "SoundWalk\n";
    if (!m_pSoundRun) strMissing += "SoundRun\n";
    if (strMissing.size() > nBase) {
        strMissing += "for " + strName + ", " + strTemplate;
        // With a stand posture the gaps are only logged, without the leading dot; a missing stand
        // posture is worth a message box.
        if (m_pPostureStand) {
            strMissing += "\n";
            DebugLogText(strMissing.c_str() + 1);
        } else {
            Box(strMissing, __LINE__);
        }
    }

    // The stand posture's head.
    float fTwist = 0.0f, fFlex = 0.0f;
    measureHead(fTwist, fFlex);
    if (std::fabs(fTwist) >= kOneDegree)
        Box(StrPrintF(".PostureStand() with Head twist diff for '%s' (%s)", strName.c_str(),
                      strTemplate.c_str()),
            __LINE__);
    if (std::fabs(fFlex) >= kOneDegree)
        Box(StrPrintF(".PostureStand() with Head flex for '%s' (%s)", strName.c_str(),
                      strTemplate.c_str()),
            __LINE__);

    // The reference point.
    CBounds box;
    GetBBox(box);
    // The position's height as a share of the box. With a box from 0 to 180, a position at 90
    // gives 0.5 and passes, while one at 10 gives about 0.06 and is reported. An empty box is
    // skipped, which also keeps the division from zero.
    const float fHeight = box.max.y - box.min.y;
    if (fHeight > 0.0f && (m_vLastPos.y - box.min.y) / fHeight < 0.1f)
        Box(StrPrintF(".Bottom oriented ORIGIN for '%s' (%s)", strName.c_str(),
                      strTemplate.c_str()),
            __LINE__);

    // The reference skeleton.
    if (std::shared_ptr<const CTemplate> pMark = TemplateCache::Get(0, "Mark")) {
        const auto& mine = pTemplate->Arrays().parts;
        // Parts are matched by name, not by index, so the two templates may order them
        // differently. The first missing part or joint ends the comparison, whereas a differing
        // axis is logged and the loop goes on.
        for (const TemplatePart& ref : pMark->Arrays().parts) {
            const TemplatePart* pPart = nullptr;
            for (const TemplatePart& p : mine)
                if (p.nName == ref.nName) {
                    pPart = &p;
                    break;
                }
            if (!pPart) {
                DebugLogF("No part '%s' for '%s' (%s)\n", AtomText(ref.nName), strName.c_str(),
                          strTemplate.c_str());
                break;
            }
            // The index is checked against this template's own part array before it is used there.
            int32_t nJoint = -1;
            if (!pTemplate->FindJoint(ref.nJoint, nJoint) || nJoint < 0 ||
                size_t(nJoint) >= mine.size()) {
                DebugLogF("No joint '%s' for '%s' (%s)\n", AtomText(ref.nJoint), strName.c_str(),
                          strTemplate.c_str());
                break;
            }
            const TemplatePart& joint = mine[size_t(nJoint)];
            // The vectors are held by reference: the instance's template and pMark must both
            // outlive the loop, and pMark's share sees to that for the reference.
            struct Axis {
                const char* pszFormat;
                const TemplateVec& mine;
                const TemplateVec& ref;
            };
            // The formats differ only in the axis they name; all take the same five strings in the
            // same order.
            const Axis axes[] = {
                {"Joint '%s' of '%s' (%s) has Flex axis '%s' instead of '%s'\n", joint.flex,
                 ref.flex},
                {"Joint '%s' of '%s' (%s) has Twist axis '%s' instead of '%s'\n", joint.twist,
                 ref.twist},
                {"Joint '%s' of '%s' (%s) has Pivot axis '%s' instead of '%s'\n", joint.pivot,
                 ref.pivot},
            };
            for (const Axis& axis : axes) {
                const CVector a = ToVector(axis.mine), r = ToVector(axis.ref);
                if (VecNearlyEqual(a, r)) continue;
                // Each text lives past the next call only: copied before the second.
                const std::string strMine = VectorToText(a);
                const std::string strRef = VectorToText(r);
                DebugLogF(axis.pszFormat, AtomText(ref.nJoint), strName.c_str(),
                          strTemplate.c_str(), strMine.c_str(), strRef.c_str());
            }
        }
    } else {
        Box("Missing Template 'Mark'", __LINE__);
    }

    // The heights of the Lower and Higher postures.
    const float H = m_vSize.y;
    if (m_pPostureStand && H > 0.0f) {
        // Takes off a hold on the head's joint, such as the one Tick leaves when a walk or turn
        // ends, before other postures are applied.
        if (!m_pTarget.empty()) m_pTarget[0].m_nState &= ~kTargetHold;
        auto boxHeight = [&] {
            CBounds b;
            GetBBox(b);
            return b.max.y - b.min.y;
        };
        // Applies each posture in turn, checks the head, then compares the box height with the
        // factor the list declares. Entries without a posture are passed over but still count in
        // the reported index.
        auto checkList = [&](const std::vector<CPostureListEntry>& list, bool bLower) {
            const char* pszList = bLower ? "Lower" : "Higher";
            for (size_t i = 0; i < list.size(); ++i) {
                const Posture* p = list[i].m_pPosture;
                if (!p) continue;
                const float f = list[i].m_fHeight;
                const char* pszPosture = AtomText(p->m_nName);
                AsActor()->ApplyPosture(*p);
                measureHead(fTwist, fFlex);
                if (std::fabs(fTwist) >= kOneDegree)
                    Box(StrPrintF(".Postures%s() at [%u] (%s) with Head twist diff for '%s' (%s)",
                                  pszList, unsigned(i), pszPosture, strName.c_str(),
                                  strTemplate.c_str()),
                        __LINE__);
                if (std::fabs(fFlex) >= kOneDegree)
                    Box(StrPrintF(".Postures%s() at [%u] (%s) with Head flex for '%s' (%s)",
                                  pszList, unsigned(i), pszPosture, strName.c_str(),
                                  strTemplate.c_str()),
                        __LINE__);
                const float fBox = boxHeight();
                // With H at 180 and a box of 90 the factor is 0.5. A declared 0.5 passes; a
                // declared 0.502 is off by 0.002 and is reported.
                const float r = fBox / H;
                if (std::fabs(r - f) >= 0.001f) {
                    // The Lower text has always lacked the blank before its template name.
                    const char* pszFormat =
                        bLower ? ".PosturesLower() got factor %.04f instead of %.04f at [%u] (%s) "
                                 "for '%s'(%s)\n%.02f / %.02f"
                               : ".PosturesHigher() got factor %.04f instead of %.04f at [%u] (%s) "
                                 "for '%s' (%s)\n%.02f / %.02f";
                    Box(StrPrintF(pszFormat, double(r), double(f), unsigned(i), pszPosture,
                                  strName.c_str(), strTemplate.c_str(), double(fBox), double(H)),
                        __LINE__);
                    // A posture that misses its own factor is not mixed with its predecessor, as
                    // the halfway height expected there would rest on a wrong end.
                    continue;
                }
                // Only neighbours in the Lower list are tested halfway, so the first entry and one
                // that follows an entry without a posture have nothing to be mixed with.
                if (!bLower || i == 0 || !list[i - 1].m_pPosture) continue;
                const Posture* q = list[i - 1].m_pPosture;
                const float f0 = list[i - 1].m_fHeight;
                // The half-and-half mix replaces the joints at once; the corners are then
                // refreshed and the box marked stale before the height is read.
                MixPosturesAtOnce(*q, *p, 0.5f);
                UpdatePartCorners();
                m_bBoxStale = 1;
                const float fMixBox = boxHeight();
                const float r2 = fMixBox / H;
                // Factors 0.5 and 0.7 with H at 180 expect 0.6, a height of 108. A box of 110 is 2
                // off and its factor 0.611 lies between 0.51 and 0.69, so it passes; a box of 114
                // is 6 off and is reported. The band assumes that factors rise along the list.
                const float m = f0 + 0.5f * (f - f0);
                const float e = fMixBox - m * H;
                if (r2 < f0 + 0.05f * (f - f0) || r2 > f0 + 0.95f * (f - f0) || std::fabs(e) > 5.0f)
                    Box(StrPrintF(".PosturesLower() results in factor %.04f instead of %.04f "
                                  "between [%u] (%s) and [%u] (%s) for '%s' (%s)\n"
                                  "%.02f instead of %.02f / %.02f (%.02f cm)",
                                  double(r2), double(m), unsigned(i - 1), AtomText(q->m_nName),
                                  unsigned(i), pszPosture, strName.c_str(), strTemplate.c_str(),
                                  double(fMixBox), double(m * H), double(H), double(e)),
                        __LINE__);
            }
        };
        checkList(m_lower, true);
        checkList(m_higher, false);
    }

    // The lists leave the actor in the last posture tried, so the joints go back before the caller
    // goes on.
    ResetJoints();
}
