// A space's record file of 1000 things, 500 paints and 200 script-created groups written and read
// back into a new record, against writing and reading the same bytes with plain file calls; and
// the writing alone. Reading makes every thing from its file, found in one listing of the space's
// folder and looked up from it (one status call a thing), so the read stays a small multiple of
// a plain read of the bytes. The goal is at most 3 times the plain file calls.
// Then the files a room backup from elsewhere may bring: 100,000 paint lines, and 100,000 things
// each resting on the one before; each must read in well under a second (a read that is
// quadratic in its lines takes minutes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/crypto/Guid.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"

namespace fs = std::filesystem;

namespace {

constexpr int kThings = 1000;
constexpr int kPaints = 500;
constexpr int kGroups = 200;

// A space folder with a file per thing, and the record file of the space.
struct CBenchSpace {
    fs::path m_folder = fs::temp_directory_path() /
                        ("space-record-bench-" + std::to_string(std::random_device{}()));
    std::string m_strSpace;
    std::string m_strFile;
    std::string m_strBytes;
    uint32_t m_nAtom = 0;

    CBenchSpace() {
        fs::create_directories(m_folder / "space");
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        platform::SetBaseFolder(m_folder);
        SymbolsInit();
        m_strSpace = (m_folder / "space").string() + "\\";
        m_strFile = (m_folder / "record.SPT").string();
        m_nAtom = Symbols.Add(m_strSpace.c_str());

        std::string strText = "L:3\\-1\\-1\\-0.20\\-0.91\\0.36\r\n";
        char sz[512];
        for (int i = 0; i < kPaints; ++i) {
            std::snprintf(sz, sizeof sz, "P:%d\\wall%d.bmp\\0\\1\\0.5000\\0.5000\r\n", 1000 + i, i);
            strText += sz;
        }
        for (int i = 0; i < kGroups; ++i) {
            std::snprintf(sz, sizeof sz,
                          "F:Shelf%d\\%d.0000\\0.0000\\2.0000\\-0.5000\\0.0000\\-0.5000\\0.5000\\"
                          "1.0000\\0.5000\\FurnShelf\r\n",
                          i, i);
            strText += sz;
        }
        for (int i = 0; i < kThings; ++i) {
            const std::string strName = "thing" + std::to_string(i) + ".txt";
            std::ofstream(m_folder / "space" / strName) << "x";
            // Every fourth thing stands on a group, every fourth on the thing before it.
            std::string strParent = ".\\0";
            if (i % 4 == 1) strParent = "Shelf" + std::to_string(i % kGroups) + "\\1";
            if (i % 4 == 2) strParent = "thing" + std::to_string(i - 1) + ".txt\\101";
            std::snprintf(sz, sizeof sz,
                          "T:%s\\%d.2500\\0.7500\\2.0000\\0\\0\\0\\%s\\3\\Title %d\\.\\2\\3\r\n",
                          strName.c_str(), i % 50, strParent.c_str(), i);
            strText += sz;
        }
        std::ofstream(m_strFile, std::ios::binary) << strText;
        // The bytes as the writer gives them back (the reference writes the same).
        CSpaceRecord record(m_nAtom, platform::GUID{});
        if (record.Read(m_strFile, false) != 1 || record.Write(m_strFile) != 1) std::abort();
        std::ifstream in(m_strFile, std::ios::binary);
        m_strBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ~CBenchSpace() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
};

CBenchSpace& Space() {
    static CBenchSpace space;
    return space;
}

void BM_SpaceRecordRoutine(benchmark::State& state) {
    CBenchSpace& space = Space();
    auto pRecord = std::make_unique<CSpaceRecord>(space.m_nAtom, platform::GUID{});
    if (pRecord->Read(space.m_strFile, false) != 1) state.SkipWithError("no record");
    for (auto _ : state) {
        if (pRecord->Write(space.m_strFile) != 1) state.SkipWithError("not written");
        pRecord = std::make_unique<CSpaceRecord>(space.m_nAtom, platform::GUID{});
        if (pRecord->Read(space.m_strFile, false) != 1) state.SkipWithError("not read");
        if (pRecord->CountThings() != kThings) state.SkipWithError("wrong count");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(space.m_strBytes.size()) * 2);
}
BENCHMARK(BM_SpaceRecordRoutine)->Unit(benchmark::kMillisecond);

void BM_SpaceRecordReference(benchmark::State& state) {
    CBenchSpace& space = Space();
    std::string strRead(space.m_strBytes.size(), '\0');
    for (auto _ : state) {
        {
            platform::File file(space.m_strFile, platform::File::modeCreate |
                                                     platform::File::modeWrite |
                                                     platform::File::shareExclusive);
            file.Write(space.m_strBytes.data(), space.m_strBytes.size());
            file.Close();
        }
        platform::File file(space.m_strFile,
                            platform::File::modeRead | platform::File::shareDenyWrite);
        if (file.Read(strRead.data(), strRead.size()) != strRead.size())
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(strRead.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(space.m_strBytes.size()) * 2);
}
BENCHMARK(BM_SpaceRecordReference)->Unit(benchmark::kMillisecond);

// The writing half alone: the framing and the texts of the things, groups and paints.
void BM_SpaceRecordWriteRoutine(benchmark::State& state) {
    CBenchSpace& space = Space();
    CSpaceRecord record(space.m_nAtom, platform::GUID{});
    if (record.Read(space.m_strFile, false) != 1) state.SkipWithError("no record");
    for (auto _ : state)
        if (record.Write(space.m_strFile) != 1) state.SkipWithError("not written");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(space.m_strBytes.size()));
}
BENCHMARK(BM_SpaceRecordWriteRoutine)->Unit(benchmark::kMillisecond);

void BM_SpaceRecordWriteReference(benchmark::State& state) {
    CBenchSpace& space = Space();
    for (auto _ : state) {
        platform::File file(space.m_strFile, platform::File::modeCreate |
                                                 platform::File::modeWrite |
                                                 platform::File::shareExclusive);
        file.Write(space.m_strBytes.data(), space.m_strBytes.size());
        file.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(space.m_strBytes.size()));
}
BENCHMARK(BM_SpaceRecordWriteReference)->Unit(benchmark::kMillisecond);

// ---- large files ----

constexpr int kLargeCount = 100'000;

// A space folder of its own with one record file of the given lines.
struct CLargeSpace {
    fs::path m_folder = fs::temp_directory_path() /
                        ("space-record-large-" + std::to_string(std::random_device{}()));
    std::string m_strSpace;
    std::string m_strFile;
    uint32_t m_nAtom = 0;
    size_t m_nBytes = 0;

