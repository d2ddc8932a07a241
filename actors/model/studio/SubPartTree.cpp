#include "actors/model/studio/SubPartTree.h"

#include <algorithm>
#include <memory>

#include "actors/model/ActorGD.h"
#include "actors/model/ActorPose.h"
#include "actors/model/Template.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioDressing.h"
#include "base/ports/ActorsPort.h"
#include "platform/text/Text1252.h"

namespace {

const CTemplate* CurrentTemplate(CActor* pActor) {
    CActorTemplates* pTemplates = pActor ? ActorsPort()->ActorTemplates(pActor) : nullptr;
    return pTemplates ? pTemplates->m_pCurrent.get() : nullptr;
}

}  // namespace

int32_t CSubPartTree::Insert(int32_t nParent, int32_t nPart, const char* pszName) {
    const int32_t nItem = int32_t(m_items.size());
    CItem item;
    item.nPart = nPart;
    item.strName = pszName ? pszName : "";
    item.nParent = nParent;
    m_items.push_back(std::move(item));
    std::vector<int32_t>& siblings = nParent < 0 ? m_top : m_items[size_t(nParent)].children;
    // After the items of an equal name, as a sorted insert does.
    const auto pos =
        std::upper_bound(siblings.begin(), siblings.end(), nItem, [this](int32_t a, int32_t b) {
            return platform::AnsiCompareNoCase(m_items[size_t(a)].strName,
                                               m_items[size_t(b)].strName) < 0;
        });
    siblings.insert(pos, nItem);
    return nItem;
}

void CSubPartTree::Fill(CActor* pActor) {
    m_items.clear();
    m_top.clear();
    m_pActor = pActor;
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    if (!pTemplate || pTemplate->m_links.empty()) return;
    const std::vector<TemplateLink>& links = pTemplate->m_links;
    const size_t nParts = pTemplate->PartCount();
    std::vector<bool> visited(nParts, false);
    auto link = [&](int32_t nPart) -> const TemplateLink* {
        return nPart >= 0 && size_t(nPart) + 1 < links.size() ? &links[size_t(nPart) + 1] : nullptr;
    };
    // Each pending level: the first part of a sibling chain and the item it goes under. An
    // explicit list, so that a deep skeleton cannot exhaust the stack.
    struct CLevel {
        int32_t nPart;
        int32_t nParentItem;
    };
    std::vector<CLevel> pending{{links[0].nFirstChild, -1}};
    int32_t nHead = -1;
    while (!pending.empty()) {
        const CLevel level = pending.back();
        pending.pop_back();
        for (int32_t nPart = level.nPart; nPart >= 0 && size_t(nPart) < nParts;) {
            if (visited[size_t(nPart)]) break;
            visited[size_t(nPart)] = true;
            const int32_t nItem = Insert(level.nParentItem, nPart, pTemplate->GetPartName(nPart));
            if (nPart == 0) nHead = nItem;
            const TemplateLink* pLink = link(nPart);
            if (!pLink) break;
            if (pLink->nFirstChild >= 0) pending.push_back({pLink->nFirstChild, nItem});
            nPart = pLink->nNextSibling;
        }
    }
    // Part 0 and the parts it hangs below can never go.
    for (int32_t nItem = nHead; nItem >= 0; nItem = m_items[size_t(nItem)].nParent)
        m_items[size_t(nItem)].bProtected = true;
}

int32_t CSubPartTree::GetPart(int32_t nItem) const {
    return nItem >= 0 && size_t(nItem) < m_items.size() ? m_items[size_t(nItem)].nPart : -1;
}

int32_t CSubPartTree::FindPart(int32_t nPart) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].nPart == nPart) return int32_t(i);
    return -1;
}

bool CSubPartTree::IsChecked(int32_t nItem) const {
    return nItem >= 0 && size_t(nItem) < m_items.size() && m_items[size_t(nItem)].bChecked;
}

void CSubPartTree::SetChecked(int32_t nItem, bool bChecked) {
    if (nItem >= 0 && size_t(nItem) < m_items.size()) m_items[size_t(nItem)].bChecked = bChecked;
}

std::vector<int32_t> CSubPartTree::CollectChecked(size_t nMax) const {
    std::vector<int32_t> checked;
    std::vector<int32_t> pending(m_top.rbegin(), m_top.rend());
    while (!pending.empty() && checked.size() < nMax) {
        const int32_t nItem = pending.back();
        pending.pop_back();
        const CItem& item = m_items[size_t(nItem)];
        if (item.bChecked) checked.push_back(nItem);
        pending.insert(pending.end(), item.children.rbegin(), item.children.rend());
    }
    return checked;
}

size_t CSubPartTree::CountChecked() const {
    return size_t(std::count_if(m_items.begin(), m_items.end(),
                                [](const CItem& item) { return item.bChecked; }));
}

