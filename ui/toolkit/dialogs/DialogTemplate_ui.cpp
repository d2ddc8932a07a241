#include "ui/toolkit/dialogs/DialogTemplate_ui.h"

#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <charconv>
#include <memory>

#include "platform/files/ResourcePack.h"

namespace {

void SetError(std::string* pstrError, std::string strText) {
    if (pstrError) *pstrError = std::move(strText);
}

// The dialog object's style node gets the text (made when the template has none).
void ReplaceDialogStyle(wxXmlDocument& doc, const wxString& name, const char* pszStyle) {
    for (wxXmlNode* pNode = doc.GetRoot()->GetChildren(); pNode; pNode = pNode->GetNext()) {
        if (pNode->GetName() != "object" || pNode->GetAttribute("name") != name) continue;
        wxXmlNode* pStyle = pNode->GetChildren();
        while (pStyle && pStyle->GetName() != "style") pStyle = pStyle->GetNext();
        if (!pStyle) {
            pStyle = new wxXmlNode(wxXML_ELEMENT_NODE, "style");
            pNode->AddChild(pStyle);  // the document owns it
        }
        while (wxXmlNode* pText = pStyle->GetChildren()) {
            pStyle->RemoveChild(pText);
            delete pText;
        }
        pStyle->AddChild(new wxXmlNode(wxXML_TEXT_NODE, "", pszStyle));
    }
}

// Template numbers above wx's own id range (a window may carry one, but not be made with it).
constexpr int kWxIdLimit = 32767;
constexpr char kWideIdPrefix[] = "wide";

// The objects named by such a number are made under a name of their own and numbered afterwards.
void RenameWideIds(wxXmlNode* pParent) {
    for (wxXmlNode* pNode = pParent->GetChildren(); pNode; pNode = pNode->GetNext()) {
        if (pNode->GetName() != "object") continue;
        const wxString name = pNode->GetAttribute("name");
        if (TemplateControlId(name.utf8_string()) >= kWxIdLimit) {
            pNode->DeleteAttribute("name");
            pNode->AddAttribute("name", kWideIdPrefix + name);
        }
        RenameWideIds(pNode);
    }
}

}  // namespace

int TemplateControlId(std::string_view strName) {
    uint32_t nId = 0;
    auto [p, ec] = std::from_chars(strName.data(), strName.data() + strName.size(), nId);
    if (ec != std::errc() || p != strName.data() + strName.size() || strName.empty() ||
        strName.front() == '0' || nId > platform::kMaxResourceId)
        return 0;
    if (nId == 1) return wxID_OK;
    if (nId == 2) return wxID_CANCEL;
    return int(nId);
}

void NumberTemplateControls(wxWindow* pParent) {
    for (wxWindow* pChild : pParent->GetChildren()) {
        std::string strName = pChild->GetName().utf8_string();
        if (strName.starts_with(kWideIdPrefix)) strName.erase(0, sizeof kWideIdPrefix - 1);
        int nId = TemplateControlId(strName);
        if (nId != 0) pChild->SetId(nId);
        NumberTemplateControls(pChild);
    }
}

bool LoadDialogTemplateXml(wxDialog* pDlg, wxWindow* pParent, uint32_t nTemplate,
                           std::string_view strXml, std::string* pstrError,
                           const char* pszStyle) {
    static bool s_bHandlers = false;
    wxXmlResource* pRes = wxXmlResource::Get();
    if (!s_bHandlers) {
        pRes->InitAllHandlers();
        s_bHandlers = true;
    }
    const std::string strName = std::to_string(nTemplate);
    // A broken template is reported here, not in a box of wx's own.
    wxLogNull noLog;
    wxMemoryInputStream in(strXml.data(), strXml.size());
    auto pDoc = std::make_unique<wxXmlDocument>();
    if (!pDoc->Load(in) || !pDoc->IsOk()) {
        SetError(pstrError, "dialog template " + strName + " is no XML document");
        return false;
    }
    if (pszStyle) ReplaceDialogStyle(*pDoc, wxString::FromUTF8(strName), pszStyle);
    RenameWideIds(pDoc->GetRoot());
    // The document is loaded for this one dialog and forgotten again, so that a reload (or
    // another language) never finds an older copy first.
    const wxString docName = "tessdialog:" + strName;
    pRes->Unload(docName);
    if (!pRes->LoadDocument(pDoc.release(), docName)) {
        SetError(pstrError, "dialog template " + strName + " is no XRC document");
        return false;
    }
    bool bOk = pRes->LoadDialog(pDlg, pParent, wxString::FromUTF8(strName));
    pRes->Unload(docName);
    if (!bOk) {
        SetError(pstrError, "dialog template " + strName + " holds no dialog named " + strName);
        return false;
    }
    NumberTemplateControls(pDlg);
    return true;
}

bool LoadDialogTemplate(wxDialog* pDlg, wxWindow* pParent, uint32_t nTemplate,
                        std::string* pstrError, const char* pszStyle) {
    std::optional<std::string> xml =
        platform::ResourceDataOrEnglish("DIALOG", std::to_string(nTemplate));
    if (!xml) {
        SetError(pstrError, "no dialog template " + std::to_string(nTemplate));
        return false;
    }
    return LoadDialogTemplateXml(pDlg, pParent, nTemplate, *xml, pstrError, pszStyle);
}
