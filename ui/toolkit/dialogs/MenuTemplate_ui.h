#pragma once

// Menu templates: XRC documents of the resource pack, one a file at bin/MENU/<number>, holding
// one wxMenuBar object named by that number. Its wxMenu objects are the template's sub-menus in
// order; its items are named by their command numbers. The toolkit takes menu ids below 32767
// only, so a command at or above that gets an id reserved for it (MenuIdOfCommand); handlers
// bind and menus find items by that id.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class wxMenu;

struct CMenuTemplatePopup {
    std::string m_strTitle;  // UTF-8, as the pack writes it
    std::unique_ptr<wxMenu> m_pMenu;
};

// The menu item id of a command: the number itself below 32767, else an id reserved for that
// command once and kept for the program's run.
int MenuIdOfCommand(uint32_t nCommand);
// The command of a menu item id; 0 for an id that belongs to no command.
uint32_t CommandOfMenuId(int nId);

// The sub-menus of template nMenu of the current language's pack (the English pack when it lacks
// it); empty with a message in pstrError when it is missing or holds no menu of that number.
std::vector<CMenuTemplatePopup> LoadMenuTemplate(uint32_t nMenu, std::string* pstrError = nullptr);
// The same from the XRC text of a template.
std::vector<CMenuTemplatePopup> LoadMenuTemplateXml(uint32_t nMenu, std::string_view strXml,
                                                    std::string* pstrError = nullptr);
// Sub-menu nIndex of template nMenu; null when there is none.
std::unique_ptr<wxMenu> LoadMenuTemplatePopup(uint32_t nMenu, size_t nIndex);
