/*
 * Helpers that tests use to write, read, list and check compound files. Most work through an open
 * CStorage: PutStream and GetStream move one stream, while ReadAll and ExpectedListing walk the
 * whole hierarchy recursively and flatten it into a map or sorted text. CheckTreesOnDisk instead
 * takes a path and parses the raw bytes itself, from header to allocation table to directory, so
 * it judges what is really on disk. Nothing is kept between calls.
 */
#include "platform/tests/storage/CompoundFileTestUtil.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/storage/CompoundFileFormat.h"
#include "platform/storage/CompoundFileTree.h"
#include "platform/text/Text1252.h"

namespace platform::cfbtest {

// The bytes depend only on the seed and position, so a shorter result is a prefix of a longer one
// with the same seed. A mismatch can therefore be reproduced exactly.
std::string Pattern(size_t nSize, uint32_t nSeed) {
    std::string s(nSize, '\0');
    uint32_t x = nSeed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23 because the low bits of this kind of generator repeat with very
        // short periods.
        c = char(x >> 16);
    }
    return s;
}

uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : data) {
        crc ^= c;
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when a 1 is shifted out. Empty input skips the loops and
        // returns 0.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A file that cannot be opened gives an empty string, not an error; CheckTreesOnDisk then reports
// it as "bad header".
std::string FileBytes(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces an existing target, and throws std::filesystem::filesystem_error if the copy fails.
void CopyFile(const std::string& strFrom, const std::string& strTo) {
    std::filesystem::copy_file(strFrom, strTo, std::filesystem::copy_options::overwrite_existing);
}

std::string FixturePath(const std::string& strName) {
    return std::string(TESS_PLATFORM_TESTS) + "/fixtures/compoundfile/" + strName;
}

bool PutStream(CStorage& stg, const std::string& strName, const std::string& strData) {
    std::unique_ptr<CStream> pStream;
    if (stg.CreateStream(strName, kRW | STGM_CREATE, &pStream) != S_OK) return false;
    uint32_t nWritten = 0;
    // A short write counts as failure even when the call itself returns S_OK.
    return pStream->Write(strData.data(), uint32_t(strData.size()), &nWritten) == S_OK &&
           nWritten == strData.size();
}

// Returns nullopt if the open or any read fails, so a partly read stream is never handed back; an
// empty stream gives an empty string.
std::optional<std::string> GetStream(CStorage& stg, const std::string& strName) {
    std::unique_ptr<CStream> pStream;
    if (stg.OpenStream(strName, kRO, &pStream) != S_OK) return std::nullopt;
    std::string out;
    char buf[7001];
    for (;;) {
        // Only a successful read of zero bytes ends the loop. Full reads start at 0, 7001, 14002
        // and so on, so they drift across power-of-two boundaries.
        uint32_t n = 0;
        if (pStream->Read(buf, sizeof buf, &n) != S_OK) return std::nullopt;
        if (n == 0) break;
        out.append(buf, n);
    }
    return out;
}

std::vector<std::string> Names(CStorage& stg) {
    std::vector<CStatStg> elements;
    stg.EnumElements(&elements);
    std::vector<std::string> names;
    for (const CStatStg& st : elements) names.push_back(st.strName);
    return names;
}

namespace {

void ReadAllInto(CStorage& stg, const std::string& strPrefix,
                 std::map<std::string, std::string>& out) {
    std::vector<CStatStg> elements;
    stg.EnumElements(&elements);
    for (const CStatStg& st : elements) {
        if (st.nType == STGTY_STREAM) {
            out[strPrefix + st.strName] = GetStream(stg, st.strName).value_or("<unreadable>");
            continue;
        }
        // The trailing slash marks a storage, so even an empty one leaves a key in the map.
        out[strPrefix + st.strName + "/"] = "";
        std::unique_ptr<CStorage> pSub;
        if (stg.OpenStorage(st.strName, kRO, &pSub) == S_OK)
            ReadAllInto(*pSub, strPrefix + st.strName + "/", out);
    }
}

std::string ClsidText(const Clsid& c) {
    if (std::all_of(c.begin(), c.end(), [](uint8_t b) { return b == 0; })) return "";
    char buf[64];
    snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
             unsigned(cfb::Get32(&c[0])), unsigned(cfb::Get16(&c[4])),
             unsigned(cfb::Get16(&c[6])), c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15]);
    return buf;
}

void ListInto(CStorage& stg, const std::string& strPrefix, std::vector<std::string>& lines) {
    std::vector<CStatStg> elements;
    stg.EnumElements(&elements);
    char buf[400];
    for (const CStatStg& st : elements) {
        // Only the printed path is converted to UTF-8; lookups below keep using the name as
        // enumerated.
        std::string path = strPrefix + AnsiToUtf8(st.strName);
        if (st.nType == STGTY_STREAM) {
            std::string data = GetStream(stg, st.strName).value_or("");
            snprintf(buf, sizeof buf, "F %s %zu %08x", path.c_str(), data.size(),
                     unsigned(Crc32(data)));
            lines.push_back(buf);
            continue;
        }
        snprintf(buf, sizeof buf, "D %s %s %08x", path.c_str(), ClsidText(st.clsid).c_str(),
                 unsigned(st.nStateBits));
        lines.push_back(buf);
        std::unique_ptr<CStorage> pSub;
        if (stg.OpenStorage(st.strName, kRO, &pSub) == S_OK) ListInto(*pSub, path + "/", lines);
    }
}

}  // namespace

