// Wall, floor and ceiling records of room files from other users, with the records of their
// props. An accepted section is written again; reading that and writing it once more must give
// the same bytes (the first pass may drop a routine atom the table does not hold).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/FuzzWall.h"
#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "rooms/Props.h"
#include "rooms/RoomSurface.h"

namespace {

std::string Rewritten(const CWall& wall, const std::string& strPath) {
    {
        platform::File file(strPath, platform::File::modeCreate | platform::File::modeWrite);
        if (!wall.Write(file)) abort();
    }
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static platformtest::CMemoryFile inFile("section_in");
    static platformtest::CMemoryFile outFile("section_out");
    inFile.Fill(pData, nSize);
    CFuzzWall wall;
    {
        platform::File file(inFile.Path(), platform::File::modeRead);
        if (!wall.Read(file)) return 0;
    }
    if (size_t(wall.m_nProps) != wall.m_ppProps.size()) abort();
    std::string first = Rewritten(wall, outFile.Path());
    CFuzzWall back;
    {
        platform::File file(outFile.Path(), platform::File::modeRead);
        if (!back.Read(file)) abort();
    }
    if (Rewritten(back, outFile.Path()) != first) abort();
    return 0;
}
