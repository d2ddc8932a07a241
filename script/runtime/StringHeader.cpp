/*
 * Holds the one shared empty string, its header word just before its characters.
 */
#include "script/runtime/StringHeader.h"

namespace {

struct CStaticEmptyString {
    uint32_t nHeader;
    char text[4];
};

alignas(8) const CStaticEmptyString kEmptyString = {kStringStatic, {}};

}  // namespace

const char* EmptyString() { return kEmptyString.text; }
