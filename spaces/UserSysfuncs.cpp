// The user module's two system functions and its named constants of rights bits.
#include <span>

#include "script/runtime/FixedSymbols.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "spaces/User.h"

namespace {

// Ignores its arguments and answers 0, so a script testing any SR_ constant against it finds the
// bit unset.
CPoly SfUserGetRights(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(0); }

CPoly SfUserName(RuntimeThread& thread, CPoly*, uint32_t) {
    // The name is copied out first, so its bytes stay unchanged while the script string is made
    // from them.
    const std::string strName = ActiveUser().m_strName;
    return sim::NewStringCopy(thread, strName.data(), uint32_t(strName.size()));
}

// Each value is a single bit, so rights combine by OR: SR_READ with SR_WRITE is 0x120. A new
// constant needs a bit not used here.
FixedSymbolRecord g_rights[] = {
    {"SR_READ", 0x20, ""},
    {"SR_WRITE", 0x100, ""},
    {"SR_ADD_THING", 0x200, ""},
    {"SR_URL_BROADCAST", 0x400, ""},
    {"SR_MOVE_THING", 0x800, ""},
    {"SR_DISMISS", 0x1000, ""},
    {"SR_DOOR_LOCK", 0x2000, ""},
    {"SR_DESIGNER_CAM", 0x4000, ""},
    {"SR_ADD_ACTOR", 0x8000, ""},
    {"SR_CONTROL_ACTOR", 0x10000, ""},
    {"SR_ADD_BUILDING", 0x20000, ""},
    {"SR_MOVE_BUILDING", 0x40000, ""},
    {"SR_CONTROL_WINDOWS", 0x80000, ""},
};

std::span<SysfuncRecord> UserSysfuncTable() {
    // Static, because the returned span only points at the rows and would dangle if they ended
    // with the call.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "UserGetRights",
                     .handler = SfUserGetRights,
                     .result = kPolyInt,
                     .cls = 0,
                     .help = ""}),
        SysfuncMake({.name = "UserName",
                     .handler = SfUserName,
                     .result = kPolyString,
                     .cls = 0,
                     .help = ""}),
    };
    return rows;
}

}  // namespace

int RegisterUserFunctions() {
    SysfuncRegisterTable(UserSysfuncTable());
    // Taken by reference, so the registration gets the lasting table row and not a temporary copy.
    for (FixedSymbolRecord& constant : g_rights) RegisterFixedSymbol(constant);
    return 1;
}

int UserModuleInit() { return RegisterUserFunctions(); }
