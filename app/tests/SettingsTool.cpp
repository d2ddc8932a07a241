// Writes settings through the settings layer before a client's first start, for the tests that
// drive the real client: "tess_settings SECTION NAME VALUE..." writes each triple product-wide
// (a new user's settings are copied from there), into the store TESSARAND_CONFIG names.
#include <cstdio>

#include "base/settings/Registry.h"
#include "platform/storage/RegistryStore.h"

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: tess_settings SECTION NAME VALUE [SECTION NAME VALUE]...\n");
        return 2;
    }
    int nExit = 0;
    for (int i = 1; i + 2 < argc; i += 3) {
        if (!RegPutProductString(argv[i], argv[i + 1], argv[i + 2])) {
            std::fprintf(stderr, "tess_settings: %s %s not written\n", argv[i], argv[i + 1]);
            nExit = 1;
        }
    }
    platform::CloseRegistry();
    return nExit;
}
