// Compound files from outside: opens the input, walks every storage and stream, then changes
// it, commits, and requires that what was written opens and reads again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/testing/HostControl.h"

namespace {

using namespace platform;

constexpr uint32_t kRO = STGM_READ | STGM_SHARE_DENY_WRITE;
constexpr uint32_t kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kChild = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Reads everything below the storage; false when an element that was listed cannot be read.
bool Walk(CStorage& stg, int nDepth) {
    std::vector<CStatStg> elements;
    if (stg.EnumElements(&elements) != S_OK) return false;
    std::vector<uint8_t> buf(3000);
    for (const CStatStg& st : elements) {
        if (st.nType == STGTY_STREAM) {
            std::unique_ptr<CStream> pStream;
            if (stg.OpenStream(st.strName, kChild, &pStream) != S_OK) continue;  // a name 1252 lacks
            CStatStg opened;  // names that 1252 lacks may lead to another element
            if (pStream->Stat(&opened) != S_OK) return false;
            uint64_t nTotal = 0;
            for (uint32_t n = 1; n > 0; nTotal += n)
                if (pStream->Read(buf.data(), uint32_t(buf.size()), &n) != S_OK) return false;
            if (nTotal != opened.nSize) return false;
            pStream->Seek(-1, STREAM_SEEK_END);
            continue;
        }
        std::unique_ptr<CStorage> pSub;
        if (nDepth < 64 && stg.OpenStorage(st.strName, kChild, &pSub) == S_OK && !Walk(*pSub, nDepth + 1))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platformtest::CMemoryFile file("compound_file");
    file.Fill(data, size);
    const std::string& path = file.Path();
    std::unique_ptr<CStorage> pRoot;
    if (CompoundFile::Open(path, kRO, &pRoot) != S_OK) return 0;
    if (!Walk(*pRoot, 0)) abort();  // an accepted file must read whole
    pRoot.reset();

    // Change the accepted file and commit: our own result must open and read again.
    if (CompoundFile::Open(path, kRW, &pRoot) != S_OK) abort();
    std::vector<CStatStg> elements;
    pRoot->EnumElements(&elements);
    if (!elements.empty()) pRoot->DestroyElement(elements[size % elements.size()].strName);
    std::unique_ptr<CStream> pStream;
    if (pRoot->CreateStream("fuzz", kRW | STGM_CREATE, &pStream) == S_OK) {
        std::vector<uint8_t> bytes(size % 2 ? 5000 : 100, uint8_t(size));
        pStream->Write(bytes.data(), uint32_t(bytes.size()));
        pStream.reset();
    }
    if (pRoot->Commit() != S_OK) abort();
    pRoot.reset();
    if (CompoundFile::Open(path, kRO, &pRoot) != S_OK || !Walk(*pRoot, 0)) abort();
    return 0;
}
