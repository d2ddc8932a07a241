#pragma once

// The sprite manager's window: the skinned dialog of template 133 over the manager's rules
// (SpriteManager.h): list 1021 of the sets, the preview in frame 1020, the two frame indices
// (edits 101 and 1022 with their spin buttons 1141 and 1142) and the import, folder and delete
// buttons.
#include <string>

#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/windows/sprites/SpriteManager.h"

class wxListBox;

class CGraResPage3 : public CveltoDialog {
public:
    CGraResPage3(wxWindow* pParent, CAgency* pAgency);
    ~CGraResPage3() override;

    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

    CSpriteManager& Manager() { return m_manager; }
    wxListBox* List() const;
    wxWindow* PreviewWindow() const;
    // The preview rectangle: frame 1020's client rectangle shrunk by one pixel on every side.
    CPictureRect PreviewRect() const;
    // The list's entry picked as the user's click does (its selection change).
    void SelectEntry(int nEntry);
    // The buttons as the user's clicks run them.
    void OnImport();
    void OnPackage();
    void OnDelete();

private:
    // The edits into the manager's members (a text that is no number counts as 0).
    void ControlsToMembers();
    void FillList();
    void OnSelChange();
    void OnPreviewPaint(wxPaintEvent& event);
    void RedrawPreview();

    CSpriteManager m_manager;
    bool m_bReady = false;
};

// The manager of a running dialog (tests); null outside one.
CGraResPage3* RunningSpriteManager();
// The file dialog of a bitmap import; tests put in their own (null: the platform's).
SpriteFileChooser SetSpriteFileChooser(SpriteFileChooser fnChoose);
