#pragma once

// Actor packages: one compound file carrying an actor of a template from one installation to
// another, with some or all of its outfits, the pictures, surfaces, sounds and sprites they
// use, and the actor's scripts. Packages come from other users: every name inside one is
// checked before it becomes a file. Main thread only (dialogs, source store, agency).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class CStorage;
class CStream;
}

// The package's storages in the order they are created; the scripts are the stream "UNI".
enum EPackageStorage : int {
    kPackageOUT,
    kPackageBMP,
    kPackageSRF,
    kPackageGRD,
    kPackageSND,
    kPackageSPR,
    kPackageJPG,
    kPackageStorages
};
inline constexpr std::array<const char*, kPackageStorages> kPackageStorageNames{
    "OUT", "BMP", "SRF", "GRD", "SND", "SPR", "JPG"};
inline constexpr char kPackageScripts[] = "UNI";
// A stream name longer than this never becomes a file.
inline constexpr size_t kPackageNameMax = 64;

// The storages of a package being written, open while the export fills them.
struct CPackageStorages {
    std::array<std::unique_ptr<platform::CStorage>, kPackageStorages> m_storages;
    platform::CStorage& operator[](int n) const { return *m_storages[size_t(n)]; }
};

// Writes the package: the outfits named in strOutfits (separated by ";"; empty for every
// outfit of the template in the agency), with the pictures of the outfits when bPicture and
// the sounds when bSound. 1, or 0 after an error was shown; a partial file stays.
int ExportActorPackage(const std::string& strTemplate, const std::string& strOutfits,
                       const std::string& strPath, bool bPicture, bool bSound);
// Adds every file one outfit needs: 0 when its outfit item cannot be read, else 1.
int ExportActorPart(const CPackageStorages& package, const std::string& strTemplate,
                    const std::string& strOutfit, bool bPicture, bool bSound);
// Asks the user, then unpacks the package into the agency, the sound folder and (after a second
// question) the source store. 1 when everything was copied.
int ImportActorPackage(const std::string& strPath);

// An import that already has the user's word (a download the user asked for): no question, the
// scripts handed to m_fnScripts (false fails the import), and a package without sounds needs no
// sound folder. Problems are traced, not shown: nobody may be watching.
struct CPackageImport {
    std::function<bool(platform::CStream& scripts)> m_fnScripts;
};
int ImportActorPackage(const std::string& strPath, const CPackageImport& how);
// Copies every stream of the package's storage nStorage into the agency folder of the item
// kind: 1 when every copy succeeded, 0 when the storage cannot be opened or a copy failed.
int ImportStorageFolder(platform::CStorage& root, int nStorage, int32_t nKind);
// Whether a stream name of a package may become a file name.
bool IsPackageFileName(const std::string& strName);
