/*
 * Holds the size, origin and from values of one selected part of an actor and writes changes into
 * the actor's own templates and meshes. Select loads the values; Scroll and EditChanged alter one
 * of them, with SetSizeComponent keeping the proportions, and end in Apply. Apply turns the new
 * size into factors against the size still in the template and scales the selected part, and the
 * parts Group finds, by them. The exact floats drive the geometry, while the slider values are cut
 * copies of them. The origin ratios are taken once, in the constructor, and a following origin is
 * computed from them.
 */
#include "actors/model/studio/PartAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>
#include <string>

#include "actors/model/ActorGD.h"
#include "actors/model/ActorPose.h"
#include "actors/model/Template.h"
#include "actors/model/WrapWeights.h"
#include "actors/model/studio/ActorStudio.h"
#include "base/ports/ActorsPort.h"
#include "base/world/SceneTools.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

namespace {

// A page moves by this plus one.
constexpr int32_t kAdjustPage = 10;
constexpr float kRatioMin = 0.001f;

float Ratio(float fNumerator, float fDivisor) {
    // A divisor close to 0 gives 0 instead of a huge or infinite ratio.
    return std::fabs(fDivisor) < kRatioMin ? 0.0f : fNumerator / fDivisor;
}

// Float to slider: cut toward zero.
int32_t Cut(float f) {
    // A negated range test, so that NaN fails it too and becomes INT32_MIN; casting such values to
    // an integer would be undefined.
    if (!(f > -2147483648.0f && f < 2147483647.0f)) return f > 0 ? INT32_MAX : INT32_MIN;
    return int32_t(f);
}

// The template the actor changes in place: a private copy when anyone else holds it, so that
// other actors (and the template cache) never see another actor's adjustments.
CTemplate* OwnTemplate(std::shared_ptr<const CTemplate>& pTemplate) {
    if (!pTemplate) return nullptr;
    // The copy goes back into the actor's own pointer, which keeps it alive after the return.
    // Where m_pCurrent and m_pBase hold the same template, the first call's copy separates them,
    // so Apply does not scale one template twice.
    if (pTemplate.use_count() > 1) {
        auto pCopy = std::make_shared<CTemplate>();
        pCopy->CopyFrom(*pTemplate);
        pTemplate = pCopy;
        return pCopy.get();
    }
    return const_cast<CTemplate*>(pTemplate.get());
}

const CTemplate* CurrentTemplate(CActor* pActor) {
    CActorTemplates* pTemplates = pActor ? ActorsPort()->ActorTemplates(pActor) : nullptr;
    return pTemplates ? pTemplates->m_pCurrent.get() : nullptr;
}

}  // namespace

const CAdjustControl* AdjustSlider(int nId) {
    for (const CAdjustControl& c : kAdjustControls)
        if (c.nSlider == nId) return &c;
    return nullptr;
}

const CAdjustControl* AdjustEdit(int nId) {
    for (const CAdjustControl& c : kAdjustControls)
        if (c.nEdit == nId) return &c;
    return nullptr;
}

CAdjustRange AdjustSliderRange(EAdjustValue value) {
    switch (value) {
        case EAdjustValue::Size:
            return {1, 100};
        case EAdjustValue::Origin:
            return {-50, 50};
        case EAdjustValue::From:
            break;
    }
    return {-30, 30};
}

CAdjustRange AdjustScrollLimits(EAdjustValue value) {
    // A size may be scrolled to 0, below the slider's 1; SetSizeComponent then applies
    // kAdjustMinSize as the floor.
    if (value == EAdjustValue::Size) return {0, 100};
    return AdjustSliderRange(value);
}

