#pragma once

// The files of a folder by age, as the utility library (Ovutil) lists them, and the byte-wise
// sort of such lists.
#include <string>
#include <vector>

// Adds one text per file of the search pattern (dot files and folders left out): its age (now
// minus its last change, in 100 ns) as "%8x%8x" of the high and low 32 bits, then its name, so
// that sorting the texts sorts the files by age. Empties the array first unless bAppend is set.
// Answers the number of texts in the array.
int TimeFlaggedDirToStrArray(const char* pszPattern, std::vector<std::string>& array, bool bAppend);

// Texts compared byte by byte, as unsigned characters: <0, 0 or >0.
using StringCompare = int (*)(const std::string& a, const std::string& b);
int CompareStringsAsc(const std::string& a, const std::string& b);
int CompareStringsDesc(const std::string& a, const std::string& b);
void StrArraySort(std::vector<std::string>& array, StringCompare fnCompare);
