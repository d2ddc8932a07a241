// The main of every test program that needs no display.
#include <gtest/gtest.h>

#include "testsupport/TestRoot.h"

int main(int argc, char** argv) {
    return testsupport::RunInTestRoot(argc, argv, [] { return RUN_ALL_TESTS(); });
}
