// Format texts of SPrintF come from scripts: whatever the format and the values, the formatter
// writes inside its buffer and answers a count that fits it, or -1.
//
// Input: the format, a zero byte, then values of 9 bytes each (a kind byte and 8 payload bytes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/CompilerFuzzStart.h"
#include "script/runtime/Poly.h"
#include "script/runtime/PolyPrintF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartCompilerOnce();
    const char* pBegin = reinterpret_cast<const char*>(data);
    const char* pZero = static_cast<const char*>(std::memchr(pBegin, 0, size));
    const std::string strFormat(pBegin, pZero ? size_t(pZero - pBegin) : size);
    std::deque<std::string> texts;
    std::vector<CPoly> values;
    for (size_t at = pZero ? size_t(pZero - pBegin) + 1 : size; at + 9 <= size && values.size() < 16;
         at += 9) {
        uint64_t nPayload;
        std::memcpy(&nPayload, data + at + 1, 8);
        switch (data[at] % 6) {
            case 0: values.push_back(CPoly::Nil()); break;
            case 1: values.push_back(CPoly::Bool(uint32_t(nPayload))); break;
            case 2: values.push_back(CPoly::Int(int32_t(nPayload))); break;
            case 3: {
                double d;
                std::memcpy(&d, &nPayload, sizeof d);
                values.push_back(CPoly::Real(d));
                break;
            }
            case 4: values.push_back(CPoly::Color(uint32_t(nPayload))); break;
            default: {
                const std::string& text = texts.emplace_back(reinterpret_cast<const char*>(data + at + 1), 8);
                values.push_back(CPoly::String(text.data(), uint32_t(nPayload % 9)));
                break;
            }
        }
    }
    // Exactly the room given, so that a write past it is caught.
    const size_t nRoom = 1 + data[0] % 64;
    std::vector<char> out(nRoom);
    int n = PolyPrintF(out.data(), out.size(), strFormat.c_str(), uint32_t(values.size()),
                       values.data());
    if (n < -1 || (n >= 0 && size_t(n) >= nRoom)) abort();
    return 0;
}
