/*
 * Runs the exchange between a page's members and its controls, with the parsing and the error
 * message for number fields. InitPage loads the members and shows them; UpdateData wraps one pass
 * in a COptionsExchange and calls the page's Exchange, whose fields copy in the direction m_bSave
 * gives. A bad number leaves the pass as an exception, which UpdateData turns into a message and a
 * false result.
 */
#include "ui/windows/options/OptionsPage.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/errors/ErrorReport.h"

namespace {

std::function<void(const std::string&)> g_fnValidationSink;

}  // namespace

std::string WholeNumberRangeMessage(int32_t nMin, int32_t nMax) {
    return "Please enter a whole number from " + std::to_string(nMin) + " to " +
           std::to_string(nMax) + ".";
}

bool ParseWholeNumber(const std::string& strText, int32_t& nValue) {
    size_t nStart = strText.find_first_not_of(" \t");
    size_t nEnd = strText.find_last_not_of(" \t");
    // A blank field is refused, not read as 0.
    if (nStart == std::string::npos) return false;
    const std::string strCore = strText.substr(nStart, nEnd - nStart + 1);
    // strtoll sets errno on overflow but does not clear it, so an older error could look like this
    // one.
    errno = 0;
    char* pEnd = nullptr;
    const long long nParsed = std::strtoll(strCore.c_str(), &pEnd, 10);
    // Refuses texts with no digits, with something after the number ("12a"), or too large even for
    // long long.
    if (pEnd == strCore.c_str() || *pEnd != '\0' || errno == ERANGE) return false;
    // "3000000000" parses as long long but would be cut by the cast below.
    if (nParsed < std::numeric_limits<int32_t>::min() ||
        nParsed > std::numeric_limits<int32_t>::max())
        return false;
    nValue = int32_t(nParsed);
    return true;
}

void COptionsExchange::Check(int nId, int32_t& nMember) {
    if (m_bSave)
        nMember = m_controls.GetCheck(nId) ? 1 : 0;
    else
        m_controls.SetCheck(nId, nMember != 0);
}

void COptionsExchange::Text(int nId, std::string& strMember) {
    if (m_bSave)
        strMember = m_controls.GetText(nId);
    else
        m_controls.SetText(nId, strMember);
}

void COptionsExchange::Number(int nId, int32_t& nMember) {
    if (!m_bSave) {
        m_controls.SetText(nId, std::to_string(nMember));
        return;
    }
    int32_t nValue = 0;
    if (!ParseWholeNumber(m_controls.GetText(nId), nValue))
        throw COptionsValidationError(nId, kValidateWholeNumber);
    // Assigned only after the check, so a refused text leaves the member unchanged.
    nMember = nValue;
}

void COptionsExchange::Number(int nId, int32_t& nMember, int32_t nMin, int32_t nMax) {
    if (!m_bSave) {
        m_controls.SetText(nId, std::to_string(nMember));
        return;
    }
    int32_t nValue = 0;
    if (!ParseWholeNumber(m_controls.GetText(nId), nValue) || nValue < nMin || nValue > nMax)
        throw COptionsValidationError(nId, WholeNumberRangeMessage(nMin, nMax));
    nMember = nValue;
}

void COptionsExchange::Position(int nId, int32_t& nMember) {
    if (m_bSave)
        nMember = m_controls.GetPos(nId);
    else
        m_controls.SetPos(nId, nMember);
}

void ShowOptionsValidationMessage(const std::string& strText) {
    if (g_fnValidationSink) {
        g_fnValidationSink(strText);
        return;
    }
    ShowMessageBox(strText.c_str(), nullptr, MB_OK | MB_ICONWARNING);
}

std::function<void(const std::string&)> SetOptionsValidationSink(
    std::function<void(const std::string&)> fnSink) {
    // Hands back the previous sink so the caller can restore it; an empty one brings back the
    // message box.
    return std::exchange(g_fnValidationSink, std::move(fnSink));
}

void COptionsPage::InitPage() {
    m_bInitialised = 1;
    Load();
    // Needs the members from Load; AfterInit follows so that its changes to the controls are not
    // overwritten.
    UpdateData(false);
    AfterInit();
}

bool COptionsPage::UpdateData(bool bSave) {
    // Without a window there is nothing to copy or refuse, so the members stand as they are.
    if (!m_pControls) return true;
    COptionsExchange dx(*m_pControls, bSave);
    try {
        Exchange(dx);
    } catch (const COptionsValidationError& error) {
        ShowOptionsValidationMessage(error.what());
        // Members exchanged before the bad field keep their new values; nothing is rolled back.
        return false;
    }
    return true;
}
