#pragma once

// A paint change of one section that a peer sent: its material text form is applied to the
// current room when it arrives, or waits while its texture is fetched from the visited host.
#include <cstdint>
#include <string>

class CSpaceRecord;

// The most characters of a paint text that are parsed.
inline constexpr size_t kSurfacePaintTextLimit = 2000;

class CSurfacePaint {
public:
    explicit CSurfacePaint(std::string strText);
    ~CSurfacePaint();
    CSurfacePaint(const CSurfacePaint&) = delete;
    CSurfacePaint& operator=(const CSurfacePaint&) = delete;

    // Gives the section its new material and rebuilds it; m_bApplied. A text that does not
    // parse or names a texture outside the content folders changes nothing; while visiting, a
    // texture the store lacks is requested from the host and the paint stays pending (0).
    // pSpace, else the visited or current space, is marked when the material reflects.
    int Apply(CSpaceRecord* pSpace);
    // The next Apply applies the paint again.
    void Reset() { m_bApplied = 0; }

    int32_t m_bApplied = 0;
    std::string m_pszText;
    uint32_t m_nFlags = 0;  // of the material last applied
};

// Whether the pointer names a paint that is alive.
bool IsValidSurfacePaint(const CSurfacePaint* pPaint);
