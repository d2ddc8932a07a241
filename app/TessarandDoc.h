#pragma once

// The client's one document. It keeps no data of its own (rooms, actors and spaces live in their
// modules); it ties closing the document to closing the program.
#include <cstdint>

class CCmdUIProbe;

// The document's command that closes it, and with it the client.
inline constexpr uint32_t kCmdFileClose = 57602;

class CTessarandDoc {
public:
    CTessarandDoc();
    ~CTessarandDoc();
    CTessarandDoc(const CTessarandDoc&) = delete;
    CTessarandDoc& operator=(const CTessarandDoc&) = delete;

    // The one document while it exists; null otherwise.
    static CTessarandDoc* Get();

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool bModified = true) { m_bModified = bModified; }
    // Nothing of the document is stored: a new one is always made, and nothing asks to save.
    bool OnNewDocument() { return true; }
    // Before a close goes on: the current room's pending start routine runs once (it clears the
    // room's modified flag); nothing else asks to be saved.
    bool SaveModified();
    // The save-as of the document is the frame's main view's.
    bool DoSave();
    // A command of the document; false for one it does not take. Closing it posts a close to
    // the main frame, which asks the user as its close box does.
    bool OnCommand(uint32_t nCmd);
    // The update rule of a command the frame has none for; false when nobody has one.
    bool OnUpdateCommand(uint32_t nCmd, CCmdUIProbe& probe);

private:
    bool m_bModified = false;
};
