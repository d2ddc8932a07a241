#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The tool library's (Misctool) small text functions that several subsystems share: numbers with
// thousands separators, splicing a text into a buffer, doubled backslashes, prefix tests, string
// arrays and the merge sort of the program's singly linked lists.

// ---- Thousands separator ----

// The program-wide separator, "," until the start-up sets it.
char ThousandsSeparator();
void SetThousandsSeparator(char chSep);
// From the user's locale: its separator when that is one 1252 character, else ",".
void ThousandsSeparatorFromLocale();
// The separator of a locale's UTF-8 separator text, as ThousandsSeparatorFromLocale picks it.
char ThousandsSeparatorOf(std::string_view strLocaleSep);

// Room for the longest result: ten digits, three separators and the terminator.
inline constexpr size_t kUIntTextSize = 14;
// The decimal digits grouped by three with the separator (1234567 → "1,234,567"); pszBuf must
// hold kUIntTextSize characters. Returns pszBuf.
char* UIntToText(uint32_t nValue, char* pszBuf);

// ---- Buffers and prefixes ----

// Replaces the characters nFirst to nLast (both included) of the buffer's text by the new text,
// moving the rest with its terminator; -1 lengths are measured. The buffer must hold the
// result. An empty new text just removes the characters. Returns the change in length.
int StrSplice(char* pBuf, int nUnusedSize, int nLength, int nFirst, int nLast, const char* pNew,
              int nNewLength);

// Copies the text doubling every backslash; stops after the terminator or when nSize characters
// are written (then without a terminator). Returns pszTarget.
char* DoubleBackslashes(const char* pszSource, char* pszTarget, size_t nSize);

// 1 when the text begins with the prefix, letters compared without regard to 1252 case.
int StrStartsWithNoCase(std::string_view text, std::string_view prefix);

// ---- String arrays ----

// Index of the first element equal to the text (without regard to case with bNoCase), or -1.
int StrArrayFind(const std::vector<std::string>& array, std::string_view text, bool bNoCase);
void StrArrayAssign(const std::vector<std::string>& source, std::vector<std::string>& target);
// The pieces between line feeds and carriage returns, empty ones left out; a text without any
// piece gives one empty entry.
void TextToStrArray(std::string_view text, std::vector<std::string>& array);

// ---- Linked lists ----

// Sorts a singly linked list whose nodes link through the member pLink (so one node can sit in
// several lists through different links) by a bottom-up merge over four lists. fnCompare(a, b)
// > 0 puts b before a; equal nodes keep their order. Returns the new first node; *pnCount
// gets the number of nodes when asked for.
template <class TNode, class TCompare>
TNode* SortLinkedList(TNode* pFirst, TNode* TNode::*pLink, TCompare fnCompare,
                      int* pnCount = nullptr) {
    // A list with its last node, so that nodes are appended in order.
    struct CList {
        TNode* pHead = nullptr;
        TNode* pTail = nullptr;
    };
    auto append = [pLink](CList& list, TNode* pNode) {
        pNode->*pLink = nullptr;
        if (list.pTail)
            list.pTail->*pLink = pNode;
        else
            list.pHead = pNode;
        list.pTail = pNode;
    };
    auto take = [pLink](CList& list) {
        TNode* pNode = list.pHead;
        list.pHead = pNode->*pLink;
        if (!list.pHead) list.pTail = nullptr;
        return pNode;
    };

    // Dealing to the tails keeps each run of the first list ahead of its partner in the
    // second, which makes the merges stable.
    CList lists[4];
    int nCount = 0;
    for (TNode* pNode = pFirst; pNode; ++nCount) {
        TNode* pNext = pNode->*pLink;
        append(lists[nCount & 1], pNode);
        pNode = pNext;
    }
    if (pnCount) *pnCount = nCount;
    if (nCount == 0) return nullptr;

    CList* pSource = &lists[0];
    CList* pTarget = &lists[2];
    for (int nRun = 1; pSource[1].pHead; nRun *= 2) {
        pTarget[0] = {};
        pTarget[1] = {};
        for (int nTarget = 0; pSource[0].pHead || pSource[1].pHead; nTarget ^= 1) {
            int nLeftA = nRun, nLeftB = nRun;
            while ((nLeftA && pSource[0].pHead) || (nLeftB && pSource[1].pHead)) {
                bool bTakeB = !(nLeftA && pSource[0].pHead) ||
                              ((nLeftB && pSource[1].pHead) &&
                               fnCompare(pSource[0].pHead, pSource[1].pHead) > 0);
                if (bTakeB) {
                    append(pTarget[nTarget], take(pSource[1]));
                    --nLeftB;
                } else {
                    append(pTarget[nTarget], take(pSource[0]));
                    --nLeftA;
                }
            }
        }
        std::swap(pSource, pTarget);
    }
    return pSource[0].pHead;
}

// ---- Resources and hooks ----

// The text of a string resource of the program's resource pack; none when missing or empty.
std::optional<std::string> LoadResourceString(uint32_t nId);

// Hooks for opening URLs inside the program and converting pictures on import: nothing yet.
int UrlOpenStub(const char* pszUrl);
int FileConvertPicStub(const char* pszFile, int nSecond);
