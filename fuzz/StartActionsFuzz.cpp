// The update level comes from a file of the installation, the action lists from settings an
// update or an administrator writes. Splitting never loses or invents a byte, and a level is
// read without overflow.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/StartActions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)UpdateLevelOf(text);

    // Joined with one separator each, the entries give the list back, without a final one.
    std::string strJoined;
    size_t nSeparators = 0;
    for (std::string_view entry : SplitActionList(text)) {
        if (entry.data() < text.data() || entry.data() + entry.size() > text.data() + text.size())
            abort();
        if (entry.find_first_of(",;") != std::string_view::npos) abort();
        if (nSeparators++) strJoined += text[size_t(entry.data() - text.data()) - 1];
        strJoined += entry;
    }
    std::string_view rest(text);
    if (!rest.empty() && (rest.back() == ',' || rest.back() == ';')) rest.remove_suffix(1);
    if (strJoined != rest) abort();
    return 0;
}
