// Store containers from peers and the shop: opens the input, reads every entry whole and raw,
// and runs the record readers. Whatever the bytes, a read delivers no more than the entry's
// size and a failed open leaves the reader empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/content/Store.h"
#include "base/testing/StorePortsFake.h"
#include "platform/testing/HostControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platformtest::CMemoryFile inFile("store_in");
    static basetest::CStorePortsFake hooks;
    inFile.Fill(data, size);

    CStore store;
    if (store.Open(inFile.Path().c_str()) != kResultOk) {
        if (store.IsOpen() || !store.Entries().empty() || store.Kind() != -1) abort();
        return 0;
    }
    std::vector<uint8_t> buffer;
    for (const StoreEntry& entry : store.Entries()) {
        // Entries larger than the input cannot be sound; keep the fuzzer's memory small.
        if (entry.nSize <= size * 1100 + 1024) {
            buffer.assign(entry.nSize, 0);
            if (store.Read(&entry, buffer.data(), entry.nSize) > entry.nSize) abort();
        }
        if (entry.nStoredSize <= size) {
            buffer.assign(entry.nStoredSize, 0);
            if (store.ReadRaw(&entry, buffer.data(), entry.nStoredSize) > entry.nStoredSize) abort();
        }
    }
    std::vector<uint8_t> records(4 * kOutfitRecordSize);
    store.ReadOutfit(records, 4);
    int parts[2];
    SubPartMesh* outfits[2] = {reinterpret_cast<SubPartMesh*>(&parts[0]),
                               reinterpret_cast<SubPartMesh*>(&parts[1])};
    store.ReadOutfit2(outfits, 2);
    int assembly = 0;
    store.ReadAssembly(*reinterpret_cast<CAssembly*>(&assembly));
    DIBHandle hDIB;
    int32_t nWidth = 0, nHeight = 0;
    if (store.ReadThumbnail(hDIB, nWidth, nHeight) == kResultOk && !DIBHolds(hDIB)) abort();
    store.CreateResourceCopy();
    hooks.m_cache.clear();
    hooks.m_parts.clear();
    hooks.m_assemblyTexts.clear();
    return 0;
}
