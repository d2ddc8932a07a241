/*
 * Compiles the fake's defaulted constructor and destructor in one place.
 */
#include "base/testing/ActorsPortFake.h"

namespace basetest {

CActorsPortFake::CActorsPortFake() = default;
CActorsPortFake::~CActorsPortFake() = default;

}  // namespace basetest
