#pragma once

// Dialog templates: XRC documents of the resource pack, one a file at bin/DIALOG/<number>,
// holding one wxDialog object named by that number. Its controls are named by their numbers
// and get those numbers as window ids after loading, so code finds them by the numbers it
// knows (FindWindow(1116)); 1 becomes wxID_OK and 2 wxID_CANCEL.
#include <cstdint>
#include <string>
#include <string_view>

class wxDialog;
class wxWindow;

// Loads template nTemplate of the current language's pack (the English pack when it lacks
// it) into pDlg, made a child of pParent. False with a message in pstrError when the
// template is missing or no dialog of that number loads; pDlg is then not created.
// A style text (XRC's "wxBORDER_NONE|wxTAB_TRAVERSAL") replaces the template's own: skinned
// dialogs are made without the window manager's decorations.
bool LoadDialogTemplate(wxDialog* pDlg, wxWindow* pParent, uint32_t nTemplate,
                        std::string* pstrError = nullptr, const char* pszStyle = nullptr);
// The same from the XRC text of a template.
bool LoadDialogTemplateXml(wxDialog* pDlg, wxWindow* pParent, uint32_t nTemplate,
                           std::string_view strXml, std::string* pstrError = nullptr,
                           const char* pszStyle = nullptr);
// The window id of a control named so: its number (1 wxID_OK, 2 wxID_CANCEL); 0 for a name
// that is not a number from 1 to 65535, which keeps the id XRC gave it.
int TemplateControlId(std::string_view strName);
// Gives every window below pParent that is named by a number that number as its id.
void NumberTemplateControls(wxWindow* pParent);