float AdjustLeadingNumber(std::string_view text) {
    // strtod wants a terminated text and would also take "inf", "nan" and hexadecimal forms.
    size_t n = 0;
    while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
    const size_t nStart = n;
    if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
    const size_t nDigits = n;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    bool bDigits = n > nDigits;
    if (n < text.size() && text[n] == '.') {
        ++n;
        const size_t nFraction = n;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        bDigits = bDigits || n > nFraction;
    }
    if (!bDigits) return 0.0f;
    // An exponent counts only with digits after it: "2e3x" gives 2000, while "2e+" gives just 2.
    if (n < text.size() && (text[n] == 'e' || text[n] == 'E')) {
        size_t m = n + 1;
        if (m < text.size() && (text[m] == '+' || text[m] == '-')) ++m;
        const size_t nExp = m;
        while (m < text.size() && text[m] >= '0' && text[m] <= '9') ++m;
        if (m > nExp) n = m;
    }
    const std::string number(text.substr(nStart, n - nStart));
    const double d = std::strtod(number.c_str(), nullptr);
    // 3.0e38 lies below the largest float, so the cast cannot overflow; anything larger counts as
    // 0.
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) return 0.0f;
    return float(d);
}

CPartAdjust::CPartAdjust(CActor* pActor) : m_pActor(pActor) {
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    if (!pTemplate) return;
    // Indexed by part number. A centre of 5 with a size of 20 gives 0.25, so a later size of 40
    // puts a following origin at 10.
    for (const TemplatePart& part : pTemplate->Arrays().parts) {
        TemplateVec ratio{};
        for (size_t a = 0; a < 3; ++a) ratio[a] = Ratio(part.centre[a], part.size[a]);
        m_originRatios.push_back(ratio);
    }
}

std::vector<std::string> CPartAdjust::PartNames() const {
    std::vector<std::string> names;
    if (const CTemplate* pTemplate = CurrentTemplate(m_pActor))
        for (size_t i = 0; i < pTemplate->PartCount(); ++i) {
            const char* pszName = pTemplate->GetPartName(int32_t(i));
            names.emplace_back(pszName ? pszName : "");
        }
    return names;
}

TemplateVec CPartAdjust::OriginRatio(int32_t nPart) const {
    if (nPart < 0 || size_t(nPart) >= m_originRatios.size()) return {};
    return m_originRatios[size_t(nPart)];
}

bool CPartAdjust::Select(int32_t nPart) {
    const CTemplate* pTemplate = CurrentTemplate(m_pActor);
    if (!pTemplate || nPart < 0 || size_t(nPart) >= pTemplate->PartCount()) {
        // With -1 Apply does nothing, so after a failed selection the part chosen before is no
        // longer changed.
        m_nPart = -1;
        return false;
    }
    m_nPart = nPart;
    const TemplatePart& part = pTemplate->Arrays().parts[size_t(nPart)];
    const std::array<const TemplateVec*, 3> values{&part.size, &part.centre, &part.from};
    for (size_t v = 0; v < 3; ++v)
        for (size_t a = 0; a < 3; ++a) {
            m_afExact[v][a] = (*values[v])[a];
            m_anSlider[v][a] = Cut(m_afExact[v][a]);
        }
    const TemplateVec& size = part.size;
    // Y/X, Z/X and Z/Y as they stand at selection. Later edits leave them alone, so the
    // proportions do not drift.
    m_afRatio = {Ratio(size[1], size[0]), Ratio(size[2], size[0]), Ratio(size[2], size[1])};
    return true;
}

void CPartAdjust::SetSizeComponent(int nAxis, float fValue) {
    std::array<float, 3>& size = m_afExact[size_t(EAdjustValue::Size)];
    size[size_t(nAxis)] = fValue;
    // Sizes 10, 20 and 40 have the ratios 2, 4 and 2: setting Y to 30 gives X = 30 / 2 = 15 and Z
    // = 30 * 2 = 60.
    if (m_bKeepProportions) {
        const auto [fYX, fZX, fZY] = m_afRatio;
        switch (nAxis) {
            case 0:
                size[1] = size[0] * fYX;
                size[2] = size[0] * fZX;
                break;
            case 1:
                size[0] = Ratio(size[1], fYX);
                size[2] = size[1] * fZY;
                break;
            default:
                size[0] = Ratio(size[2], fZX);
                size[1] = Ratio(size[2], fZY);
                break;
        }
    }
    for (size_t a = 0; a < 3; ++a) {
        // The floor comes last so that it covers derived axes too, even where a ratio of 0 made
        // them 0; proportions give way to it.
        size[a] = std::max(size[a], kAdjustMinSize);
        m_anSlider[size_t(EAdjustValue::Size)][a] = Cut(size[a]);
    }
}

