#pragma once

// The sub-part deletion without a window: the owner's parts as a tree with check boxes
// (CSubPartCtrl's items and rules) and the removal of the checked parts from the owner actor,
// its template file, its part graphics and the worn part list. Main thread only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CActor;
class CTemplate;

inline constexpr uint32_t kDeleteSubPartTemplate = 542;
inline constexpr int kIdSubPartTree = 1083;
inline constexpr int kIdSubPartPlace = 1116;
// The most parts one deletion collects.
inline constexpr size_t kSubPartMax = 8000;

class CSubPartTree {
public:
    struct CItem {
        int32_t nPart = -1;
        std::string strName;
        int32_t nParent = -1;           // item index, -1 at the top
        std::vector<int32_t> children;  // item indexes, sorted by name
        bool bChecked = false;
        bool bProtected = false;
    };

    // 1 after construction; while false every protected item is unchecked after each click.
    bool m_bProtectionOff = true;
    // When set, checking an item checks all its descendants.
    bool m_bPropagate = false;

    // The actor's current template: the first child of ORIGIN and its siblings at the top,
    // children under their parts, each sorted by name; a part met again (a loop in the links)
    // ends its level. Part 0 and every part it hangs below are protected.
    void Fill(CActor* pActor);
    CActor* Actor() const { return m_pActor; }
    const std::vector<CItem>& Items() const { return m_items; }
    const std::vector<int32_t>& TopItems() const { return m_top; }
    // The item's part index; -1 for no item.
    int32_t GetPart(int32_t nItem) const;
    // The item showing the part; -1 for none.
    int32_t FindPart(int32_t nPart) const;
    bool IsChecked(int32_t nItem) const;
    void SetChecked(int32_t nItem, bool bChecked);
    // Checked items under every top-level item.
    size_t CountChecked() const;
    // The checked items depth first (a parent before its children, the top-level items in
    // order), at most nMax.
    std::vector<int32_t> CollectChecked(size_t nMax) const;
    // The posted check-box click: a check passed down, then the protected items unchecked while
    // protection is on. The caller then tells the dialog that the tree changed.
    void OnCheckClicked();

private:
    int32_t Insert(int32_t nParent, int32_t nPart, const char* pszName);

    CActor* m_pActor = nullptr;
    std::vector<CItem> m_items;
    std::vector<int32_t> m_top;
};

// The parts and every part below them in the template's links, in part order.
std::vector<int32_t> PartsWithDescendants(const CTemplate& tmpl, std::span<const int32_t> parts);
// Removes the parts, and the parts hanging below them, from the owner actor: the template text
// without them written to "owner.tpl", their worn-list entries unlinked and freed, the graphics
// records of the other parts moved in order into a smaller array (their chunks renumbered) and
// the removed ones freed, the actor rebuilt from the file, the studio preview reverted and the
// studio marked modified. False, with nothing changed, without an actor or parts, for HEAD or a
// part it hangs below, or when the file cannot be written.
bool DeleteSubParts(CActor* pActor, std::span<const int32_t> checked);
