/*
 * Gives the fake's defaulted constructor and destructor their one definition.
 */
#include "base/testing/SpacesPortFake.h"

namespace basetest {

CSpacesPortFake::CSpacesPortFake() = default;
CSpacesPortFake::~CSpacesPortFake() = default;

}  // namespace basetest
