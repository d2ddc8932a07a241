/*
 * Assembles the graphics-device module from its name table, its constants and the records that the
 * drawing and storage families supply. GDCallInit walks the names in order, finds the record for a
 * name through Supplied and registers it, then adds the constants, the two handle classes and the
 * describers. A name without a record is skipped there and listed by GDTableMissingRows instead.
 */
#include "script/sysfuncs/graphics/GDCall.h"

#include <string_view>

#include "base/image/TexDraw.h"
#include "platform/storage/CompoundFile.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/graphics/GDDrawSysfuncs.h"
#include "script/sysfuncs/files/StorageSysfuncs.h"

namespace {

// clang-format off
constexpr const char* kTable[] = {
    "TexCreateDC", "TexDeleteDC", "GdiFlush", "TexFind", "TexCopy", "TextOut", "SetTextColor",
    "SetBkColor", "SetBkMode", "CreateFont", "GetTexWidth", "GetTexHeight", "SelectObject",
    "DeleteObject", "CreatePen", "CreateSolidBrush", "MoveTo", "LineTo", "Rectangle", "TexFill",
    "StgOpenStorage", "StgIsStorageFile", "StgCreateDocfile", "StorageRelease",
    "StorageCreateStream", "StorageOpenStream", "StorageCreateStorage", "StorageOpenStorage",
    "StorageDestroyElement", "StorageRenameElement", "StorageEnumerate", "StreamRelease",
    "StreamRead", "StreamWrite", "StreamSeek", "CopyFileToStream", "CopyStreamToFile",
};
// clang-format on

static_assert(std::size(kTable) == 37);

// A line X(name, value, comment) of the include becomes one record, so the constants keep the
// order of that file.
FixedSymbolRecord g_constants[] = {
#define X(name, value, comment) {name, value, comment},
#include "script/sysfuncs/graphics/GDConstants.inc"
#undef X
};

uint32_t g_nAtomHDC = 0;
uint32_t g_nAtomHGDIOBJ = 0;

// The supplied record of a row, or null while its family has not landed.
SysfuncRecord* Supplied(std::string_view name) {
    // Both tables are static in their functions, so the returned pointer outlives the spans copied
    // into this list.
    for (std::span<SysfuncRecord> table : {GDDrawSysfuncTable(), StorageSysfuncTable()})
        for (SysfuncRecord& record : table)
            if (name == record.m_pszName) return &record;
    return nullptr;
}

}  // namespace

std::span<const char* const> GDTableNames() { return kTable; }

std::vector<std::string> GDTableMissingRows() {
    std::vector<std::string> missing;
    for (const char* pszName : kTable)
        if (!Supplied(pszName)) missing.emplace_back(pszName);
    return missing;
}

std::span<FixedSymbolRecord> GDConstants() { return g_constants; }

uint32_t GDAtomHDC() { return g_nAtomHDC; }
uint32_t GDAtomHGDIOBJ() { return g_nAtomHGDIOBJ; }

int GDCallInit() {
    for (const char* pszName : kTable)
        if (SysfuncRecord* pRecord = Supplied(pszName)) SysfuncRegister(*pRecord);
    for (FixedSymbolRecord& constant : g_constants) RegisterFixedSymbol(constant);
    // Until these two lines have run the atoms are 0, and the drawing functions treat an HDC or
    // HGDIOBJ value as dead.
    g_nAtomHDC = Symbols.Add("HDC");
    g_nAtomHGDIOBJ = Symbols.Add("HGDIOBJ");
    RegisterStorageDescribers();
    return 1;
}

int GDCallExit() { return 1; }
