// The main of every test program that needs no display.
#include <gtest/gtest.h>

#include "testsupport/TestRoot.h"

// GIO loads the shared MIME database once and keeps it for the life of the process; the leak
// checker is told so.
// Exported, as the program's symbols are hidden: the sanitizer's runtime looks it up.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libgio-2.0.so\n"
           "leak:libglib-2.0.so\n";
}

int main(int argc, char** argv) {
    return testsupport::RunInTestRoot(argc, argv, [] { return RUN_ALL_TESTS(); });
}
