#pragma once

// What the parser and code generator tests share beyond the compilation's surroundings: the
// code generator's options, the instructions of a listing and the messages as the cases compare
// them.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "script/compiler/Expression.h"
#include "script/compiler/tests/CompilerTestUtil.h"

namespace compilertest {

// Without STRICT and early FUNCTION binding, every warning reported; SCODE as bSCode says.
inline CompilerOptionBlock CodeGenOptions(bool bSCode) {
    CompilerOptionBlock options = kUserOptionDefaults;
    options[kOptStrict] = 0;
    options[kOptEarlyFunc] = 0;
    options[kOptSCode] = bSCode ? 1 : 0;
    options[kOptWarning] = 5;
    return options;
}

// One instruction row of a disassembly: its cell word, and "name operands" with the blanks
// squeezed.
struct CListingItem {
    std::string strCell;
    std::string strText;
    uint32_t Cell() const { return uint32_t(std::strtoul(strCell.c_str(), nullptr, 10)); }
};

inline std::vector<CListingItem> ListingItems(const std::string& strListing) {
    std::vector<CListingItem> items;
    std::istringstream in(strListing);
    for (std::string strLine; std::getline(in, strLine);) {
        if (strLine.empty() || strLine[0] == ';') continue;
        std::istringstream fields(strLine);
        CListingItem item;
        fields >> item.strCell;
        for (std::string strWord; fields >> strWord;)
            item.strText += (item.strText.empty() ? "" : " ") + strWord;
        items.push_back(std::move(item));
    }
    return items;
}

// Adds an item to a list joined by " | ".
inline void AppendItem(std::string& strOut, const std::string& strItem) {
    strOut += (strOut.empty() ? "" : " | ") + strItem;
}

// The messages, "level text" without the place before "): ", leaving out the ones about
// undeclared names.
inline std::vector<std::string> MessageTexts(const std::vector<CMessage>& messages) {
    std::vector<std::string> texts;
    for (const CMessage& m : messages) {
        if (m.strText.find("not declared") != std::string::npos) continue;
        size_t n = m.strText.find("): ");
        texts.push_back(std::to_string(m.nLevel) + " " +
                        (n == std::string::npos ? m.strText : m.strText.substr(n + 3)));
    }
    return texts;
}

}  // namespace compilertest
