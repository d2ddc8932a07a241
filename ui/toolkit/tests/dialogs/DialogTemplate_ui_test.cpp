/*
 * Turns dialog templates written as wxWidgets XRC text into live dialogs and checks what comes
 * out. LoadDialogTemplateXml fills an empty wxDialog from the text and a template number, and the
 * tests then look up the children by numeric id. Variants come from editing a copy of the one
 * template, so the offsets depend on its exact wording. The remaining tests cover the error texts
 * of refused templates and the rule that turns a control's name into an id.
 */
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <initializer_list>
#include <memory>

namespace {

// A template with OK, Cancel, a static numbered 1116, one inside a panel and one named by word.
const char* const kDialogTemplateTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="4711">
    <title>Template title</title>
    <size>200,100</size>
    <object class="wxButton" name="1"><label>OK</label><pos>10,60</pos></object>
    <object class="wxButton" name="2"><label>Cancel</label><pos>100,60</pos></object>
    <object class="wxStaticText" name="1116"><label>Text</label><pos>10,10</pos></object>
    <object class="wxPanel" name="1200">
      <pos>10,30</pos><size>50,20</size>
      <object class="wxStaticText" name="1201"><label>Inner</label></object>
    </object>
    <object class="wxStaticText" name="label"><label>Word</label><pos>100,10</pos></object>
  </object>
</resource>)";

// wxWidgets wants top-level windows to go through Destroy(), which may put off the deletion until
// pending events are handled, so the smart pointer must not use delete.
struct DialogTemplateDialogCloser {
    void operator()(wxDialog* p) const { p->Destroy(); }
};
using DialogTemplateDialogPtr = std::unique_ptr<wxDialog, DialogTemplateDialogCloser>;

