// Class texts come from actor packages and imports of other users; copying a class renames the
// header of any such text. The rename must keep the rest of the text byte for byte, keep the
// length limit, and leave a text it cannot rename as it was.
// Input: the old name, "\n", the new name, "\n", the class text.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/compiler/SourceText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t nFirst = input.find('\n');
    if (nFirst == std::string_view::npos) return 0;
    size_t nSecond = input.find('\n', nFirst + 1);
    if (nSecond == std::string_view::npos) return 0;
    const std::string_view oldName = input.substr(0, nFirst);
    const std::string_view newName = input.substr(nFirst + 1, nSecond - nFirst - 1);
    const std::string original(input.substr(nSecond + 1));
    std::string text = original;
    EClassRename result = RenameClassHeader(text, oldName, newName);
    if (result != EClassRename::Renamed) {
        if (text != original) abort();
        return 0;
    }
    // Some place of the header that held the old name (in any case) holds the new one, padded
    // to the old length; everything before and after it is as it was.
    if (text.size() > original.size() && text.size() >= kClassTextLimit) abort();
    std::string strName(newName);
    if (strName.size() < oldName.size()) strName.resize(oldName.size(), ' ');
    if (text.size() != original.size() - oldName.size() + strName.size()) abort();
    size_t nDiffer = 0;
    while (nDiffer < original.size() && text[nDiffer] == original[nDiffer]) ++nDiffer;
    for (size_t nAt = 0; nAt <= nDiffer && nAt + oldName.size() <= original.size(); ++nAt) {
        bool bOld = true;
        for (size_t i = 0; bOld && i < oldName.size(); ++i)
            bOld = std::toupper(uint8_t(original[nAt + i])) == std::toupper(uint8_t(oldName[i])) ||
                   (uint8_t(original[nAt + i]) >= 0x80 && uint8_t(oldName[i]) >= 0x80);
        if (bOld && text.compare(nAt, strName.size(), strName) == 0 &&
            text.compare(nAt + strName.size(), std::string::npos, original, nAt + oldName.size()) ==
                0)
            return 0;
    }
    abort();
}
