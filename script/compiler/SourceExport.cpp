// Script sources from the store into text: the export of all entities (or those of one kind) to
// one file, and the copy of a class under a new name.
#include <string>
#include <string_view>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "platform/files/File.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SourceText.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "SourceExport.cpp";

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

// Needs both the registry setting and a nonzero ShowInternal; the flag is read only when the
// setting is "1".
bool DebuggerOutput() {
    return RegGetString("Settings", "Debugger", "0") == "1" && ShowInternal.load() != 0;
}

// A name the symbol table lacks is empty, which the stub writes as "#".
std::string AtomName(uint32_t nAtom) {
    const char* pszName = Symbols.TextOrNull(nAtom);
    return pszName ? pszName : "";
}

}  // namespace

// Writes FUNCTIONs, postures, templates and classes in that order, each class followed directly by
// its methods. Takes no lock itself; ExportAllSourcesLocked is the entry that does.
int CAkasha::ExportAllSources(const fs::path& file, int32_t nKind) {
    const std::string strFile = file.string();
    const bool bDebug = DebuggerOutput();
    if (bDebug) OutputDebugF("%s", strFile.c_str());
    // Stands before the open, so a store without FUNCTIONs leaves the file system untouched.
    if (ListCount(kSourceFunction) == 0) return 0;

    platform::File out;
    platform::FileException error;
    // A failed open is reported through the error argument, while the writes and the close below
    // report by exception.
    if (!out.Open(strFile, platform::File::modeCreate | platform::File::modeWrite, &error)) {
        AppErrorBox(strFile.c_str(), kModule, __LINE__, error.OsError(), true);
        return 0;
    }
    std::string strOut;
    // A text that cannot be fetched is written as its stub.
    auto append = [&](uint32_t nEntryKind, const char* pszName, const char* pszClass) {
        uint32_t nLength = 0;
        // The class name is null for everything but methods, and the stub gets an empty string in
        // its place.
        if (const char* pszText = RetrieveSource(nEntryKind, pszName, pszClass, &nLength))
            AppendExportText(strOut, std::string_view(pszText, nLength));
        else
            strOut += ExportStub(nEntryKind, pszName, pszClass ? pszClass : "");
    };
    // Called only inside the try block, so a failed write ends the export there. Clearing the
    // buffer keeps it to one entity at a time.
    auto flush = [&] {
        out.Write(strOut.data(), strOut.size());
        strOut.clear();
    };
    try {
        for (uint32_t nEach : {kSourceFunction, kSourcePosture, kSourceTemplate, kSourceClass}) {
            // -1 selects all four kinds and is tested before the cast. A kind outside the four
            // matches nothing and leaves an empty file with the result 1.
            if (nKind != -1 && uint32_t(nKind) != nEach) continue;
            for (uint16_t nAtom : ListOf(nEach)) {
                const std::string strName = AtomName(nAtom);
                append(nEach, strName.c_str(), nullptr);
                if (nEach == kSourceClass) {
                    // Methods are stored as entries of their own, found by method name and class
                    // name together, so the class text alone would not bring them along.
                    AtomList methods;
                    ListClassMethods(strName.c_str(), methods);
                    for (uint32_t i = 0; i < methods.Count(); ++i) {
                        const std::string strMethod = AtomName(methods[i]);
                        append(kSourceOn, strMethod.c_str(), strName.c_str());
                    }
                }
                // A class and all its methods go out in one write.
                flush();
            }
        }
        // Closed inside the try block, so an error that shows up only at the close also gives 0
        // instead of a false success.
        out.Close();
    } catch (const platform::FileException& e) {
        // Entities flushed before the error are not taken back here, so a result of 0 can leave a
        // partial file.
        AppErrorBox(strFile.c_str(), kModule, __LINE__, e.OsError(), true);
        return 0;
    }
    if (bDebug) OutputDebugF(" done\n");
    return 1;
}

int ExportAllSourcesLocked(CAkasha& akasha, const fs::path& file, int32_t nKind) {
    // Held for the whole walk, file writes included, so that others who take this lock cannot
    // change the store between the listing and the fetching of a text.
    CSourceLockGuard lock(SourceLock());
    return akasha.ExportAllSources(file, nKind);
}

// Copies the class's own text only; its methods are not stored under the new name here.
void CAkasha::CopyClassAs(const char* pszOld, const char* pszNew) {
    if (!pszOld || !pszNew) return;
    // One lock spans the fetch and the store, so the old text cannot change in between under
    // another holder.
    CSourceLockGuard lock(SourceLock());
    uint32_t nLength = 0;
    const char* pszText = RetrieveSource(kSourceClass, pszOld, nullptr, &nLength);
    if (!pszText) return;
    // The renaming works on this copy, so the text stored under the old name stays as it is.
    std::string strText(pszText, nLength);

    // Stored under the new name whether the header could be renamed or not.
    switch (RenameClassHeader(strText, pszOld, pszNew)) {
        case EClassRename::Renamed:
            break;
        case EClassRename::NoKeyword:
            DebugLogText("CAkasha::CopySource couldn't find identifier in Source\n");
            break;
        case EClassRename::NoName:
            DebugLogF("CAkasha::CopySource couldn't find '%s' in Source\n", pszOld);
            break;
        case EClassRename::Overflow:
            DebugLogText("CAkasha::CopySource: buffer overflow\n");
            break;
    }
    // The length is passed explicitly because the renaming may have changed it from nLength.
    StoreSource(kSourceClass, pszNew, nullptr, strText.data(), int32_t(strText.size()));
}
