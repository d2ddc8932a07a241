// Reply header lines come from any server a script names, cookie-store lines from a file other
// programs may write. Each input line is fed to both.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/web/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    platform::CHttpAnswer answer;
    answer.m_bSent = true;
    for (size_t nAt = 0; nAt <= text.size();) {
        size_t nEnd = text.find('\n', nAt);
        std::string_view line = text.substr(nAt, nEnd == std::string_view::npos ? nEnd : nEnd - nAt + 1);
        platform::AddHttpHeaderLine(answer, line);
        std::optional<std::string> cookie =
            platform::HttpCookieLineFor(line, "www.example.test", "/a/b", false, 1000);
        // A cookie sent is always a name, an equals sign and a value.
        if (cookie && cookie->find('=') == std::string::npos) abort();
        if (nEnd == std::string_view::npos) break;
        nAt = nEnd + 1;
    }
    for (uint32_t nQuery = 0; nQuery < 50; ++nQuery) (void)platform::HttpQueryHeader(answer, nQuery);
    return 0;
}
