/*
 * Creates uniquely named folders below TestRoot, which must be set before the first one is made,
 * and deletes them with their contents.
 */
#include "testsupport/TempFolder.h"

#include <atomic>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {
// Shared by all hints, so two folders made with the same hint still differ, such as tmp-0 and
// tmp-1.
std::atomic<int> g_nNext{0};
}

CTempFolder::CTempFolder(const std::string& strHint) {
    m_path = TestRoot() / (strHint + "-" + std::to_string(g_nNext++));
    std::filesystem::create_directories(m_path);
}

CTempFolder::~CTempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path CTempFolder::Write(const std::string& strRelative,
                                         const std::string& strContent) const {
    std::filesystem::path p = m_path / strRelative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << strContent;
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

}  // namespace testsupport