void CPartAdjust::OriginFromSize() {
    const TemplateVec ratio = OriginRatio(m_nPart);
    for (size_t a = 0; a < 3; ++a) {
        m_afExact[size_t(EAdjustValue::Origin)][a] =
            m_afExact[size_t(EAdjustValue::Size)][a] * ratio[a];
        m_anSlider[size_t(EAdjustValue::Origin)][a] =
            Cut(m_afExact[size_t(EAdjustValue::Origin)][a]);
    }
}

bool CPartAdjust::Scroll(const CAdjustControl& control, int nCode, int32_t nThumb) {
    // Refuses a scroll that arrives while the Apply of an earlier one is still running.
    if (m_bScrolling) return false;
    m_bScrolling = true;
    const size_t v = size_t(control.value), a = size_t(control.nAxis);
    const CAdjustRange limits = AdjustScrollLimits(control.value);
    // Starts from the cut value and stores a whole number, so the fraction of an exact 12.7 is
    // lost.
    int32_t nPos = m_anSlider[v][a];
    CalcScrollPos(nCode, nThumb, &nPos, limits.nMin, limits.nMax, kAdjustPage);
    if (control.value == EAdjustValue::Size)
        SetSizeComponent(control.nAxis, float(nPos));
    else {
        m_anSlider[v][a] = nPos;
        m_afExact[v][a] = float(nPos);
    }
    Apply();
    m_bScrolling = false;
    return true;
}

void CPartAdjust::EditChanged(const CAdjustControl& control, std::string_view text) {
    // Set only while this change is being applied. Text without a leading number counts as 0.
    m_nEditInProgress = control.nEdit;
    const float fValue = AdjustLeadingNumber(text);
    const size_t v = size_t(control.value), a = size_t(control.nAxis);
    if (control.value == EAdjustValue::Size) {
        SetSizeComponent(control.nAxis, fValue);
    } else {
        m_afExact[v][a] = fValue;
        m_anSlider[v][a] = Cut(fValue);
    }
    Apply();
    m_nEditInProgress = 0;
}

bool CPartAdjust::UpdateOriginControls() {
    StudioState().bModified = true;
    // Changes only the held values; the actor gets them at the next Apply.
    if (m_nPart >= 0 && m_bOriginFollows) OriginFromSize();
    return !m_bOriginFollows;
}

std::vector<int32_t> CPartAdjust::Group(const std::vector<TemplatePart>& parts,
                                        const std::vector<TemplateLink>& links) const {
    std::vector<int32_t> group;
    std::vector<bool> taken(parts.size(), false);
    const size_t s = size_t(m_nPart);
    // Apply has already checked m_nPart against the template. Marking it taken keeps the selected
    // part out of the group, as Apply scales it separately.
    taken[s] = true;
    auto take = [&](int32_t j) {
        if (j < 0 || size_t(j) >= parts.size() || taken[size_t(j)]) return false;
        if (group.size() >= kAdjustMaxGroup) return false;
        taken[size_t(j)] = true;
        group.push_back(j);
        return true;
    };
    const bool bHeadPart = m_nPart == 0 || parts[s].nHeadPart != 0;
    if (m_bHeadGroup && bHeadPart) {
        // The head group wins over m_bDescendants and includes part 0 even when its nHeadPart is
        // 0.
        for (size_t j = 0; j < parts.size(); ++j)
            if (j == 0 || parts[j].nHeadPart != 0) take(int32_t(j));
        return group;
    }
    if (!m_bDescendants) return group;
    // Entry 0 of the links is ORIGIN, entry n + 1 part n. A part met twice (a loop in the
    // links) is not walked again.
    auto link = [&](int32_t j) -> const TemplateLink* {
        return j >= 0 && size_t(j) + 1 < links.size() ? &links[size_t(j) + 1] : nullptr;
    };
    std::vector<int32_t> pending;
    // Only the first child is entered, so the selected part's own siblings stay out.
    if (const TemplateLink* pLink = link(m_nPart)) pending.push_back(pLink->nFirstChild);
    while (!pending.empty()) {
        const int32_t j = pending.back();
        pending.pop_back();
        // A refused number (end of a chain, part already taken, group full) is not followed to its
        // children or siblings.
        if (!take(j)) continue;
        if (const TemplateLink* pLink = link(j)) {
            // The sibling is pushed first so that children are popped first: if 5 is the first
            // child, 6 its sibling and 7 its child, the order is 5, 7, 6.
            pending.push_back(pLink->nNextSibling);
            pending.push_back(pLink->nFirstChild);
        }
    }
    return group;
}

