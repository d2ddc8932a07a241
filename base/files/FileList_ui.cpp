/*
 * Fills a combo box or list with the file titles DirToStrArray finds, converted from the 1252 code
 * page to UTF-8 for wxWidgets.
 */
#include "base/files/FileList_ui.h"

#include <wx/ctrlsub.h>

#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "platform/text/Text1252.h"

int DirToCombo(const char* pszPattern, wxItemContainer* pCombo, bool bAppend) {
    if (!pCombo) return 0;
    if (!bAppend) pCombo->Clear();
    int nAdded = 0;
    try {
        std::vector<std::string> names;
        DirToStrArray(pszPattern, names, false);
        for (const std::string& strName : names) {
            // Without a dot rfind gives npos, and substr then keeps the whole name.
            std::string strTitle = strName.substr(0, strName.rfind('.'));
            pCombo->Append(wxString::FromUTF8(platform::AnsiToUtf8(strTitle)));
            ++nAdded;
        }
    } catch (...) {
        DebugLogText("C DirToCombo\n");
    }
    return nAdded;
}
