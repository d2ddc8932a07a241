/*
 * Holds the one definition of CPeerPortFake's defaulted constructor and destructor.
 */
#include "base/testing/PeerPortFake.h"

namespace basetest {

CPeerPortFake::CPeerPortFake() = default;
CPeerPortFake::~CPeerPortFake() = default;

}  // namespace basetest