void CPartAdjust::Apply() {
    if (m_nPart < 0 || !m_pActor) return;
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    // The actor changes a template of its own, never the shared one.
    InstantiateTemplate(m_pActor);
    CActorTemplates* pTemplates = pPort->ActorTemplates(m_pActor);
    if (!pTemplates) return;
    CTemplate* pT = OwnTemplate(pTemplates->m_pCurrent);
    CTemplate* pO = OwnTemplate(pTemplates->m_pBase);
    TemplatePart* pS = pT ? pT->Part(m_nPart) : nullptr;
    if (!pS) return;

    if (m_bOriginFollows) OriginFromSize();
    const std::array<float, 3>& size = m_afExact[size_t(EAdjustValue::Size)];
    std::array<double, 3> f{};
    // Must come before setValues overwrites the old size. Going from 20 to 30 gives 1.5; a second
    // Apply with 30 gives 1, so factors do not build up.
    for (size_t a = 0; a < 3; ++a)
        // A part of no extent on an axis cannot give a factor; its meshes stay on that axis.
        f[a] = std::fabs(pS->size[a]) < kRatioMin ? 1.0 : double(size[a]) / double(pS->size[a]);

    auto setValues = [&](TemplatePart& part) {
        for (size_t a = 0; a < 3; ++a) {
            part.size[a] = size[a];
            part.centre[a] = m_afExact[size_t(EAdjustValue::Origin)][a];
            part.from[a] = m_afExact[size_t(EAdjustValue::From)][a];
        }
    };
    setValues(*pS);
    if (TemplatePart* pOS = pO ? pO->Part(m_nPart) : nullptr) setValues(*pOS);

    const int32_t nNow = int32_t(std::time(nullptr));
    auto stamp = [&](int32_t nPart) {
        // Fetched anew for each stamp, so no span is kept across a ScalePart call.
        std::span<ActorGD> graphics = pPort->ActorPartGraphics(m_pActor);
        if (size_t(nPart) < graphics.size()) graphics[size_t(nPart)].m_nHeader = nNow;
    };
    ScalePart(m_pActor, m_nPart, f[0], f[1], f[2], false);
    stamp(m_nPart);

    for (int32_t j : Group(pT->Arrays().parts, pT->m_links)) {
        TemplatePart& tj = *pT->Part(j);
        TemplatePart* pOJ = pO ? pO->Part(j) : nullptr;
        const TemplateVec ratio = OriginRatio(j);
        for (size_t a = 0; a < 3; ++a) {
            tj.size[a] = float(tj.size[a] * f[a]);
            if (m_bOriginFollows) tj.centre[a] = tj.size[a] * ratio[a];
            tj.from[a] = float(tj.from[a] * f[a]);
            if (!pOJ) continue;
            pOJ->size[a] = tj.size[a];
            if (m_bOriginFollows) pOJ->centre[a] = tj.centre[a];
            // Scaled from the base's own value, which may differ from the current template's,
            // whereas size and a following centre are copied.
            pOJ->from[a] = float(pOJ->from[a] * f[a]);
        }
        ScalePart(m_pActor, j, f[0], f[1], f[2], false);
        stamp(j);
    }

    // The worn part records get the changed template too, once the values of the whole group are
    // final.
    for (AsmPart* p = StudioState().worn.m_pHead.get(); p; p = p->m_pNext.get())
        p->TakeTemplatePart(*pT);

    InvalidateBBox(m_pActor);
    pPort->ActorMarkChanged(m_pActor);
    pPort->ActorFlagUpdate(m_pActor);
    AMCI(m_pActor, false);
    pPort->ActorUpdateParts(m_pActor, true, true);
    if (CScene* pScene = TheScene()) {
        // Cleared ahead of Render, which would otherwise still find the background marked as
        // saved.
        SceneState().bBackgroundSaved = false;
        pScene->Render(0);
    }
}
