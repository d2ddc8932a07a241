// Assemblies and assembly parts: start values, copies and decorations, the part lists and the
// skeleton template text of a list.
#include "actors/model/assembly/Assembly.h"

#include <bit>
#include <cstdio>

#include "actors/model/Template.h"
#include "base/errors/LogFile.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

// Atom 0 and an atom without text both give "", so the result can go straight to a %s.
const char* AtomText(uint32_t nAtom) {
    const char* psz = nAtom ? GetAtomText(nAtom) : nullptr;
    return psz ? psz : "";
}

// Appends the formatted piece when it fits the rest of the buffer (its NUL included); once a
// piece does not fit, the buffer takes nothing more.
class CPieceBuffer {
public:
    explicit CPieceBuffer(size_t nSize) : m_nSize(nSize) {}
    template <class... Args>
    void Add(const char* pszFormat, Args... args) {
        if (m_bFull) return;
        // This first call only measures: with no buffer it returns the length without the NUL.
        int n = std::snprintf(nullptr, 0, pszFormat, args...);
        // The >= leaves room for the NUL. With a size of 64000 and 63990 characters held, a piece
        // of 9 still fits and a piece of 10 does not.
        if (n < 0 || m_text.size() + size_t(n) >= m_nSize) {
            m_bFull = true;
            return;
        }
        size_t nAt = m_text.size();
        m_text.resize(nAt + size_t(n));
        // The extra byte lets snprintf write its NUL onto the string's own terminator.
        std::snprintf(m_text.data() + nAt, size_t(n) + 1, pszFormat, args...);
    }
    std::string m_text;

private:
    size_t m_nSize;
    // Stays set, so a short later piece cannot follow a dropped one; the text is a gapless run of
    // the first pieces.
    bool m_bFull = false;
};

}  // namespace

// ---- AsmPart ----

AsmPart::~AsmPart() {
    // The move takes the successor out of the node before the node is freed, so each destructor
    // run from here finds an empty link and the depth stays at one.
    for (std::unique_ptr<AsmPart> p = std::move(m_pNext); p;) p = std::move(p->m_pNext);
}

// Name and rebuild mark go back to 0 as well. The kept fields are carried over in a fresh record,
// so a field added to AsmPartData is reset unless it is listed here.
void AsmPart::Reset() {
    AsmPartData fresh;
    fresh.m_nTemplateIndex = m_nTemplateIndex;
    fresh.m_muscleNames = std::move(m_muscleNames);
    fresh.m_muscleValues = std::move(m_muscleValues);
    fresh.m_nPaintFlags = m_nPaintFlags;
    fresh.m_savedColours = m_savedColours;
    // Assigning only the base leaves m_pNext alone, so the part keeps its place in its list.
    static_cast<AsmPartData&>(*this) = std::move(fresh);
}

// Paint size, colour and flags keep their values; only the owned data and the wrap mode change.
void AsmPart::FreeOwned() {
    m_strSurface.clear();
    m_strPaintTexture.clear();
    m_decorations.clear();
    m_wrapJoints.clear();
    m_nWrapMode = kAsmWrapNone;
}

bool AsmPart::AppendDecorations(const AsmPart& other) {
    // 100 and 27 decorations are merged to 127, while 100 and 28 are refused. A refusal comes
    // before the first change, so the part stays as it was.
    if (m_decorations.size() + other.m_decorations.size() >= kAsmDecorationLimit) {
        DebugLogF("F MrgSub %s\n", AtomText(m_nName));
        return false;
    }
    const size_t nFormer = m_decorations.size();
    if (nFormer) m_savedColours = m_decorations[0].colours;
    // The other part must not be this one, because a vector cannot insert a range of its own
    // elements.
    m_decorations.insert(m_decorations.end(), other.m_decorations.begin(), other.m_decorations.end());
    // With 3 former and 2 new decorations this is 3, so Recolour changes entries 3 and 4. An empty
    // other part moves it to the end, which leaves nothing to recolour.
    m_nFirstRecolour = uint32_t(nFormer);
    return true;
}

// The first template part of the name decides. Ranges, axis signs and the TO point are not taken.
void AsmPart::TakeTemplatePart(const CTemplate& tmpl) {
    for (const TemplatePart& part : tmpl.Arrays().parts) {
        if (part.nName != m_nName) continue;
        m_size = part.size;
        m_origin = part.centre;
        m_jointOffset = part.from;
        return;
    }
}

// ---- CAssembly ----

CAsmRef::CAsmRef(const CAsmRef& other) : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
}

// The copy takes its reference before the old one is dropped, so assigning a reference to itself
// cannot bring the count to 0. The old pointer leaves with the copy.
CAsmRef& CAsmRef::operator=(const CAsmRef& other) {
    CAsmRef copy(other);
    std::swap(m_p, copy.m_p);
    return *this;
}

// Self-assignment works too: the pointer goes to the temporary and the swap brings it back.
CAsmRef& CAsmRef::operator=(CAsmRef&& other) noexcept {
    CAsmRef taken(std::move(other));
    std::swap(m_p, taken.m_p);
    return *this;
}

