#pragma once

// A recording fake of the geometry port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/GeometryPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace basetest {

class CGeometryPortFake : public CNullGeometryPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    std::function<std::shared_ptr<CTriMesh>(const char* pszPath)> m_fnReadMeshFile;
    std::shared_ptr<CTriMesh> ReadMeshFile(const char* pszPath) override {
        m_rec.Record("ReadMeshFile", OrNull(pszPath));
        return m_fnReadMeshFile ? m_fnReadMeshFile(pszPath)
                                : CNullGeometryPort::ReadMeshFile(pszPath);
    }
    // [h8 end]
};

}  // namespace basetest
