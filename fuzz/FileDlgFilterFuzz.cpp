// A script's file-dialog filter ("text|pattern|...||") becomes the platform dialog's form: any
// text gives pairs of text and pattern, never an empty pattern and never a trailing bar.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "spaces/vhcall/VhUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string out = VhFileDlgFilter(text);
    if (out.empty()) return 0;
    // No pattern is empty: a pair without one takes its text.
    if (out.back() == '|') abort();
    size_t nBars = 0;
    for (char c : out) nBars += c == '|';
    // Text and pattern alternate: an odd number of bars.
    if (nBars % 2 != 1) abort();
    // The result is stable: given again, it stays as it is.
    if (VhFileDlgFilter(out) != out) abort();
    return 0;
}
