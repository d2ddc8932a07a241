/*
 * Makes new GUIDs as text and turns such text into its 16 raw bytes. Both handlers answer with the
 * empty string when they have no result and report no error themselves.
 */
#include "script/sysfuncs/strings/GuidSysfuncs.h"

#include <array>
#include <cstring>
#include <exception>
#include <string>

#include "platform/crypto/Guid.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

CPoly SfGUIDStringCreate(RuntimeThread& thread, CPoly*, uint32_t) {
    platform::GUID guid;
    try {
        guid = platform::NewGuid();
    } catch (const std::exception&) {
        // No random source: no GUID.
        return sysfuncs::EmptyStringValue();
    }
    std::string strText = platform::GuidToText(guid);
    return sysfuncs::NewStringValue(thread, strText);
}

CPoly SfGUIDString2Bin(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return sysfuncs::EmptyStringValue();
    std::optional<platform::GUID> guid = platform::GuidFromText(sysfuncs::TextOf(pArgs[0]));
    if (!guid) return sysfuncs::EmptyStringValue();
    std::array<uint8_t, 16> bytes = guid->ToBytes();
    // The view carries an explicit length because the bytes may include zeros, which would end a C
    // string early.
    return sysfuncs::NewStringValue(
        thread, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
