#pragma once

// The pages' external object: what a page's window.external.SendMsg(...) posts reaches the
// scripts' HTML dialogs and the cooperation windows through here. The script in the page
// (base/shell/HtmlExternal) answers every property whose first three characters are "sen" in any
// case and width, and raises a script error for any other. One program-wide object, made and
// deleted by the application object.
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Where the calls go: the current HTML dialog's script method of a name, and the cooperation
// record of the open HTML window that shows a page (by the page map's key, the upper-case file
// title). The program's are the network subsystem's; tests put recorders here.
struct CExternalTargets {
    std::function<void(const std::string& strMethod)> m_fnCallDialogMethod;
    std::function<void(const std::string& strPageKey, const std::string& strText)> m_fnSendToPage;
};

class CExternalDispatch {
public:
    // The one object, null outside the program's run.
    static CExternalDispatch* Get();
    static void Create();
    static void Delete();

    // A page's call with its texts: one names the current HTML dialog's script method; two name
    // a page (its upper-case file title finds the open HTML window) and the text for its
    // cooperation record. Anything else does nothing.
    void Invoke(const std::vector<std::string>& texts);

    // Replaces the targets (empty members: the program's own) and answers the old ones.
    CExternalTargets SetTargets(CExternalTargets targets);

private:
    CExternalTargets m_targets;
};

// Whether a page at this address may use the external object: the program's local pages under
// the base folder and the community server's pages. Any other page's calls do nothing.
bool ExternalAllowedFor(const std::string& strUrl);
