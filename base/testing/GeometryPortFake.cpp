/*
 * Holds the geometry fake's constructor and destructor, its only members defined outside the
 * class.
 */
#include "base/testing/GeometryPortFake.h"

namespace basetest {

CGeometryPortFake::CGeometryPortFake() = default;
CGeometryPortFake::~CGeometryPortFake() = default;

}  // namespace basetest
