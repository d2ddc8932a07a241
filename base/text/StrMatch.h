#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Matching cores of the script string functions and the compiler's name suggestions. Texts are
// 8-bit with explicit lengths; nothing here allocates, and comparison is case-sensitive unless
// said otherwise.

struct CStrCopyEnd {
    char* m_pDest;          // the destination as given
    const char* m_pSrcEnd;  // behind the last source character read
};

// Copies up to and including the source's NUL, at most n characters; when n runs out first a
// NUL follows them, so up to n + 1 bytes are written.
CStrCopyEnd StrCopyN(char* pDest, const char* pSrc, size_t n);
// Copies at most n characters and stops after copying one of code 32 or less (a blank or the
// NUL); when n runs out first a NUL follows. A word ended by a blank is not terminated.
void StrCopyWord(char* pDest, const char* pSrc, size_t n);

// The four-character phonetic code: an upper-case first letter and three digits, "0000" for a
// text without letters. Writes exactly four characters and no terminator.
void SoundexCode(std::string_view text, char* pCode4);

// Edit cost from text 1 to text 2: an unmatched character of text 1 costs 6, of text 2 1, a
// substitution 3. Texts longer than 31 characters give 0x7FFFFFFF.
int32_t StrEditCost(std::string_view text1, std::string_view text2);

// Both texts hold the same set of byte values (order, repetitions and NUL bytes ignored). Two
// empty texts are alike, one empty text is not.
bool SameCharSet(std::string_view text1, std::string_view text2);
// The same after clearing bit 5 of every byte: "a" and "A" count as one, and a blank counts
// as the NUL it then is.
bool SameCharSetNoCase(std::string_view text1, std::string_view text2);

// "?" matches any one character and "*" the rest; characters after the first "*" are never
// looked at. Texts of another length than the pattern need a "*" in it.
bool WildMatch(std::string_view pattern, std::string_view text);

// True when the NUL-terminated pattern's tokens (separated by characters up to 32) occur in
// the text in their order, each as a whole word.
bool TokensMatch(const char* pszPattern, std::string_view text);

// The first occurrence of the pattern that starts at or after nStart, or -1. A start outside
// the text, an empty pattern or one longer than the rest give -1.
ptrdiff_t StrTranFind(std::string_view pattern, std::string_view text, ptrdiff_t nStart);
// The occurrences that start at or after nStart, overlapping ones included.
ptrdiff_t StrTranCount(std::string_view pattern, std::string_view text, ptrdiff_t nStart);

// The ELF hash over the bytes taken as signed characters; 0 for an empty text.
uint32_t ElfHashText(std::string_view text);

int BitCount(uint32_t nValue);

// Does nothing; stands where a routine of two arguments is needed and none is wanted.
void NoOperation(const void* pFirst, const void* pSecond);