CAsmRef::~CAsmRef() {
    if (m_p) m_p->Release();
}

// No AddRef here: the count starts at 1 and the private constructor takes over that reference.
CAsmRef CAssembly::Create() { return CAsmRef(new CAssembly); }

// The count is a plain integer, so it does not guard against use from several threads at once.
void CAssembly::Release() {
    if (--m_nRefs == 0) delete this;
}

// The reference count is left alone, so existing holders stay valid, but pointers to the old parts
// do not.
void CAssembly::Reset() {
    m_strName.clear();
    m_strPackagePath.clear();
    m_nFlags = 0;
    m_nLevel = -1;
    m_scale = {1, 1, 1};
    m_category = {'M', 'I', 'S', '\0'};
    for (auto& bits : m_bits) bits.reset();
    m_nMaxColours = 1;
    m_parts.clear();
    m_members.clear();
}

// ---- Template text ----

std::string AsmTemplateText(const AsmPart* pHead) {
    // One pass fills two buffers, because all PART blocks must stand before the first JOINT block.
    CPieceBuffer parts(kAsmTemplateTextMax);
    CPieceBuffer joints(kAsmJointTextMax);
    for (const AsmPart* p = pHead; p; p = p->m_pNext.get()) {
        const char* pszName = AtomText(p->m_nName);
        parts.Add("PART %s\nDIM %.2f %.2f %.2f\nORIGIN %.2f %.2f %.2f\n%s%s", pszName,
                  double(p->m_size[0]), double(p->m_size[1]), double(p->m_size[2]),
                  double(p->m_origin[0]), double(p->m_origin[1]), double(p->m_origin[2]),
                  p->m_bNonBBox ? "NONBBOX\n" : "", p->m_bHeadPart ? "HEADPART\n" : "");
        for (size_t i = 0; i < p->m_muscleNames.size(); ++i) {
            float fValue = i < p->m_muscleValues.size() ? p->m_muscleValues[i] : 0.0f;
            // Testing the bits rather than the value means that only +0.0 counts as none; -0.0 is
            // still written with its number.
            if (std::bit_cast<uint32_t>(fValue) != 0) {
                parts.Add("MUSCLE %s %.2f\n", p->m_muscleNames[i].c_str(), double(fValue));
            } else {
                parts.Add("MUSCLE %s\n", p->m_muscleNames[i].c_str());
            }
        }
        // A sign of 0 prints a minus and any other value a space, so {0, 1, 0} gives "AXES -X  Y
        // -Z".
        auto sign = [&](size_t i) { return p->m_axisSigns[i] ? " " : "-"; };
        joints.Add("JOINT %s\nFROM %s %.2f %.2f %.2f\nAXES %sX %sY %sZ\nRANGE %d,%d %d,%d %d,%d\n"
                   "TO %s %.2f %.2f %.2f\nINIT %d %d %d\n",
                   AtomText(p->m_nJoint), AtomText(p->m_nParent), double(p->m_jointOffset[0]),
                   double(p->m_jointOffset[1]), double(p->m_jointOffset[2]), sign(0), sign(1),
                   sign(2), p->m_ranges[0], p->m_ranges[1], p->m_ranges[2], p->m_ranges[3],
                   p->m_ranges[4], p->m_ranges[5], pszName, double(p->m_jointEnd[0]),
                   double(p->m_jointEnd[1]), double(p->m_jointEnd[2]), p->m_init[0], p->m_init[1],
                   p->m_init[2]);
    }
    // The two buffers can hold 63999 and 31999 characters, so the sum may pass the limit. The cut
    // then takes the end of the joint text.
    std::string text = std::move(parts.m_text) + joints.m_text;
    if (text.size() > kAsmTemplateTextMax - 1) text.resize(kAsmTemplateTextMax - 1);
    return text;
}

// ---- Part lists ----

size_t AsmPartList::Count(const AsmPart* pHead) {
    size_t n = 0;
    for (const AsmPart* p = pHead; p; p = p->m_pNext.get()) ++n;
    return n;
}

// pTail points at the link to fill next, first the result and then the last copy's m_pNext, which
// keeps the order without a special case for the head. An empty list gives null.
std::unique_ptr<AsmPart> AsmPartList::Copy(const AsmPart* pHead) {
    std::unique_ptr<AsmPart> pCopy;
    std::unique_ptr<AsmPart>* pTail = &pCopy;
    for (const AsmPart* p = pHead; p; p = p->m_pNext.get()) {
        *pTail = std::make_unique<AsmPart>();
        (*pTail)->CopyFrom(*p);
        pTail = &(*pTail)->m_pNext;
    }
    return pCopy;
}

// Compares addresses, not names. Walking the links instead of the nodes lets the head be taken out
// like any other part.
std::unique_ptr<AsmPart> AsmPartList::Unlink(const AsmPart* pPart) {
    for (std::unique_ptr<AsmPart>* pLink = &m_pHead; *pLink; pLink = &(*pLink)->m_pNext) {
        if (pLink->get() != pPart) continue;
        // The node is taken first, since overwriting the link while it still owned the node would
        // free it. The part handed over has an empty link.
        std::unique_ptr<AsmPart> pTaken = std::move(*pLink);
        *pLink = std::move(pTaken->m_pNext);
        return pTaken;
    }
    return nullptr;
}

// A part that brings a chain of its own is attached with the whole chain.
void AsmPartList::Append(std::unique_ptr<AsmPart> pPart) {
    std::unique_ptr<AsmPart>* pLink = &m_pHead;
    while (*pLink) pLink = &(*pLink)->m_pNext;
    *pLink = std::move(pPart);
}

AsmPart* AsmPartList::Find(uint32_t nName) const {
    for (AsmPart* p = m_pHead.get(); p; p = p->m_pNext.get())
        if (p->m_nName == nName) return p;
    return nullptr;
}

void AsmPartList::HeadFirst() {
    if (!m_pHead || m_pHead->m_nName == kAtomHead) return;
    AsmPart* pHead = Find(kAtomHead);
    if (!pHead) {
        DebugLogText("MISS HEAD PASPL\n");
        return;
    }
    // Arm, HEAD, Leg becomes HEAD, Arm, Leg. HEAD must leave the chain before the old head is hung
    // behind it, or the chain would be tied to itself.
    std::unique_ptr<AsmPart> pTaken = Unlink(pHead);
    pTaken->m_pNext = std::move(m_pHead);
    m_pHead = std::move(pTaken);
}

// The bit index is the part's position in m_parts, not in this list. A part the list lacks is
// copied whole, whatever its bits say. The result is true even when a decoration merge was
// refused.
bool AsmPartList::Merge(const CAssembly& assembly) {
    for (size_t i = 0; i < assembly.m_parts.size(); ++i) {
        const AsmPart& from = *assembly.m_parts[i];
        AsmPart* pTo = Find(from.m_nName);
        if (!pTo) {
            auto pNew = std::make_unique<AsmPart>();
            pNew->CopyFrom(from);
            pNew->m_nRebuild = 1;
            Append(std::move(pNew));
            continue;
        }
        AsmPart& to = *pTo;
        // The flags have no bit set of their own, so they are replaced for every part found.
        to.m_nFlags = from.m_nFlags;
        if (assembly.HasBit(kAsmSkeletonBits, i)) {
            to.m_size = from.m_size;
            to.m_origin = from.m_origin;
            to.m_nJoint = from.m_nJoint;
            to.m_nParent = from.m_nParent;
            to.m_jointOffset = from.m_jointOffset;
            to.m_jointEnd = from.m_jointEnd;
            to.m_ranges = from.m_ranges;
            to.m_init = from.m_init;
            to.m_axisSigns = from.m_axisSigns;
            to.m_bNonBBox = from.m_bNonBBox;
            to.m_bHeadPart = from.m_bHeadPart;
            to.m_muscleNames = from.m_muscleNames;
            to.m_muscleValues = from.m_muscleValues;
        }
        if (assembly.HasBit(kAsmShapeBits, i)) {
            to.m_strSurface = from.m_strSurface;
            to.m_nWrapMode = from.m_nWrapMode;
            to.m_wrapJoints = from.m_wrapJoints;
        }
        const bool bPaint = assembly.HasBit(kAsmPaintBits, i);
        if (bPaint) {
            to.m_strPaintTexture = from.m_strPaintTexture;
            to.m_nPaintColour = from.m_nPaintColour;
            to.m_nPaintWidth = from.m_nPaintWidth;
            to.m_nPaintHeight = from.m_nPaintHeight;
            to.m_nPaintFlags = from.m_nPaintFlags;
        }
        if (assembly.HasBit(kAsmDecorationBits, i)) {
            to.AppendDecorations(from);
        } else if (!to.m_decorations.empty()) {
            // A new base paint clears the decorations painted on the old one.
            if (bPaint) {
                to.FreeDecorations();
            } else {
                // When the other part has no decorations this adds nothing, but it moves
                // m_nFirstRecolour behind the present ones, so a later Recolour leaves them as
                // they are.
                to.AppendDecorations(from);
            }
        }
        to.m_nRebuild = 1;
    }
    return true;
}

// Goes on after a match, since a name may occur more than once. Decorations in front of
// m_nFirstRecolour keep their colours.
void AsmPartList::Recolour(AsmPart* pHead, uint32_t nName, const AsmColourBlock& colours) {
    for (AsmPart* p = pHead; p; p = p->m_pNext.get()) {
        if (p->m_nName != nName) continue;
        for (size_t d = p->m_nFirstRecolour; d < p->m_decorations.size(); ++d)
            p->m_decorations[d].colours = colours;
    }
}

AsmPartList& TheAsmPartList() {
    static AsmPartList list;
    return list;
}
