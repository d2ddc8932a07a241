// A room backup and its restore against zlib's one-call compress2 (level 6) and uncompress of
// the same bytes concatenated in memory: what the compound file, the files and the staging of a
// restore cost over the bare deflate and inflate. The space holds mixed files: text-like ones
// that deflate has work with and picture-like ones that do not shrink. 16 MB by default;
// TESS_BENCH_ROOM_BACKUP_MB names another size (200 for the full run).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "scene/SceneEnter.h"
#include "spaces/Agency.h"
#include "spaces/RoomBackup.h"
#include "spaces/SpacesInit.h"

namespace {

namespace fs = std::filesystem;

// The four benchmarks share one static fixture, reached through Space(). Its constructor builds a
// temporary space on disk, registers it, writes a first backup and packs the same bytes with zlib.
// The backup routine writes to that backup path again on each iteration and the restore routine
// reads from it, while the two reference loops work only in memory, on m_strAll and m_packed. The
// rates all count the uncompressed total, so they compare directly. A failed backup, restore or
// zlib call aborts the process rather than leaving a meaningless time.
constexpr int kLevel = 6;

size_t TotalBytes() {
    const char* psz = getenv("TESS_BENCH_ROOM_BACKUP_MB");
    const long nMB = psz ? strtol(psz, nullptr, 10) : 0;
    // An unset variable, text without a leading number, zero and negative values all give 16; the
    // shift turns megabytes into bytes, so 16 becomes 16,777,216.
    return size_t(nMB > 0 ? nMB : 16) << 20;
}

// Files of 64 KB to 4 MB, every third one random bytes.
std::vector<std::string> SpaceFiles(size_t nTotal) {
    static const char* const kWords[] = {"room ", "actor ", "wall ", "script ", "texture ",
                                         "door ", "light ", "7 ",    "42 ",     "\r\n"};
    // The fixed seed yields the same bytes on every run of a given size.
    std::mt19937 random(11);
    std::vector<std::string> files;
    size_t nHave = 0;
    while (nHave < nTotal) {
        // Sizes double over a cycle of seven files, 8,128 KB in all, and the min cuts the last
        // file so that the sum is exactly nTotal. At 16 MB that makes two cycles, a file of 64 KB
        // and one cut from 128 KB to 64 KB: 16 files.
        size_t n = std::min(nTotal - nHave, size_t(64 << 10) << (files.size() % 7));
        std::string s;
        s.reserve(n + 16);
        if (files.size() % 3 == 2) {
            while (s.size() < n) s += char(random());
        } else {
            while (s.size() < n) s += kWords[random() % std::size(kWords)];
        }
        // The last word may run up to 7 bytes past n, which the 16 spare bytes reserved above
        // absorb without a reallocation.
        s.resize(n);
        nHave += n;
        files.push_back(std::move(s));
    }
    return files;
}

struct CBenchSpace {
    fs::path m_folder;
    platform::GUID m_guid = platform::NewGuid();
    std::string m_strBackup;
    std::string m_strAll;
    std::vector<Bytef> m_packed;
    size_t m_nTotal = TotalBytes();

    CBenchSpace() {
        // mkdtemp replaces the X's in place, so it needs a writable string.
        std::string tmpl = (fs::temp_directory_path() / "tessarand-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        m_folder = tmpl;
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        platform::SetBaseFolder(m_folder);
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        SpacesInit();
        const std::string strPath = m_folder.string() + "/space\\";
        const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(m_guid);
        RegPutStringKey(strKey, "PATH", strPath);
        RegPutStringKey(strKey, "NAME", "Bench");
        RegPutStringKey(strKey, "BROM", "hall");
        RegPutDWordKey(strKey, "FLAGS", 1);
        fs::create_directories(m_folder / "space");
        const std::vector<std::string> files = SpaceFiles(m_nTotal);
        for (size_t n = 0; n < files.size(); ++n) {
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before the backup reads it.
            std::ofstream(m_folder / "space" / ("file" + std::to_string(n) + ".dat"),
                          std::ios::binary)
                << files[n];
            m_strAll += files[n];
        }
        const fs::path record = platform::HostPath(TheAgency()->GetSpaceRecordPath(strPath));
        fs::create_directories(record.parent_path());
        std::ofstream(record, std::ios::binary) << "L:1\\2\\3\r\n";
        SceneLocation().current = m_guid;
        m_strBackup = BackupRoot(m_guid).value_or("") + "bench" + kRoomBackupExt;
        // This first backup gives the restore benchmark something to read even when a filter runs
        // it alone.
        if (!CreateSpaceBackup(m_guid, m_strBackup)) abort();
        m_packed.resize(compressBound(uLong(m_strAll.size())));
        uLongf nOut = uLongf(m_packed.size());
        if (compress2(m_packed.data(), &nOut, reinterpret_cast<const Bytef*>(m_strAll.data()),
                      uLong(m_strAll.size()), kLevel) != Z_OK)
            abort();
        // The restore reference passes m_packed.size() as the input length, so the unused tail of
        // the bound has to go.
        m_packed.resize(nOut);
    }
    ~CBenchSpace() {
        SpacesExit();
        AgencyDelete();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(m_folder, ec);
    }
};

CBenchSpace& Space() {
    static CBenchSpace space;
    return space;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Space().m_nTotal));
}

void BM_BackupRoutine(benchmark::State& state) {
    CBenchSpace& space = Space();
    for (auto _ : state)
        if (!CreateSpaceBackup(space.m_guid, space.m_strBackup)) abort();
    SetBytes(state);
}
BENCHMARK(BM_BackupRoutine)->Unit(benchmark::kMillisecond);

void BM_BackupReference(benchmark::State& state) {
    CBenchSpace& space = Space();
    std::vector<Bytef> out(compressBound(uLong(space.m_strAll.size())));
    for (auto _ : state) {
        // Reset on each pass because compress2 takes the capacity in nOut and overwrites it with
        // the packed size.
        uLongf nOut = uLongf(out.size());
        if (compress2(out.data(), &nOut, reinterpret_cast<const Bytef*>(space.m_strAll.data()),
                      uLong(space.m_strAll.size()), kLevel) != Z_OK)
            abort();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_BackupReference)->Unit(benchmark::kMillisecond);

void BM_RestoreRoutine(benchmark::State& state) {
    CBenchSpace& space = Space();
    for (auto _ : state)
        if (!RestoreSpaceBackup(space.m_guid, space.m_strBackup)) abort();
    SetBytes(state);
}
BENCHMARK(BM_RestoreRoutine)->Unit(benchmark::kMillisecond);

void BM_RestoreReference(benchmark::State& state) {
    CBenchSpace& space = Space();
    std::vector<Bytef> out(space.m_strAll.size());
    for (auto _ : state) {
        uLongf nOut = uLongf(out.size());
        if (uncompress(out.data(), &nOut, space.m_packed.data(), uLong(space.m_packed.size())) !=
            Z_OK)
            abort();
        benchmark::DoNotOptimize(out.data());
    }
    SetBytes(state);
}
BENCHMARK(BM_RestoreReference)->Unit(benchmark::kMillisecond);

}  // namespace
