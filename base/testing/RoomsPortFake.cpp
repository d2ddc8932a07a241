/*
 * Gives the rooms fake its defaulted constructor and destructor out of line.
 */
#include "base/testing/RoomsPortFake.h"

namespace basetest {

CRoomsPortFake::CRoomsPortFake() = default;
CRoomsPortFake::~CRoomsPortFake() = default;

}  // namespace basetest
