#pragma once

// Archive records in a file of a temporary folder: what a record's Write leaves in the file, and
// a file of given bytes for its Read.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/File.h"
#include "testsupport/TempFolder.h"

namespace geometrytest {

class CArchiveFile {
public:
    CArchiveFile() : m_strPath((m_folder.Path() / "record.bin").string()) {}

    const std::string& Path() const { return m_strPath; }

    // Runs fnWrite on the emptied file; the bytes it wrote.
    template <class F>
    std::string Written(F&& fnWrite) {
        {
            platform::File file(m_strPath, platform::File::modeCreate | platform::File::modeWrite);
            fnWrite(file);
        }
        std::ifstream in(m_strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs fnRead on a file holding the bytes; what fnRead answers.
    template <class F>
    auto Read(const std::string& bytes, F&& fnRead) {
        m_folder.Write("record.bin", bytes);
        platform::File file(m_strPath, platform::File::modeRead);
        return fnRead(file);
    }

private:
    testsupport::CTempFolder m_folder{"archive"};
    std::string m_strPath;
};

// Little-endian bytes of a number, for expected records.
template <class T>
std::string LE(T value) {
    std::string bytes(sizeof(T), '\0');
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = char(uint8_t(static_cast<unsigned long long>(value) >> (8 * i)));
    return bytes;
}

}  // namespace geometrytest
