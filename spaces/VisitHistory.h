#pragma once

// The visit history of the main window's HTML view: the pages the user opened, in order, with
// the current position among them, so that Back and Forward can move through them. Program-wide,
// main thread only, never stored. Also the visit notice to the community server and the dialog
// that opens a local page file.
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "ui/toolkit/dialogs/ModalDlg.h"

// Titles are kept to this many characters, a longer one cut and followed by "...".
inline constexpr size_t kVisitTitleMax = 64;
// NavigateVisitHistory's directions; any other value opens the current entry again.
inline constexpr int32_t kVisitForward = -2;
inline constexpr int32_t kVisitBack = -1;
// The notice reads at most this many bytes of the reply.
inline constexpr size_t kVisitReplyMax = 3999;

struct CVisitEntry {
    std::string m_strLocation;
    std::string m_strTitle;
};

class CVisitHistory {
public:
    CVisitHistory() = default;
    // The positions point into the list: a copy would point into the original.
    CVisitHistory(const CVisitHistory&) = delete;
    CVisitHistory& operator=(const CVisitHistory&) = delete;

    // The limit of entries; below 1 counts as 1, so that the entry just added always stays.
    void SetLimit(int32_t nLimit);
    int32_t Limit() const { return m_nLimit; }

    // 1 added; 0 when the skip-next flag was set (and is now cleared).
    int AddVisit(const std::string& strLocation, const std::string& strTitle);
    // The last added entry's title, uncut, when its location is the one given. 1.
    int ChgLastVisitTitle(const std::string& strLocation, const std::string& strTitle);
    // Moves the position and asks the shell to follow; 1, or 0 with an empty history.
    int Navigate(int32_t nDirection);
    // Non-zero: whether Back is possible; zero: whether Forward is.
    int CanNavigate(int32_t nBack) const;
    void Clear();

    const std::list<CVisitEntry>& Entries() const { return m_entries; }
    // The current position's index; none when there is no current entry.
    std::optional<size_t> CurrentIndex() const;
    const CVisitEntry* LastAdded() const;
    bool SkipNext() const { return m_bSkipNext; }

private:
    using Pos = std::list<CVisitEntry>::iterator;
    std::list<CVisitEntry> m_entries;
    Pos m_current = m_entries.end();
    Pos m_lastAdded = m_entries.end();
    bool m_bSkipNext = false;
    int32_t m_nLimit = 20;
};

// The program's history, its limit from the space options.
CVisitHistory& VisitHistory();
int AddVisit(const std::string& strLocation, const std::string& strTitle);
int ChgLastVisitTitle(const std::string& strLocation, const std::string& strTitle);
int NavigateVisitHistory(int32_t nDirection);
int CanNavigateVisitHistory(int32_t nBack);
// Empties the history: the space options' release at exit.
void VisitHistoryExit();

// The notice: the community server's base address, the "Communication" "ASNotify" path and the
// query unchanged, sent as a GET with the client's request headers. 1 exactly when the reply
// came with at least one byte and ends in "*"; 0 while the main frame suppresses notices, for an
// address that is not HTTP, and on every failure.
int NotifyVisitServer(const std::string& strQuery);
// The address the notice goes to.
std::string VisitNoticeUrl(const std::string& strQuery);

// The open-page dialog: the page to open (edit 101) and a browse button for "*.HTM" files
// that starts in, and stores back, the folder "Directories" "QFOpen". OK opens the page in the
// main window.
inline constexpr uint32_t kOpenPageTemplate = 479;
inline constexpr int kIdOpenPageEdit = 101;
inline constexpr int kIdOpenPageBrowse = 1173;
inline constexpr int32_t kStrOpenPageTitle = 980;

class COpenPageDlg : public CModalDlg {
public:
    COpenPageDlg() : CModalDlg(kOpenPageTemplate) {}

    std::string m_strPage;
    // OK opens the page in the main view; a caller that goes to the address itself clears it.
    bool m_bNavigate = true;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnButton(int nId, IDialogView& view) override;
};