    explicit CLargeSpace(bool bThings) {
        CBenchSpace& shared = Space();  // the settings and the symbols
        (void)shared;
        fs::create_directories(m_folder / "space");
        m_strSpace = (m_folder / "space").string() + "\\";
        m_strFile = (m_folder / "record.SPT").string();
        m_nAtom = Symbols.Add(m_strSpace.c_str());
        std::string strText;
        char sz[512];
        for (int i = 0; i < kLargeCount; ++i) {
            if (bThings) {
                const std::string strName = "t" + std::to_string(i) + ".txt";
                std::ofstream(m_folder / "space" / strName) << "x";
                const std::string strParent = i ? "t" + std::to_string(i - 1) + ".txt\\101" : ".\\0";
                std::snprintf(sz, sizeof sz,
                              "T:%s\\0.2500\\0.7500\\2.0000\\0\\0\\0\\%s\\3\\.\\.\\2\\3\r\n",
                              strName.c_str(), strParent.c_str());
            } else {
                std::snprintf(sz, sizeof sz, "P:%d\\wall%d.bmp\\0\\1\\0.5000\\0.5000\r\n", 1000 + i,
                              i % 97);
            }
            strText += sz;
        }
        m_nBytes = strText.size();
        std::ofstream(m_strFile, std::ios::binary) << strText;
    }
    ~CLargeSpace() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
};

void ReadLarge(benchmark::State& state, CLargeSpace& space, bool bThings) {
    for (auto _ : state) {
        CSpaceRecord record(space.m_nAtom, platform::GUID{});
        if (record.Read(space.m_strFile, false) != 1) state.SkipWithError("not read");
        const size_t nRead = bThings ? record.m_things.size() : record.m_paints.size();
        if (nRead != size_t(kLargeCount)) state.SkipWithError("wrong count");
        if (bThings && record.m_things.back()->m_pSupport != record.m_things[kLargeCount - 2].get())
            state.SkipWithError("chain not made");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(space.m_nBytes));
}

void BM_SpaceRecordReadPaintLines(benchmark::State& state) {
    static CLargeSpace space(false);
    ReadLarge(state, space, false);
}
BENCHMARK(BM_SpaceRecordReadPaintLines)->Unit(benchmark::kMillisecond);

void BM_SpaceRecordReadChainedThings(benchmark::State& state) {
    static CLargeSpace space(true);
    ReadLarge(state, space, true);
}
BENCHMARK(BM_SpaceRecordReadChainedThings)->Unit(benchmark::kMillisecond);

}  // namespace
