/*
 * Counts joystick devices by the names in a folder, without opening them.
 */
#include "platform/Joystick.h"

#include <string>
#include <system_error>

namespace platform {

uint32_t JoystickCount(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    uint32_t nCount = 0;
    for (; !ec && it != end; it.increment(ec)) {
        std::string strName = it->path().filename().string();
        // The minimum of three characters demands a digit: a bare "js" would otherwise pass the
        // search below.
        if (strName.size() < 3 || strName.compare(0, 2, "js") != 0) continue;
        if (strName.find_first_not_of("0123456789", 2) == std::string::npos) ++nCount;
    }
    return nCount;
}

}  // namespace platform
