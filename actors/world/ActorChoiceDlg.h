#pragma once

// The actor choice dialog (template 332): an actor template and an outfit from the agency with a
// preview picture, used to change the owner's body, to add a servant and to make the owner's
// description; and the confirmation shown when a peer asks to open an address (template 485).
// Both decide against an IDialogView and run through the modal runner; the preview is painted
// through an IPreviewPainter. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/image/Dib.h"
#include "base/settings/WndPlacement.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

class CActor;

inline constexpr uint32_t kActorChoiceTemplate = 332;
inline constexpr int kIdActorTemplates = 181;
inline constexpr int kIdActorOutfits = 1079;
inline constexpr int kIdActorPreview = 9393;
inline constexpr int kIdAddServant = 1194;
inline constexpr int kIdMoreActors = 1287;
inline constexpr int kStrServantPrompt = 970;
inline constexpr int kStrMoreActorsURL = 1079;
// The picture shown when the choice has none.
inline constexpr char kNoPreviewPicture[] = "__APQMARK";
inline constexpr size_t kPreviewPathMax = 259;

inline constexpr uint32_t kPeerOpenConfirmTemplate = 485;
inline constexpr int kIdPeerOpenRequester = 1266;
inline constexpr int kStrUnknownRequester = 1052;

// A template name as the list shows it: " Ambrix " and the rest for names beginning "AMB_" in
// any case. And back: only a text beginning exactly " Ambrix " becomes "amb_" and the rest.
std::string ActorDisplayName(const std::string& strName);
std::string ActorNameFromDisplay(const std::string& strText);

// Where a picture of iw by ih goes in the preview area: a picture narrower or lower than the
// area keeps its size and is moved by the integer halves of the size differences (taken
// without sign); otherwise it fills the area. The picture itself is drawn one pixel inside.
struct CPreviewLayout {
    CRectL m_rcFrame;
    CRectL m_rcPicture;
};
CPreviewLayout LayoutPreview(const CRectL& rcArea, int32_t iw, int32_t ih);

// The skin's pens the preview frame is drawn with.
enum class EPreviewPen { Dark, Light };

class IPreviewPainter {
public:
    virtual ~IPreviewPainter() = default;
    // Drawing stays inside the rectangle (dialog client coordinates) until Unclip.
    virtual void Clip(const CRectL& rc) = 0;
    virtual void Unclip() = 0;
    virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, EPreviewPen pen) = 0;
    // The whole picture scaled into the rectangle.
    virtual void Picture(const DIBHandle& hDIB, const CRectL& rc) = 0;
};

class CActorChoiceDlg : public CModalDlg {
public:
    CActorChoiceDlg();
    // Frees the preview and stops the actor sound.
    ~CActorChoiceDlg() override;

    // Through the runner SetActorChoiceRunner installed, else the modal runner.
    int DoModal() override;

    // The chosen template: the name stored on OK, else the template list's selection turned
    // back into a name, else empty.
    std::string GetChosenName(const IDialogView& view) const;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnButton(int nId, IDialogView& view) override;
    void OnSelChange(int nId, IDialogView& view) override;
    void OnActivate(IDialogView& view) override;
    // Reloads the picture when asked to and draws it with its frame.
    void PaintPreview(IPreviewPainter& painter);

    // Exchanged with the outfit list's selection on OK.
    std::string m_strOutfit;
    // The chosen template, set on OK.
    std::string m_strChosen;
    int32_t m_bReady = 0;
    std::vector<std::string> m_Templates;
    std::vector<std::string> m_Outfits;
    std::string m_szPreview;
    DIBHandle m_hPreview;
    int32_t m_bReloadPreview = 0;
    CRectL m_rcPreview;
    // Preselected in place of the owner's template and outfit when not empty.
    std::string m_strInitTemplate;
    std::string m_strInitOutfit;

private:
    void OnTemplateSelected(IDialogView& view);
    void OnOutfitSelected(IDialogView& view);
    void AskPreviewPath(const std::string& strName, const std::string& strOutfit);
    void AddServant(IDialogView& view);
};

// Shows the windowed form of the choice dialog (installed by the windows' start); null puts
// back the modal runner.
void SetActorChoiceRunner(std::shared_ptr<IModalRunner> pRunner);

// Opens "Settings" "MoreActorsURL" (default string 1079) in the desktop's browser, only when it
// is an http or https address; anything else is written to the trace log and not opened. 1 when
// the browser was started.
int OpenMoreActorsURL();

// Command 32918: the owner's body from the dialog. 1 on OK (the template information of the
// "Owner" settings cleared and the owner made anew), else 0.
int ChooseOwnerActor();
// The owner's state blob kept in the "Owner" settings, then the owner made anew from the
// template, outfit and soul; the result of OwnerSetActorDesc.
int ChangeOwnerBody(const char* pszTemplate, const char* pszOutfit, const char* pszSoul);
// The dialog on the main thread with an initial template and outfit; the chosen pair on OK.
std::optional<std::pair<std::string, std::string>> RunActorChoiceDlg(
    const std::string& strTemplate, const std::string& strOutfit);

class CPeerOpenConfirmDlg : public CModalDlg {
public:
    explicit CPeerOpenConfirmDlg(CActor* pRequester)
        : CModalDlg(kPeerOpenConfirmTemplate), m_pRequester(pRequester) {}

    bool OnInitDialog(IDialogView& view) override;

    CActor* m_pRequester;
    std::string m_strRequester;
};

// True when the user agreed that the peer's actor may have the address opened.
bool ConfirmPeerOpen(CActor* pRequester);
