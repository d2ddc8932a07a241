#pragma once

// A picture surface that records each drawing as "Draw x y cx cy name xSrc ySrc" followed by
// " transparent" for a keyed one; pictures are named by Name(), unnamed ones show as "?".
#include <map>
#include <string>

#include "base/testing/CallRecorder.h"
#include "ui/toolkit/controls/PictureSurface.h"

namespace toolkittest {

class CPictureSurfaceFake : public CPictureSurface {
public:
    void Name(const StyleDIB& pDIB, std::string strName) { m_names[pDIB.get()] = std::move(strName); }

    void DrawPicture(int32_t x, int32_t y, int32_t cx, int32_t cy, const StyleDIB& pDIB,
                     int32_t xSrc, int32_t ySrc, bool bTransparent) override {
        if (!pDIB) return;
        auto it = m_names.find(pDIB.get());
        std::string strName = it == m_names.end() ? "?" : it->second;
        if (bTransparent)
            m_rec.Record("Draw", x, y, cx, cy, strName, xSrc, ySrc, "transparent");
        else
            m_rec.Record("Draw", x, y, cx, cy, strName, xSrc, ySrc);
    }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

private:
    std::map<const DIBHandle*, std::string> m_names;
    basetest::CCallRecorder m_rec;
};

}  // namespace toolkittest
