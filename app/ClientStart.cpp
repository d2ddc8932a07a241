/*
 * Decides where the client's script store comes from and writes the program's built-in pictures
 * into the agency. ClientStartupOptions builds on ClientScriptFolder, which prefers the base
 * folder over the shipped data; WriteArtItems walks a fixed table and hands each row to
 * WriteArtItem, whose failures stay with that row.
 */
#include "app/ClientStart.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/errors/LogFile.h"
#include "app/ShippedContent.h"
#include "base/ports/SpacesPort.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/compiler/Akasha.h"
#include "spaces/Agency.h"
#include "spaces/ItemTypes.h"

namespace {

// One "ART" resource and the agency item it becomes.
struct CArtItem {
    const char* pszResource;
    int32_t nMode;
    const char* pszName;
    int32_t nType;
};

// The system folder's copy of the part picture serves every user; the user's agency gets the
// rest.
constexpr CArtItem kArtItems[] = {
    {"509", kAgencySystem, "__Mark_part_red", kAgencyBMP},
    {"509", kAgencyUser, "__Mark_part_red", kAgencyBMP},
    {"506", kAgencyUser, "Mark@Red", kAgencyOUT},
    {"101", kAgencyUser, "Missing", kAgencyBMP},
};

bool WriteArtItem(const CAgency& agency, const CArtItem& item) {
    // Fetched before the item is created, so a missing resource does not leave an empty item
    // behind.
    const std::optional<std::string> bytes = platform::ResourceDataOrEnglish("ART", item.pszResource);
    if (!bytes) {
        DebugLogF("F ART %s\n", item.pszResource);
        return false;
    }
    try {
        std::unique_ptr<platform::File> pFile = agency.CreateItem(item.nMode, item.pszName, item.nType);
        if (!pFile) return false;
        pFile->Write(bytes->data(), bytes->size());
        // Closed inside the try, so an exception at this point also counts the item as not
        // written.
        pFile->Close();
        return true;
    } catch (...) {
        DebugLogF("F ART %s %s\n", item.pszResource, item.pszName);
        return false;
    }
}

}  // namespace

std::filesystem::path ClientScriptFolder() {
    const std::filesystem::path base = platform::BaseFolder() / "TROLM";
    std::error_code error;
    if (std::filesystem::is_directory(base, error)) return base;
    return ShippedDataFolder() / "TROLM";
}

CStartupOptions ClientStartupOptions() {
    CStartupOptions options;
    const std::filesystem::path folder = ClientScriptFolder();
    // A program without any scripts runs as before, without a store, rather than not at all.
    std::error_code error;
    // An existing store file is enough without any script folder, and a script folder is enough
    // without a store.
    options.m_bOpenStore =
        std::filesystem::exists(platform::BaseFolder() / kAkashaFileName, error) ||
        std::filesystem::is_directory(folder, error);
    options.m_strPattern = (folder / "*.uni").string();
    return options;
}

int WriteArtItems() {
    CAgency* pAgency = TheAgency();
    if (!pAgency) return 0;
    int nWritten = 0;
    for (const CArtItem& item : kArtItems)
        if (WriteArtItem(*pAgency, item)) ++nWritten;
    // Told once after the whole table, even when no item was written; without an agency the
    // function has already returned 0.
    SpacesPort()->AgencyFilesChanged();
    return nWritten;
}
