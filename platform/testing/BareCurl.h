#pragma once

#include <string>

// libcurl called directly, with nothing of the program's around it: the reference that the HTTP
// job benchmark measures against. One GET whose body goes through stdio into the file.
namespace platform::testing {

// False when the library cannot be used or the request fails.
bool BareCurlFetchToFile(const std::string& strUrl, const std::string& strPath);

}  // namespace platform::testing