TEST(DialogTemplate, ControlsGetTheirNumbersAsIds) {
    // The default constructor makes no window yet; that comes with the load.
    DialogTemplateDialogPtr dlg(new wxDialog);
    std::string strError;
    ASSERT_TRUE(LoadDialogTemplateXml(dlg.get(), nullptr, 4711, kDialogTemplateTemplate, &strError)) << strError;
    // The cast gives null both for a missing control and for one of another class, so the next
    // assertion covers both. The button is named 1 but is found under wxID_OK.
    auto* pOk = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
    ASSERT_NE(pOk, nullptr);
    EXPECT_EQ(pOk->GetLabel(), "OK");
    ASSERT_NE(dlg->FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(dlg->FindWindow(wxID_CANCEL)->GetLabel(), "Cancel");
    ASSERT_NE(dlg->FindWindow(1116), nullptr);
    EXPECT_EQ(dlg->FindWindow(1116)->GetLabel(), "Text");
    ASSERT_NE(dlg->FindWindow(1201), nullptr);   // inside the panel too
    // The panel has its own number as id, and the nesting of the template is kept.
    EXPECT_EQ(dlg->FindWindow(1201)->GetParent()->GetId(), 1200);
    // Loading twice gives a second dialog of the same template.
    DialogTemplateDialogPtr again(new wxDialog);
    EXPECT_TRUE(LoadDialogTemplateXml(again.get(), nullptr, 4711, kDialogTemplateTemplate));
    EXPECT_NE(again->FindWindow(1116), nullptr);
}

// A number above wx's own id range (made under another name, numbered afterwards) is the
// control's id all the same, inside a panel too.
TEST(DialogTemplate, NumbersAboveWxsIdRangeAreIdsToo) {
    std::string strWide = kDialogTemplateTemplate;
    // The 11 is the length of name="1116" with its quotes. The new text is longer, so the second
    // search has to run on the changed string.
    strWide.replace(strWide.find("name=\"1116\""), 11, "name=\"32848\"");
    strWide.replace(strWide.find("name=\"1201\""), 11, "name=\"65535\"");
    DialogTemplateDialogPtr dlg(new wxDialog);
    std::string strError;
    ASSERT_TRUE(LoadDialogTemplateXml(dlg.get(), nullptr, 4711, strWide, &strError)) << strError;
    ASSERT_NE(dlg->FindWindow(32848), nullptr);
    EXPECT_EQ(dlg->FindWindow(32848)->GetLabel(), "Text");
    ASSERT_NE(dlg->FindWindow(65535), nullptr);
    EXPECT_EQ(dlg->FindWindow(65535)->GetLabel(), "Inner");
}

// Skinned dialogs replace the template's style (none given here, so wx's default with a caption)
// by one without decorations; a style the template gives is replaced too.
TEST(DialogTemplate, AStyleTextReplacesTheTemplatesStyle) {
    DialogTemplateDialogPtr plain(new wxDialog);
    ASSERT_TRUE(LoadDialogTemplateXml(plain.get(), nullptr, 4711, kDialogTemplateTemplate));
    EXPECT_TRUE(plain->HasFlag(wxCAPTION));
    DialogTemplateDialogPtr bare(new wxDialog);
    // The error pointer may be null, as here, where only the style text after it matters.
    ASSERT_TRUE(LoadDialogTemplateXml(bare.get(), nullptr, 4711, kDialogTemplateTemplate, nullptr,
                                      "wxBORDER_NONE|wxTAB_TRAVERSAL"));
    EXPECT_FALSE(bare->HasFlag(wxCAPTION));
    EXPECT_TRUE(bare->HasFlag(wxBORDER_NONE));
    EXPECT_NE(bare->FindWindow(1116), nullptr);
    std::string strStyled = kDialogTemplateTemplate;
    // A replaced length of 0 makes this an insertion. The first size element is the dialog's own,
    // since the panel's comes later in the text.
    strStyled.replace(strStyled.find("<size>"), 0, "<style>wxCAPTION|wxRESIZE_BORDER</style>");
    DialogTemplateDialogPtr styled(new wxDialog);
    ASSERT_TRUE(LoadDialogTemplateXml(styled.get(), nullptr, 4711, strStyled, nullptr,
                                      "wxBORDER_NONE"));
    // Neither flag is left, so the given style is not merged with the template's.
    EXPECT_FALSE(styled->HasFlag(wxCAPTION));
    EXPECT_FALSE(styled->HasFlag(wxRESIZE_BORDER));
}

TEST(DialogTemplate, BadTemplatesAreReported) {
    // The error text carries the number asked for. In the second case the document is good, but
    // its dialog is named 4711, so asking for 4712 fails.
    struct Case { const char* pszName; uint32_t nTemplate; const char* pszXml; const char* pszError; };
    for (const Case& c : std::initializer_list<Case>{
             {"not XML", 4711, "<resource><object", "dialog template 4711 is no XML document"},
             {"other number", 4712, kDialogTemplateTemplate, "dialog template 4712 holds no dialog named 4712"},
             {"not XRC", 4711, "<html/>", "dialog template 4711 is no XRC document"}}) {
        SCOPED_TRACE(c.pszName);
        DialogTemplateDialogPtr dlg(new wxDialog);
        std::string strError;
        EXPECT_FALSE(LoadDialogTemplateXml(dlg.get(), nullptr, c.nTemplate, c.pszXml, &strError));
        EXPECT_EQ(strError, c.pszError);
    }
    wxDialog dlg;
    std::string strError;
    // This loader gets no text, only a number, and reports one that has no template.
    EXPECT_FALSE(LoadDialogTemplate(&dlg, nullptr, 65000, &strError));
    EXPECT_EQ(strError, "no dialog template 65000");
}

// Plain decimal names from 1 to 65535 count as ids, with 1 and 2 turned into wx's own OK and
// Cancel. Anything else gives 0: 65536 is one too many, 012 has a leading zero, and 12a and -5 are
// not all digits.
TEST(DialogTemplate, ControlIdsFromNames) {
    struct Case { const char* pszName; int nId; };
    for (auto [pszName, nId] : std::initializer_list<Case>{
             {"1", wxID_OK}, {"2", wxID_CANCEL}, {"3", 3}, {"1116", 1116}, {"65535", 65535},
             {"65536", 0}, {"0", 0}, {"012", 0}, {"", 0}, {"label", 0}, {"12a", 0}, {"-5", 0}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(TemplateControlId(pszName), nId);
    }
}

}  // namespace
