// Registered system functions called from script code with arguments a fuzzer chooses: which
// function, which argument, its type and, for the plain types, its value. Whatever a LOCAL holds,
// a function answers or reports an argument error; it never faults, hangs or leaks.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/Startup.h"
#include "app/tests/SysfuncSweep.h"
#include "base/errors/AppException.h"
#include "script/runtime/RuntimeThread.h"

namespace {

// The modules the client starts, once per process, in a home and a settings folder of their own.
const std::vector<CSweepTarget>& StartOnce() {
    static std::vector<CSweepTarget> targets = [] {
        std::string strFolder = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
        if (!mkdtemp(strFolder.data())) abort();
        static std::string g_strFolder = strFolder;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(g_strFolder, ec);
        });
        setenv("TESSARAND_HOME", strFolder.c_str(), 1);
        setenv("TESSARAND_CONFIG", strFolder.c_str(), 1);
        static CSweepClock clock;
        static platform::CScopedClock clockScope(clock);
        ZombieMode = 1;
        // Errors end the script call, as in the client without internal output.
        ShowInternal = 0;
        std::string strError;
        if (!AppInit({}, strError)) abort();
        // What the functions print is not looked at.
        if (!freopen("/dev/null", "w", stdout)) abort();
        return SweepTargets();
    }();
    return targets;
}

template <class T>
T Take(const uint8_t*& data, size_t& size) {
    T value{};
    size_t n = std::min(sizeof value, size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<CSweepTarget>& targets = StartOnce();
    if (targets.empty()) abort();
    const CSweepTarget& target = targets[Take<uint16_t>(data, size) % targets.size()];
    uint8_t nPos = Take<uint8_t>(data, size);
    uint8_t nValue = Take<uint8_t>(data, size);
    uint8_t nFlags = Take<uint8_t>(data, size);
    CSweepInput input;
    input.m_nInt = Take<int32_t>(data, size);
    input.m_dReal = Take<double>(data, size);
    // Up to a megabyte: enough to pass every 16-bit length.
    input.m_nHugeLength = Take<uint16_t>(data, size) * 16u;
    input.m_text = std::string_view(reinterpret_cast<const char*>(data), size);
    if (target.m_nArgs == 0) return 0;
    CSweepCaller caller(target);
    if (!caller.Compiled()) return 0;
    caller.Call(CurrentRuntimeThread(), nPos % target.m_nArgs,
                ESweepValue(nValue % kSweepValueCount), (nFlags & 1) != 0, input);
    return 0;
}
