#pragma once

// The children of a storage form a red-black tree of directory entries linked by their ids.
// Commits change it by single inserts and erases so that only a few entries are rewritten.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::cfb {

struct CTreeLinks {
    uint32_t nLeft = 0;
    uint32_t nRight = 0;
    uint32_t nParent = 0;
    bool bRed = false;
};

// Works on links indexed by entry id; the last slot of the vector is the black sentinel that
// stands for "no entry".
class CSiblingTree {
public:
    using Less = std::function<bool(uint32_t, uint32_t)>;

    CSiblingTree(std::vector<CTreeLinks>& links, Less less, uint32_t nRoot);

    uint32_t Nil() const { return m_nNil; }
    uint32_t Root() const { return m_nRoot; }
    // Sets the parent links of the current members from the root down.
    void LinkParents();
    void Insert(uint32_t nId);
    void Erase(uint32_t nId);
    // The members in order; false when the links do not form a tree of at most nMax members.
    bool InOrder(std::vector<uint32_t>* pIds, size_t nMax) const;
    // Ordered by Less, root black, no red child of a red node, equal black heights.
    bool IsValid(size_t nMax) const;
    // Replaces the tree by a balanced one of the given ids, which must be in order.
    void Build(const std::vector<uint32_t>& sortedIds);

private:
    CTreeLinks& L(uint32_t n) { return m_links[n]; }
    bool Red(uint32_t n) const { return m_links[n].bRed; }
    uint32_t& Child(uint32_t n, bool bLeft) { return bLeft ? L(n).nLeft : L(n).nRight; }
    // Lifts x's child on the other side into x's place; x becomes its child on this side.
    void Rotate(uint32_t x, bool bLeft);
    void Transplant(uint32_t u, uint32_t v);
    void InsertFixup(uint32_t z);
    void EraseFixup(uint32_t x);
    uint32_t BuildRange(const std::vector<uint32_t>& ids, size_t nBegin, size_t nEnd,
                        uint32_t nParent, int nDepth, int nRedDepth);

    std::vector<CTreeLinks>& m_links;
    Less m_less;
    uint32_t m_nNil;
    uint32_t m_nRoot;
};

}  // namespace platform::cfb
