#pragma once

// Performance files built by tests: step records written field by field, linked in the order
// given, after the four bytes the player never reads.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace actorworldtest {

struct CStepSpec {
    int32_t nStep = 1;
    int32_t nDuration = 0;
    int32_t nSlot = 0;
    int32_t nCamera = -1;
    int32_t nMoveKind = 0;
    double dX = 0.0;
    double dZ = 0.0;
    double dAngle = 0.0;  // degrees
    std::string strPosture{};
    std::string strSay{};
    std::string strScript{};
};

inline void PutU32(std::string& s, uint32_t n) {
    for (int i = 0; i < 4; ++i) s += char(uint8_t(n >> (8 * i)));
}
inline void PutF64(std::string& s, double d) {
    uint64_t n = 0;
    std::memcpy(&n, &d, sizeof n);
    for (int i = 0; i < 8; ++i) s += char(uint8_t(n >> (8 * i)));
}
inline void PutText(std::string& s, const std::string& strText) {
    PutU32(s, uint32_t(strText.size()));
    s += strText;
}

// One record without its two offsets.
inline std::string StepBody(const CStepSpec& step) {
    std::string s;
    for (int32_t n : {step.nStep, step.nDuration, step.nSlot, step.nCamera, step.nMoveKind})
        PutU32(s, uint32_t(n));
    for (double d : {step.dX, step.dZ, step.dAngle}) PutF64(s, d);
    for (const std::string* p : {&step.strPosture, &step.strSay, &step.strScript}) PutText(s, *p);
    return s;
}

// The file with the steps linked first to last; their offsets go to pOffsets when asked.
inline std::string PerformImage(const std::vector<CStepSpec>& steps,
                                std::vector<uint32_t>* pOffsets = nullptr) {
    std::vector<std::string> bodies;
    std::vector<uint32_t> offsets;
    uint32_t nAt = 4;
    for (const CStepSpec& step : steps) {
        bodies.push_back(StepBody(step));
        offsets.push_back(nAt);
        nAt += uint32_t(8 + bodies.back().size());
    }
    std::string s = "PRF1";
    for (size_t i = 0; i < steps.size(); ++i) {
        PutU32(s, i == 0 ? 0 : offsets[i - 1]);
        PutU32(s, i + 1 < steps.size() ? offsets[i + 1] : 0);
        s += bodies[i];
    }
    if (pOffsets) *pOffsets = offsets;
    return s;
}

}  // namespace actorworldtest
