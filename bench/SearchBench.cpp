// At, Occurs and StrTran over 1 MB of text with a 2-byte and a 16-byte pattern, each against the
// same work done with glibc's memmem and with std::boyer_moore_horspool_searcher. The text
// never holds a "z" except where the pattern is planted, so every near miss is a real compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

constexpr size_t kTextSize = 1 << 20;
constexpr size_t kPlantEvery = 4096;
constexpr std::string_view kPattern16 = "abcdefghijklmnoz";

std::string_view Pattern(int64_t nSize) { return kPattern16.substr(16 - size_t(nSize)); }

// Random letters a..y and blanks; bPlanted puts the pattern every 4 KB, otherwise only at the
// very end so that At scans the whole text.
std::string MakeText(std::string_view pattern, bool bPlanted) {
    std::mt19937 rng(38);
    std::uniform_int_distribution<int> dist(0, 25);
    std::string text(kTextSize, ' ');
    for (char& c : text) {
        int n = dist(rng);
        c = n == 25 ? ' ' : char('a' + n);
    }
    if (bPlanted)
        for (size_t at = kPlantEvery - 100; at + pattern.size() < kTextSize; at += kPlantEvery)
            pattern.copy(text.data() + at, pattern.size());
    pattern.copy(text.data() + kTextSize - pattern.size(), pattern.size());
    return text;
}

struct CSystem {
    CSystem() {
        SymbolsInit();
        SimInit();
        SyscallInit();
    }
};

CPoly StringOf(std::string_view text) { return CPoly::String(text.data(), uint32_t(text.size())); }

// The reference searches: the first occurrence at or after a position, or npos.
size_t FindMemmem(std::string_view text, std::string_view pattern, size_t nFrom) {
    const void* p =
        memmem(text.data() + nFrom, text.size() - nFrom, pattern.data(), pattern.size());
    return p ? size_t(static_cast<const char*>(p) - text.data()) : std::string_view::npos;
}

enum class EOp { At, Occurs, StrTran };

// The reference's answer in the form the routine's result is checked against: the position or
// count as digits, or the replaced text.
template <typename Find>
std::string Reference(EOp eOp, std::string_view text, std::string_view pattern,
                      std::string_view replacement, Find&& find) {
    if (eOp == EOp::At) {
        size_t at = find(text, pattern, 0);
        return std::to_string(at == std::string_view::npos ? -1 : int64_t(at));
    }
    if (eOp == EOp::Occurs) {
        int32_t nCount = 0;
        for (size_t at = find(text, pattern, 0); at != std::string_view::npos;
             at = at + 1 < text.size() ? find(text, pattern, at + 1) : std::string_view::npos)
            ++nCount;
        return std::to_string(nCount);
    }
    std::string out;
    out.reserve(text.size() + text.size() / kPlantEvery + 1);
    size_t nFrom = 0;
    for (size_t at = find(text, pattern, 0); at != std::string_view::npos;
         at = nFrom < text.size() ? find(text, pattern, nFrom) : std::string_view::npos) {
        out.append(text, nFrom, at - nFrom).append(replacement);
        nFrom = at + pattern.size();
    }
    if (nFrom < text.size()) out.append(text.substr(nFrom));
    return out;
}

template <typename Find>
void RunReference(benchmark::State& state, EOp eOp, bool bPlanted, Find&& find) {
    std::string_view pattern = Pattern(state.range(0));
    const std::string text = MakeText(pattern, bPlanted);
    const std::string replacement = std::string(pattern) + "!";
    for (auto _ : state) {
        std::string result = Reference(eOp, text, pattern, replacement, find);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}

// Runs the named primitive on (pattern, text[, replacement]).
void RunRoutine(benchmark::State& state, const char* pszName, EOp eOp, bool bPlanted) {
    static CSystem system;
    std::string_view pattern = Pattern(state.range(0));
    const std::string text = MakeText(pattern, bPlanted);
    const std::string replacement = std::string(pattern) + "!";
    const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
    RuntimeThread& thread = CurrentRuntimeThread();
    const uint32_t nArgs = eOp == EOp::StrTran ? 5 : 2;
    auto Call = [&] {
        CPoly args[5] = {StringOf(pattern), StringOf(text), StringOf(replacement), CPoly::Nil(),
                         CPoly::Nil()};
        return pRecord->m_pHandler(thread, args, nArgs);
    };
    // A routine that answers differently from the reference measures nothing worth having.
    CPoly first = Call();
    std::string answer = first.m_nTag == kPolyString ? std::string(first.Chars(), first.Length())
                                                     : std::to_string(first.IntValue());
    if (answer != Reference(eOp, text, pattern, replacement, FindMemmem)) {
        state.SkipWithError("the routine's answer differs from the reference");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Call());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}

struct CHorspool {
    explicit CHorspool(std::string_view pattern) : m_searcher(pattern.begin(), pattern.end()) {}
    size_t operator()(std::string_view text, size_t nFrom) const {
        auto [first, last] = m_searcher(text.begin() + ptrdiff_t(nFrom), text.end());
        return first == last && first == text.end() ? std::string_view::npos
                                                    : size_t(first - text.begin());
    }
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> m_searcher;
};

void MemmemReference(benchmark::State& state, EOp eOp, bool bPlanted) {
    RunReference(state, eOp, bPlanted, FindMemmem);
}

void HorspoolReference(benchmark::State& state, EOp eOp, bool bPlanted) {
    CHorspool horspool(Pattern(state.range(0)));
    RunReference(state, eOp, bPlanted, [&](std::string_view text, std::string_view, size_t nFrom) {
        return horspool(text, nFrom);
    });
}

// Each routine is registered once per reference, so that every pair prints its own ratio.
void Register() {
    struct Op {
        const char* pszName;
        EOp eOp;
        bool bPlanted;
    };
    for (const Op& op : {Op{"At", EOp::At, false}, Op{"Occurs", EOp::Occurs, true},
                         Op{"StrTran", EOp::StrTran, true}}) {
        for (const char* pszAgainst : {"Memmem", "Horspool"}) {
            std::string base = std::string(op.pszName) + pszAgainst;
            benchmark::RegisterBenchmark((base + "Routine").c_str(),
                                         [op](benchmark::State& state) {
                                             RunRoutine(state, op.pszName, op.eOp, op.bPlanted);
                                         })
                ->Arg(2)
                ->Arg(16)
                ->Unit(benchmark::kMicrosecond);
            bool bMemmem = std::strcmp(pszAgainst, "Memmem") == 0;
            benchmark::RegisterBenchmark((base + "Reference").c_str(),
                                         [op, bMemmem](benchmark::State& state) {
                                             if (bMemmem)
                                                 MemmemReference(state, op.eOp, op.bPlanted);
                                             else
                                                 HorspoolReference(state, op.eOp, op.bPlanted);
                                         })
                ->Arg(2)
                ->Arg(16)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

const int kRegistered = (Register(), 0);

}  // namespace