std::map<std::string, std::string> ReadAll(CStorage& stg) {
    std::map<std::string, std::string> out;
    ReadAllInto(stg, "", out);
    return out;
}

std::string ExpectedListing(CStorage& root) {
    std::vector<std::string> lines;
    ListInto(root, "", lines);
    // Sorting makes the text independent of enumeration order. The root line is added afterwards,
    // so it stays first.
    std::sort(lines.begin(), lines.end());
    CStatStg st;
    root.Stat(&st);
    std::string out = "R " + ClsidText(st.clsid) + "\n";
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Returns an empty string when every check passes, otherwise a short reason.
std::string CheckTreesOnDisk(const std::string& strPath) {
    using namespace cfb;
    std::string file = FileBytes(strPath);
    auto bytes = reinterpret_cast<const uint8_t*>(file.data());
    CHeader h;
    if (file.size() < kHeaderSize || CHeader::Parse(bytes, &h) != S_OK) return "bad header";
    const size_t ss = size_t(1) << h.nSectorShift, nPer = ss / 4;
    auto sector = [&](uint32_t s) -> const uint8_t* {
        // The header takes the first sector-sized slot, hence the plus one: with 512-byte sectors,
        // sector 3 starts at 2048. A sector not wholly inside the file gives nullptr.
        size_t off = (size_t(s) + 1) * ss;
        return off + ss <= file.size() ? bytes + off : nullptr;
    };
    std::vector<uint32_t> fatLocs(h.difat.begin(),
                                  h.difat.begin() + std::min<size_t>(h.nFatSectors, kHeaderDifatCount));
    for (uint32_t s = h.nDifatStart; fatLocs.size() < h.nFatSectors;) {
        const uint8_t* p = sector(s);
        if (!p) return "bad DIFAT";
        // The last slot of each DIFAT sector links to the next one, so a 512-byte sector holds 127
        // locations, not 128.
        for (size_t k = 0; k + 1 < nPer && fatLocs.size() < h.nFatSectors; ++k)
            fatLocs.push_back(Get32(p + 4 * k));
        s = Get32(p + 4 * (nPer - 1));
    }
    std::vector<uint32_t> fat;
    for (uint32_t s : fatLocs) {
        const uint8_t* p = sector(s);
        if (!p) return "bad FAT sector";
        for (size_t k = 0; k < nPer; ++k) fat.push_back(Get32(p + 4 * k));
    }
    std::vector<CDirEntry> dir;
    size_t nSteps = 0;
    for (uint32_t s = h.nDirStart; s != kEndOfChain; s = fat[s]) {
        const uint8_t* p = sector(s);
        // The range check must come before the loop step reads fat[s]. The step count stops a
        // chain that loops back on itself.
        if (!p || s >= fat.size() || ++nSteps > fat.size()) return "bad directory chain";
        for (size_t off = 0; off < ss; off += kDirEntrySize)
            dir.push_back(CDirEntry::Parse(p + off, h.nMajorVersion == 4));
    }
    if (dir.empty()) return "no directory";
    // One past the last entry stands for "no node", and links has a spare slot for it. With 8
    // entries, nil is 8, and any link of 8 or more becomes nil.
    const uint32_t nil = uint32_t(dir.size());
    std::vector<CTreeLinks> links(dir.size() + 1);
    for (size_t i = 0; i < dir.size(); ++i)
        links[i] = {dir[i].nLeft < nil ? dir[i].nLeft : nil,
                    dir[i].nRight < nil ? dir[i].nRight : nil, nil, dir[i].nColor == kRed};
    auto less = [&](uint32_t a, uint32_t b) { return CompareNames(dir[a].strName, dir[b].strName) < 0; };
    // Entry 0 is the root storage. Each storage has its own sibling tree, so nested ones are
    // queued and checked in turn.
    std::vector<uint32_t> storages{0}, members;
    while (!storages.empty()) {
        uint32_t s = storages.back();
        storages.pop_back();
        CSiblingTree tree(links, less, dir[s].nChild < nil ? dir[s].nChild : nil);
        if (!tree.IsValid(dir.size()))
            return "invalid tree under entry " + std::to_string(s);
        tree.InOrder(&members, dir.size());
        for (uint32_t m : members)
            if (dir[m].nType == kTypeStorage) storages.push_back(m);
    }
    return "";
}

}  // namespace platform::cfbtest
