// A file dropped from the desktop with Shift becomes a link whose name comes from the file's
// title: whatever the dropped path holds, the name stays one plain name in the house's folder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/frame/FrameDrop.h"
#include "base/files/FileTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string strPath(reinterpret_cast<const char*>(data), size);
    const std::string strFolder = "/house";
    const auto link = DropLinkPath(strFolder, "Link to ", strPath);
    if (!link) return 0;
    if (link->rfind(strFolder + "/", 0) != 0) abort();
    const std::string strName = link->substr(strFolder.size() + 1);
    if (!IsPlainFileName(strName) || !IsValidFileName(strName.c_str())) abort();
    if (strName.size() < 4 || strName.substr(strName.size() - 4) != ".LNK") abort();
    return 0;
}
