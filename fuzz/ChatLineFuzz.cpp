// A line from a script or the keyboard is broken for the balloon and scanned for its tags: any
// bytes keep their length, only blanks and bars become line feeds, and every tag is a non-empty
// piece of the line without its brackets.
#include <cstdint>
#include <string>

#include "app/chat/ChatSay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool bPlugin = (data[0] & 1) != 0;
    const std::string strIn(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string strLine = strIn;
    BreakChatLine(strLine, bPlugin);
    if (strLine.size() != strIn.size()) __builtin_trap();
    for (size_t i = 0; i < strIn.size(); ++i)
        if (strLine[i] != strIn[i] && !(strLine[i] == '\n' && (strIn[i] == ' ' || strIn[i] == '|')))
            __builtin_trap();
    for (const std::string& strTag : ChatLineTags(strLine))
        if (strTag.empty() || strTag.find('>') != std::string::npos ||
            strLine.find("<" + strTag + ">") == std::string::npos)
            __builtin_trap();
    return 0;
}
