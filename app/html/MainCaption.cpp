/*
 * Gathers the caption's facts from the shell, peer, actors and spaces ports, has BuildMainCaption
 * turn them into text and passes that to the installed sink. The space name comes from a cache
 * that SpaceName fills on first need and SetSpaceCaption overwrites. After ClearSpaceCaption, the
 * next caption that needs the name looks it up again.
 */
#include "app/html/MainCaption.h"

#include <mutex>
#include <utility>

#include "app/html/HtmlView.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/text/TextTools.h"
#include "rooms/Room.h"
#include "scene/SceneEnter.h"

namespace {

CMainCaptionSink g_sink;
// The current space's name, looked up once and kept.
std::optional<std::string> g_spaceName;

std::string SpaceName() {
    if (g_spaceName) return *g_spaceName;
    const platform::GUID guid = SceneLocation().current;
    // A null GUID gives an empty name that is not cached, so a later update tries the lookup
    // again.
    if (guid == platform::GUID{}) return {};
    g_spaceName = SpacesPort()->GetSpaceNameByGuid(guid).substr(0, kCaptionSpaceNameMax);
    return *g_spaceName;
}

}  // namespace

void SetMainCaptionSink(CMainCaptionSink sink) { g_sink = std::move(sink); }

void UpdateMainCaption() {
    if (!g_sink.m_fnSetCaption) return;
    CCaptionFacts facts;
    try {
        facts.bBrowser = ShellPort()->ViewMode() == kViewModeBrowser;
        if (facts.bBrowser) {
            CMHtmlView* pView = CMHtmlView::Get();
            if (pView) facts.strPageTitle = pView->Browser().Title();
        } else {
            facts.bRoom = g_pCurrentRoom != nullptr;
        }
        if (facts.bRoom) {
            facts.strUserName = SpacesPort()->UserName();
            facts.bVisiting = PeerPort()->Visiting();
            if (facts.bVisiting && g_sink.m_fnLastVisitTarget)
                facts.strVisitTarget = g_sink.m_fnLastVisitTarget();
            // The cases exclude one another: a visit rules out the studio, and the space name is
            // looked up only when neither applies.
            facts.bStudio = !facts.bVisiting && ActorsPort()->StudioOpen();
            if (!facts.bVisiting && !facts.bStudio) facts.strSpaceName = SpaceName();
        }
        g_sink.m_fnSetCaption(BuildMainCaption(facts), !facts.bBrowser && !facts.bRoom);
    } catch (...) {
        // An exception thrown by the sink's own caption call above also lands here, so the sink
        // may be called twice in one update.
        DebugLogText("C UpdateMainCaption\n");
        g_sink.m_fnSetCaption(LoadResourceString(kCaptionStrNoRoom).value_or(""), true);
    }
}

void SetSpaceCaption(const std::string& strName) {
    g_spaceName = strName.substr(0, kCaptionSpaceNameMax);
    UpdateMainCaption();
}

void ClearSpaceCaption() { g_spaceName.reset(); }
