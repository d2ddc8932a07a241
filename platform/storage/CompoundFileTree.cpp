/*
 * Edits a red-black tree in place inside a vector the caller owns: a change rewires links by index
 * and never moves an entry to another slot. Insert and Erase climb through parent links, which
 * Build fills in itself and LinkParents derives from the left and right links. Both edit as in a
 * plain search tree, then call a fixup that recolours and rotates where a colour rule broke.
 * InOrder and IsValid only read.
 */
#include "platform/storage/CompoundFileTree.h"

#include <utility>

namespace platform::cfb {

// The sentinel's index is fixed here, so the vector must not be empty and must keep its size while
// the tree is in use. An empty tree has that index as nRoot.
CSiblingTree::CSiblingTree(std::vector<CTreeLinks>& links, Less less, uint32_t nRoot)
    : m_links(links),
      m_less(std::move(less)),
      m_nNil(uint32_t(links.size() - 1)),
      m_nRoot(nRoot) {
    m_links[m_nNil] = CTreeLinks{m_nNil, m_nNil, m_nNil, false};
}

// Walks down without a bound, so the links must already form a tree.
void CSiblingTree::LinkParents() {
    if (m_nRoot == m_nNil) return;
    L(m_nRoot).nParent = m_nNil;
    std::vector<uint32_t> stack{m_nRoot};
    while (!stack.empty()) {
        uint32_t n = stack.back();
        stack.pop_back();
        for (uint32_t c : {L(n).nLeft, L(n).nRight}) {
            if (c == m_nNil) continue;
            L(c).nParent = n;
            stack.push_back(c);
        }
    }
}

// Order is kept: turning 10 left, with right child 20 whose left child is 15, puts 20 on top, 10
// to its left and 15 to the right of 10.
void CSiblingTree::Rotate(uint32_t x, bool bLeft) {
    uint32_t y = Child(x, !bLeft);
    Child(x, !bLeft) = Child(y, bLeft);
    if (Child(y, bLeft) != m_nNil) L(Child(y, bLeft)).nParent = x;
    L(y).nParent = L(x).nParent;
    uint32_t p = L(x).nParent;
    if (p == m_nNil)
        m_nRoot = y;
    else
        Child(p, x == L(p).nLeft) = y;
    Child(y, bLeft) = x;
    L(x).nParent = y;
}

void CSiblingTree::Insert(uint32_t z) {
    uint32_t y = m_nNil, x = m_nRoot;
    while (x != m_nNil) {
        y = x;
        x = m_less(z, x) ? L(x).nLeft : L(x).nRight;
    }
    // A new node is red, so no path's black count changes; at worst its parent is red too.
    L(z) = CTreeLinks{m_nNil, m_nNil, y, true};
    if (y == m_nNil)
        m_nRoot = z;
    else if (m_less(z, y))
        L(y).nLeft = z;
    else
        L(y).nRight = z;
    InsertFixup(z);
}

void CSiblingTree::InsertFixup(uint32_t z) {
    while (Red(L(z).nParent)) {
        uint32_t p = L(z).nParent, g = L(p).nParent;
        bool bLeft = p == L(g).nLeft;
        uint32_t y = bLeft ? L(g).nRight : L(g).nLeft;
        // With a red uncle, recolouring is enough here, but g is now red and may clash with its
        // own parent two levels up.
        if (Red(y)) {
            L(p).bRed = false;
            L(y).bRed = false;
            L(g).bRed = true;
            z = g;
            continue;
        }
        // An inner grandchild is first turned to the outside, because the rotation at g would only
        // carry it across to the other side.
        if (z == (bLeft ? L(p).nRight : L(p).nLeft)) {
            z = p;
            Rotate(z, bLeft);
            p = L(z).nParent;
            g = L(p).nParent;
        }
        L(p).bRed = false;
        L(g).bRed = true;
        Rotate(g, !bLeft);
    }
    L(m_nRoot).bRed = false;
    L(m_nNil) = CTreeLinks{m_nNil, m_nNil, m_nNil, false};
}

void CSiblingTree::Transplant(uint32_t u, uint32_t v) {
    uint32_t p = L(u).nParent;
    if (p == m_nNil)
        m_nRoot = v;
    else if (u == L(p).nLeft)
        L(p).nLeft = v;
    else
        L(p).nRight = v;
    // Also done when v is the sentinel: EraseFixup needs a parent to climb from an empty place.
    L(v).nParent = p;
}

void CSiblingTree::Erase(uint32_t z) {
    uint32_t y = z, x;
    bool bYRed = Red(y);
    if (L(z).nLeft == m_nNil) {
        x = L(z).nRight;
        Transplant(z, x);
    } else if (L(z).nRight == m_nNil) {
        x = L(z).nLeft;
        Transplant(z, x);
    } else {
        y = L(z).nRight;
        while (L(y).nLeft != m_nNil) y = L(y).nLeft;
        // From here the colour that counts is the one the successor's old place loses, not z's.
        bYRed = Red(y);
        x = L(y).nRight;
        if (L(y).nParent == z) {
            // Looks redundant, but x may be the sentinel, whose parent is not y yet.
            L(x).nParent = y;
        } else {
            Transplant(y, L(y).nRight);
            L(y).nRight = L(z).nRight;
            L(L(y).nRight).nParent = y;
        }
        Transplant(z, y);
        L(y).nLeft = L(z).nLeft;
        L(L(y).nLeft).nParent = y;
        L(y).bRed = Red(z);
    }
    if (!bYRed) EraseFixup(x);
    // Clears the parent the sentinel borrowed during the erase.
    L(m_nNil) = CTreeLinks{m_nNil, m_nNil, m_nNil, false};
}

// Paths through x are one black node short; each round mends that or passes it up to the parent.
void CSiblingTree::EraseFixup(uint32_t x) {
    while (x != m_nRoot && !Red(x)) {
        uint32_t p = L(x).nParent;
        bool bLeft = x == L(p).nLeft;
        uint32_t w = bLeft ? L(p).nRight : L(p).nLeft;
        // Turning a red sibling up gives x a black one, which the cases below expect.
        if (Red(w)) {
            L(w).bRed = false;
            L(p).bRed = true;
            Rotate(p, bLeft);
            w = bLeft ? L(p).nRight : L(p).nLeft;
        }
        uint32_t wNear = bLeft ? L(w).nLeft : L(w).nRight;
        uint32_t wFar = bLeft ? L(w).nRight : L(w).nLeft;
        // Reddening w shortens its side as well, so the shortage moves to p; a red p ends the loop
        // and is blackened below.
        if (!Red(wNear) && !Red(wFar)) {
            L(w).bRed = true;
            x = p;
            continue;
        }
        if (!Red(wFar)) {
            L(wNear).bRed = false;
            L(w).bRed = true;
            Rotate(w, !bLeft);
            w = bLeft ? L(p).nRight : L(p).nLeft;
            wFar = bLeft ? L(w).nRight : L(w).nLeft;
        }
        // The rotation adds a black node on x's side, and the blackened far child makes up for w
        // on the other.
        L(w).bRed = Red(p);
        L(p).bRed = false;
        L(wFar).bRed = false;
        Rotate(p, bLeft);
        x = m_nRoot;
    }
    L(x).bRed = false;
}

bool CSiblingTree::InOrder(std::vector<uint32_t>* pIds, size_t nMax) const {
    pIds->clear();
    std::vector<uint32_t> stack;
    uint32_t n = m_nRoot;
    while (n != m_nNil || !stack.empty()) {
        while (n != m_nNil) {
            // Checked before the slot is read: an id past the sentinel is rejected, and a loop of
            // left links stops after nMax + 1 pushes.
            if (n > m_nNil || stack.size() > nMax) return false;
            stack.push_back(n);
            n = m_links[n].nLeft;
        }
        n = stack.back();
        stack.pop_back();
        pIds->push_back(n);
        if (pIds->size() > nMax) return false;
        n = m_links[n].nRight;
    }
    return true;
}

bool CSiblingTree::IsValid(size_t nMax) const {
    std::vector<uint32_t> ids;
    if (!InOrder(&ids, nMax)) return false;
    // The strict comparison also rejects an entry listed twice.
    for (size_t i = 1; i < ids.size(); ++i)
        if (!m_less(ids[i - 1], ids[i])) return false;
    if (m_nRoot == m_nNil) return true;
    if (Red(m_nRoot)) return false;
    struct Item { uint32_t n; int nBlack; };
    std::vector<Item> stack{{m_nRoot, 0}};
    // The first empty place reached sets the black height that the others must match.
    int nHeight = -1;
    while (!stack.empty()) {
        auto [n, nBlack] = stack.back();
        stack.pop_back();
        if (!Red(n)) ++nBlack;
        for (uint32_t c : {m_links[n].nLeft, m_links[n].nRight}) {
            if (c == m_nNil) {
                if (nHeight < 0) nHeight = nBlack;
                if (nBlack != nHeight) return false;
                continue;
            }
            if (Red(n) && Red(c)) return false;
            stack.push_back({c, nBlack});
        }
    }
    return true;
}

void CSiblingTree::Build(const std::vector<uint32_t>& sortedIds) {
    int nMaxDepth = 0;
    for (size_t n = sortedIds.size(); n > 1; n /= 2) ++nMaxDepth;
    // Nodes on the deepest level of an incomplete tree are red; all others black, so every
    // path counts the same black nodes.
    bool bPerfect = ((sortedIds.size() + 1) & sortedIds.size()) == 0;
    // Five ids give depth 2 and are not perfect, so the two nodes at depth 2 are red; seven fill
    // their levels and stay black, as -1 matches no depth.
    m_nRoot = BuildRange(sortedIds, 0, sortedIds.size(), m_nNil, 0,
                         bPerfect || nMaxDepth == 0 ? -1 : nMaxDepth);
}

uint32_t CSiblingTree::BuildRange(const std::vector<uint32_t>& ids, size_t nBegin, size_t nEnd,
                                  uint32_t nParent, int nDepth, int nRedDepth) {
    if (nBegin >= nEnd) return m_nNil;
    size_t nMid = nBegin + (nEnd - nBegin) / 2;
    uint32_t n = ids[nMid];
    L(n).nParent = nParent;
    L(n).bRed = nDepth == nRedDepth;
    L(n).nLeft = BuildRange(ids, nBegin, nMid, n, nDepth + 1, nRedDepth);
    L(n).nRight = BuildRange(ids, nMid + 1, nEnd, n, nDepth + 1, nRedDepth);
    return n;
}

}  // namespace platform::cfb