void CSubPartTree::OnCheckClicked() {
    if (m_bPropagate) {
        // A parent comes before its children in the walk, so a check reaches every level.
        std::vector<std::pair<int32_t, bool>> pending;
        for (auto it = m_top.rbegin(); it != m_top.rend(); ++it) pending.push_back({*it, false});
        while (!pending.empty()) {
            const auto [nItem, bFromAbove] = pending.back();
            pending.pop_back();
            CItem& item = m_items[size_t(nItem)];
            if (bFromAbove) item.bChecked = true;
            for (auto it = item.children.rbegin(); it != item.children.rend(); ++it)
                pending.push_back({*it, item.bChecked});
        }
    }
    if (!m_bProtectionOff)
        for (CItem& item : m_items)
            if (item.bProtected) item.bChecked = false;
}

std::vector<int32_t> PartsWithDescendants(const CTemplate& tmpl, std::span<const int32_t> parts) {
    const size_t nParts = tmpl.PartCount();
    std::vector<bool> taken(nParts, false);
    std::vector<int32_t> pending(parts.begin(), parts.end());
    while (!pending.empty()) {
        const int32_t nPart = pending.back();
        pending.pop_back();
        if (nPart < 0 || size_t(nPart) >= nParts || taken[size_t(nPart)]) continue;
        taken[size_t(nPart)] = true;
        // Entry n + 1 of the links is part n; its children are its first child and that
        // child's siblings.
        if (size_t(nPart) + 1 >= tmpl.m_links.size()) continue;
        for (int32_t nChild = tmpl.m_links[size_t(nPart) + 1].nFirstChild;
             nChild >= 0 && size_t(nChild) < nParts && !taken[size_t(nChild)];
             nChild = size_t(nChild) + 1 < tmpl.m_links.size()
                          ? tmpl.m_links[size_t(nChild) + 1].nNextSibling
                          : -1)
            pending.push_back(nChild);
    }
    std::vector<int32_t> all;
    for (size_t i = 0; i < nParts; ++i)
        if (taken[i]) all.push_back(int32_t(i));
    return all;
}

bool DeleteSubParts(CActor* pActor, std::span<const int32_t> checked) {
    if (!pActor || checked.empty()) return false;
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    const CTemplate* pTemplate = CurrentTemplate(pActor);
    if (!pTemplate) return false;
    // A part hanging on a removed one would leave a joint from a part that is gone, and the
    // text would not build while the records were already gone: it goes with its parent.
    const std::vector<int32_t> parts = PartsWithDescendants(*pTemplate, checked);
    // HEAD (and so every part it hangs below) never goes.
    if (parts.empty() || parts.front() == 0) return false;
    pPort->ActorSetRebuilding(pActor, true);
    if (!WriteActorTemplateFile(pActor, StudioFolders().strOwnerTpl, parts)) {
        pPort->ActorSetRebuilding(pActor, false);
        return false;
    }

    // The worn list must not bring the parts back with a later Wear or "Last" actor file.
    AsmPartList& worn = StudioState().worn;
    for (int32_t nPart : parts) {
        const uint32_t nName = pTemplate->Arrays().parts[size_t(nPart)].nName;
        for (AsmPart* p = worn.m_pHead.get(); p;) {
            AsmPart* pNext = p->m_pNext.get();
            if (p->m_nName == nName) worn.Unlink(p);
            p = pNext;
        }
    }

    // The records of the parts that stay wait in an array of their own while the actor gets the
    // smaller one; the removed ones are freed with it.
    std::span<ActorGD> old = pPort->ActorPartGraphics(pActor);
    const size_t nOld = old.size();
    std::vector<bool> removed(nOld, false);
    for (int32_t nPart : parts)
        if (nPart >= 0 && size_t(nPart) < nOld) removed[size_t(nPart)] = true;
    const int32_t nRemoved = int32_t(std::count(removed.begin(), removed.end(), true));
    ActorGDArray kept = NewActorGDArray(int32_t(nOld));
    std::span<ActorGD> keptSpan = ActorGDSpan(kept);
    for (size_t i = 0; i < nOld; ++i) MovePartRecord(old[i], keptSpan[i], -1);
    pPort->ActorNewPartGraphics(pActor, int32_t(nOld) - nRemoved);
    std::span<ActorGD> fresh = pPort->ActorPartGraphics(pActor);
    size_t k = 0;
    for (size_t i = 0; i < nOld && k < fresh.size(); ++i)
        if (!removed[i]) {
            MovePartRecord(keptSpan[i], fresh[k], int32_t(k));
            ++k;
        }
    kept.reset();

    ApplyTemplateFile(pActor, StudioFolders().strOwnerTpl);
    pPort->ActorSetRebuilding(pActor, false);
    InvalidateBBox(pActor);
    pPort->ActorMarkChanged(pActor);
    pPort->ActorFlagUpdate(pActor);
    pPort->ActorUpdateParts(pActor, true, true);

    StudioRevertToOwner();
    StudioState().bModified = true;
    return true;
}
