// The program states scripts query and set. What lives above the spaces (the main frame's
// switches and window) is reached through the shell port; the rest is read where it lives.
#include <filesystem>
#include <string>

#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/CommunityLogIn.h"
#include "base/content/Store.h"
#include "base/program/AppHooks.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "platform/net/Connection.h"
#include "scene/SceneEnter.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/Agency.h"
#include "spaces/User.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhHouse.h"

namespace {

// Maps a C++ bool to exactly 1 or 0, the only two words the handlers of this file put into a BOOL.
CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// The length is passed along with the characters, so the copy does not depend on a terminating
// zero. The size is narrowed to 32 bits.
CPoly Text(RuntimeThread& thread, const std::string& s) {
    return sim::NewStringCopy(thread, s.data(), uint32_t(s.size()));
}

// The tag is tested before the word, so only a true BOOL counts. INT 1, a string and NIL all come
// out false, and SfSetState treats them like FALSE.
bool IsTrue(const CPoly& value) { return value.Tag() == kPolyBool && value.Word() != 0; }

// Opens the container (which reads and checks its directory) and closes it; nothing is
// reported. The name passes the path guard first: a script must not open files outside the
// program folder.
void DumpStore(const std::string& strName) {
    // The guard has to run before CStore sees a name, since Open already touches the file. Close
    // is called only after Open answered 0, its success value.
    const std::filesystem::path path = VhGuardPath(strName);
    CStore store;
    if (store.Open(path.string().c_str()) == 0) store.Close();
}

}  // namespace

// Each case reads its state at the moment of the call, and nothing is cached here. The result's
// type depends on the state asked for: BOOL for most, INT or NIL for STATE_NET, text for the user
// and address states.
CPoly SfQueryState(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    switch (VhInt(pArgs[0])) {
        case STATE_FURNADD:
            // All three conditions must hold: the program is not visiting, the no-add switch is 0,
            // and a user profile is active. With the switch at 1 the answer is FALSE even at home
            // with an active user.
            return Bool(!PeerPort()->Visiting() && VhSwitches().m_nNoFurnAdd.load() == 0 &&
                        UserProfileActive.load());
        case STATE_PERM_TE: return Bool(ShellPort()->PermanentChatEntry());
        case STATE_ROOM_MODE: return Bool(ShellPort()->RoomMode());
        case STATE_COMM_LOGIN: return Bool(ClientOnline());
        case STATE_IN_REM_TRANSIT: return Bool(SceneLocation().bRemoteEntry);
        case STATE_NET_LOGIN: return Bool(platform::InternetConnectionState().m_bConnected);
        case STATE_NET: {
            // One snapshot serves both fields, so the connected flag and the flag bits come from
            // the same reading. NIL means not connected, which a script can tell from INT 0, a
            // connection with no flag set.
            const platform::CConnectionState state = platform::InternetConnectionState();
            return state.m_bConnected ? CPoly::Int(int32_t(state.m_nFlags)) : CPoly::Nil();
        }
        case STATE_COMM_IN: {
            std::string strAddr;
            GetLocalAddrText(strAddr);
            return Text(thread, strAddr);
        }
        case STATE_USER_SET: return Bool(UserProfileActive.load());
        case STATE_OFFLINE: return Bool(ShellPort()->WorksOffline());
        case STATE_HW_RENDERER: return Bool(ScenePort()->RendererBound());
        case STATE_USER: return Text(thread, ActiveUser().m_strName);
        // No separator is put before "User", so the program folder must already end in one: a
        // folder "P\" and the user "Ann" give "P\User\Ann".
        case STATE_USER_PATH: return Text(thread, ProgramFolder() + "User\\" + ActiveUser().m_strName);
        case STATE_IN_ACTSTUDIO: return Bool(StudioState().bInStudio);
        // An unknown state number gives NIL rather than FALSE, so it can be told from a state that
        // is off.
        default: return CPoly::Nil();
    }
}

// Always FALSE, whatever was changed.
CPoly SfSetState(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& value = pArgs[1];
    std::shared_ptr<IShellPort> pShell = ShellPort();
    switch (VhInt(pArgs[0])) {
        case STATE_PERM_TE: pShell->SetPermanentChatEntry(IsTrue(value)); break;
        case STATE_ROOM_MODE:
            // There are just two modes to choose from, so a value that is not a TRUE BOOL selects
            // the browser view.
            pShell->SetViewMode(IsTrue(value) ? kViewModeRoom : kViewModeBrowser);
            break;
        case STATE_COMM_LOGIN:
            if (IsTrue(value))
                OwnerLogIn();
            else
                SetClientOnline(false);
            break;
        case STATE_NET_LOGIN: break;  // a connection cannot be dialled here
        case STATE_MAXIMIZE: pShell->MaximizeMainFrame(); break;
        case STATE_MINIMIZE: pShell->MinimizeMainFrame(); break;
        case STATE_SHOW_HASH:
            // Nothing happens without a string argument or without an open log window. The tag
            // test also has to come before Chars and Length, which read the value as a string.
            if (value.Tag() == kPolyString && pShell->LogViewWindow()) {
                const std::string strName(value.Chars(), value.Length());
                pShell->LogViewAddLines(AgencyLetterFolder(strName), 0);
            }
            break;
        case STATE_DUMP:
            if (value.Tag() == kPolyString) DumpStore(std::string(value.Chars(), value.Length()));
            break;
        default: break;
    }
    return Bool(false);
}

CPoly SfFireEvent(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }
