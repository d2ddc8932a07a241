// The value heap against memcpy of the same bytes: allocation (a bump and a header per block)
// and collection (the copying collector over 1, 4 and 16 MB of live graph). The ratio
// (routine time / reference time) is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "script/runtime/DynMemory.h"

namespace {

constexpr int kStrings = 10000;
constexpr uint32_t kStringLength = 24;
const char kText[] = "twenty-four characters..";

void AllocRoutine(benchmark::State& state) {
    RuntimeThread& thread = CurrentRuntimeThread();
    for (auto _ : state) {
        for (int i = 0; i < kStrings; ++i) {
            char* pChars = DynAllocString(thread, kStringLength);
            std::memcpy(pChars, kText, kStringLength);
            benchmark::DoNotOptimize(pChars);
        }
    }
    state.SetBytesProcessed(state.iterations() * kStrings * StringBlockSize(kStringLength));
}

void AllocReference(benchmark::State& state) {
    std::vector<char> buffer(size_t(kStrings) * StringBlockSize(kStringLength));
    for (auto _ : state) {
        char* pBlock = buffer.data();
        for (int i = 0; i < kStrings; ++i) {
            std::memcpy(pBlock + kBlockHeaderSize, kText, kStringLength);
            benchmark::DoNotOptimize(pBlock);
            pBlock += StringBlockSize(kStringLength);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kStrings * StringBlockSize(kStringLength));
}

// A graph of about nBytes: an array of records, each an instance holding a string, a vector,
// a number and the previous record (so that blocks are shared). Its arrays are full, so that
// every collection copies the same bytes.
void BuildGraph(RuntimeThread& thread, CPolyRoot& root, size_t nBytes) {
    constexpr size_t kRecordBytes = 16 + 72 + 32 + 24;
    uint32_t nRecords = uint32_t(nBytes / kRecordBytes) / 16 * 16;
    CollectLock(thread);
    ArrayHead* pTop = DynAllocArray(thread, nRecords);
    *root = CPoly::Array(pTop);
    CPoly previous;
    for (uint32_t i = 0; i < nRecords; ++i) {
        CPoly* pMembers = DynAllocValues(thread, 4 * kValueSize);
        char* pChars = DynAllocString(thread, kStringLength);
        std::memcpy(pChars, kText, kStringLength);
        pMembers[0] = CPoly::String(pChars, kStringLength);
        pMembers[1] = CPoly::Vector(DynAllocVector(thread));
        pMembers[2] = CPoly::Int(int32_t(i));
        pMembers[3] = previous;
        previous = CPoly::Instance(pMembers, 1);
        pTop->m_pElements[i] = previous;
    }
    CollectUnlock(thread);
    DynCollectNow(thread);
}

void CollectRoutine(benchmark::State& state, size_t nBytes) {
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot root(thread, CPoly{});
    BuildGraph(thread, root, nBytes);
    size_t nLive = size_t(DynMemInfo(0));
    for (auto _ : state) DynCollectNow(thread);
    state.SetBytesProcessed(int64_t(state.iterations() * nLive));
    state.counters["live"] = double(nLive);
}

// memcpy of the bytes the collector moves for the same graph.
void CollectReference(benchmark::State& state, size_t nBytes) {
    RuntimeThread& thread = CurrentRuntimeThread();
    size_t nLive;
    {
        CPolyRoot root(thread, CPoly{});
        BuildGraph(thread, root, nBytes);
        nLive = size_t(DynMemInfo(0));
    }
    DynCollectNow(thread);
    std::vector<char> from(nLive, 'x');
    std::vector<char> to(nLive);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), nLive);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * nLive));
}

constexpr size_t kMB = size_t(1) << 20;

void Collect1MBRoutine(benchmark::State& state) { CollectRoutine(state, 1 * kMB); }
void Collect1MBReference(benchmark::State& state) { CollectReference(state, 1 * kMB); }
void Collect4MBRoutine(benchmark::State& state) { CollectRoutine(state, 4 * kMB); }
void Collect4MBReference(benchmark::State& state) { CollectReference(state, 4 * kMB); }
void Collect16MBRoutine(benchmark::State& state) { CollectRoutine(state, 16 * kMB); }
void Collect16MBReference(benchmark::State& state) { CollectReference(state, 16 * kMB); }

}  // namespace

BENCHMARK(AllocRoutine);
BENCHMARK(AllocReference);
BENCHMARK(Collect1MBRoutine);
BENCHMARK(Collect1MBReference);
BENCHMARK(Collect4MBRoutine);
BENCHMARK(Collect4MBReference);
BENCHMARK(Collect16MBRoutine);
BENCHMARK(Collect16MBReference);
