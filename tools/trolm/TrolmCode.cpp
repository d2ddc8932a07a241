// trolm code FILE: the threaded code of each entity of a source text, as listings.
#include <cstdio>
#include <fstream>

#include "tools/trolm/Trolm.h"

// The compiler cannot compile entities yet; until it can, the command says so and prints no
// listing (the listings come from DisassembleCode).
int TrolmCode(CTrolmSession&, std::span<char* const> args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "trolm code: one source file expected\n");
        return kTrolmUsage;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "trolm code: cannot read %s\n", args[0]);
        return kTrolmUsage;
    }
    std::fprintf(stderr, "trolm code: not yet able to compile entities\n");
    return kTrolmUsage;
}
