/*
 * Builds wxMenu objects from XRC menu templates, one for each top-level menu of the menu bar named
 * by the template's number. LoadMenuTemplate fetches the text, LoadMenuTemplateXml finds the bar,
 * and BuildMenu makes the items, calling itself for sub-menus. Item ids come from MenuIdOfCommand,
 * so code receiving a menu id must turn it back with CommandOfMenuId. The table behind these two
 * is shared by the whole process and guarded by its mutex.
 */
#include "ui/toolkit/dialogs/MenuTemplate_ui.h"

#include <wx/log.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <wx/window.h>

#include <charconv>
#include <map>
#include <mutex>

#include "platform/files/ResourcePack.h"

namespace {

// The first command that needs a reserved id: 32766 is used as its own id, 32767 is not.
constexpr uint32_t kWxMenuIdLimit = 0x7FFF;

// Commands at or above the toolkit's limit and their reserved ids, both ways. Menus are made on
// the main thread, but a command may be looked up from anywhere.
struct CWideCommands {
    // Guards both maps, which must always be filled together to stay inverse to each other.
    std::mutex m_mutex;
    std::map<uint32_t, int> m_ids;
    std::map<int, uint32_t> m_commands;
};
CWideCommands& WideCommands() {
    static CWideCommands table;
    return table;
}

void SetError(std::string* pstrError, std::string strText) {
    if (pstrError) *pstrError = std::move(strText);
}

// Looks at direct children only, so a menu without a label does not pick up that of a nested item.
// A missing element gives an empty string.
wxString ChildText(const wxXmlNode* pNode, const char* pszName) {
    for (const wxXmlNode* p = pNode->GetChildren(); p; p = p->GetNext())
        if (p->GetType() == wxXML_ELEMENT_NODE && p->GetName() == pszName)
            return p->GetNodeContent();
    return {};
}

bool ChildFlag(const wxXmlNode* pNode, const char* pszName) {
    // Only "1", with surrounding blanks allowed, counts as set; a missing element or "true" is
    // false.
    return ChildText(pNode, pszName).Trim().Trim(false) == "1";
}

// A command number from 1 to 65535; 0 for any other name.
int CommandOf(const wxString& name) {
    std::string s = name.utf8_string();
    int n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole name must be a number: "12a" stops before the end and gives 0, as does an empty
    // name.
    if (ec != std::errc() || p != s.data() + s.size() || n < 1 || n > 65535) return 0;
    return n;
}

// The items of a wxMenu object; nested wxMenu objects become sub-menus.
std::unique_ptr<wxMenu> BuildMenu(const wxXmlNode* pNode) {
    auto pMenu = std::make_unique<wxMenu>();
    for (const wxXmlNode* p = pNode->GetChildren(); p; p = p->GetNext()) {
        if (p->GetType() != wxXML_ELEMENT_NODE || p->GetName() != "object") continue;
        const wxString cls = p->GetAttribute("class");
        if (cls == "separator") {
            pMenu->AppendSeparator();
        } else if (cls == "wxMenu") {
            // The parent menu takes ownership of the sub-menu, hence the release.
            pMenu->AppendSubMenu(BuildMenu(p).release(), ChildText(p, "label"));
        } else if (cls == "wxMenuItem") {
            int nCommand = CommandOf(p->GetAttribute("name"));
            if (!nCommand) continue;  // an item without a command does nothing
            int nId = MenuIdOfCommand(uint32_t(nCommand));
            wxItemKind kind = ChildFlag(p, "checkable") ? wxITEM_CHECK : wxITEM_NORMAL;
            wxMenuItem* pItem = pMenu->Append(nId, ChildText(p, "label"), wxString(), kind);
            // Items are enabled unless the template says "0", so a missing element leaves them
            // usable.
            if (ChildText(p, "enabled").Trim().Trim(false) == "0") pItem->Enable(false);
        }
    }
    return pMenu;
}

}  // namespace

// A wide command gets its id on first use and the same one ever after, so menus built repeatedly
// agree. The ids wx reserves are negative and cannot collide with commands used directly.
int MenuIdOfCommand(uint32_t nCommand) {
    if (nCommand < kWxMenuIdLimit) return int(nCommand);
    CWideCommands& table = WideCommands();
    std::lock_guard lock(table.m_mutex);
    auto it = table.m_ids.find(nCommand);
    if (it != table.m_ids.end()) return it->second;
    int nId = wxWindow::NewControlId();
    table.m_ids[nCommand] = nId;
    table.m_commands[nId] = nCommand;
    return nId;
}

uint32_t CommandOfMenuId(int nId) {
    // The sign is tested first because a reserved id is negative and belongs in the table lookup.
    // An id found in neither range gives 0, which is no command.
    if (nId > 0 && uint32_t(nId) < kWxMenuIdLimit) return uint32_t(nId);
    CWideCommands& table = WideCommands();
    std::lock_guard lock(table.m_mutex);
    auto it = table.m_commands.find(nId);
    return it == table.m_commands.end() ? 0 : it->second;
}

// An empty result can mean a failure or a bar without menus; only a failure sets the message.
std::vector<CMenuTemplatePopup> LoadMenuTemplateXml(uint32_t nMenu, std::string_view strXml,
                                                    std::string* pstrError) {
    std::vector<CMenuTemplatePopup> popups;
    wxMemoryInputStream in(strXml.data(), strXml.size());
    wxXmlDocument doc;
    // A bad template is reported to the caller, not in a box of the toolkit's log.
    wxLogNull quiet;
    if (!doc.Load(in) || !doc.GetRoot()) {
        SetError(pstrError, "menu " + std::to_string(nMenu) + " is no XRC document");
        return popups;
    }
    const wxString name = std::to_string(nMenu);
    for (const wxXmlNode* p = doc.GetRoot()->GetChildren(); p; p = p->GetNext()) {
        if (p->GetName() != "object" || p->GetAttribute("class") != "wxMenuBar" ||
            p->GetAttribute("name") != name)
            continue;
        // Popups keep the document's order, which is what the index of LoadMenuTemplatePopup
        // counts.
        for (const wxXmlNode* q = p->GetChildren(); q; q = q->GetNext())
            if (q->GetName() == "object" && q->GetAttribute("class") == "wxMenu")
                popups.push_back({ChildText(q, "label").utf8_string(), BuildMenu(q)});
        return popups;
    }
    SetError(pstrError, "menu " + std::to_string(nMenu) + " holds no menu bar of that number");
    return popups;
}

std::vector<CMenuTemplatePopup> LoadMenuTemplate(uint32_t nMenu, std::string* pstrError) {
    std::optional<std::string> data = platform::ResourceDataOrEnglish("MENU", std::to_string(nMenu));
    if (!data) {
        SetError(pstrError, "menu " + std::to_string(nMenu) + " is missing");
        return {};
    }
    return LoadMenuTemplateXml(nMenu, *data, pstrError);
}

// The index starts at 0. Null covers both a template that fails to load and an index past the end.
// The popups not asked for are destroyed with the vector.
std::unique_ptr<wxMenu> LoadMenuTemplatePopup(uint32_t nMenu, size_t nIndex) {
    std::vector<CMenuTemplatePopup> popups = LoadMenuTemplate(nMenu);
    if (nIndex >= popups.size()) return nullptr;
    return std::move(popups[nIndex].m_pMenu);
}
