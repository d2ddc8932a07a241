// The value readers of the room-description language and its one error channel.
#include <cassert>
#include <cmath>
#include <cstdarg>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "platform/desktop/ProcessNotice.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"

namespace {

// Round to nearest as the processor converts; a value beyond 32 bits gives its
// "integer indefinite", INT32_MIN.
int32_t RoundToInt(double d) {
    // Under the default rounding mode a tie goes to the even neighbour, so 2.5 gives 2 and 3.5
    // gives 4.
    double dRounded = std::nearbyint(d);
    // The test is written negated so that a NaN, for which each comparison is false, also takes
    // this branch.
    if (!(std::fabs(dRounded) < 2147483648.0)) return INT32_MIN;
    return int32_t(dRounded);
}

}  // namespace

// Starts on the current token and stops on the number itself, so callers scan on afterwards.
// Failure sets the output to zero and returns 0.
int CRoom::ReadNumber(double& dOut, const char* pszWhat, int bInt, const double* pdDefault) {
    assert(m_pDesc);
    const CRoomToken& tok = m_pDesc->m_token;
    bool bNegative = false;
    // tok refers to the parser's live token, so it changes with each scan. Every minus flips the
    // sign, which makes "- - 5" read as 5.
    for (; tok.nKind == '+' || tok.nKind == '-'; ScanToken())
        if (tok.nKind == '-') bNegative = !bNegative;
    if (tok.nKind == kTokInt) {
        // The sign applies in 32 bits, where the integer itself wraps.
        dOut = bNegative ? double(int32_t(0u - uint32_t(tok.nInt))) : double(tok.nInt);
        return 1;
    }
    if (tok.nKind == kTokReal && !bInt) {
        dOut = bNegative ? -tok.dReal : tok.dReal;
        return 1;
    }
    if (tok.nKind == kTokReal) {
        int32_t nRounded = RoundToInt(tok.dReal);
        ReportError("Warning: double %f, where int was expected, becomes %d", tok.dReal, nRounded);
        dOut = bNegative ? double(int32_t(0u - uint32_t(nRounded))) : double(nRounded);
        return 1;
    }
    // A name standing in for the number selects the default, and signs in front of it are dropped.
    if (pdDefault && tok.nKind == kTokName) {
        dOut = *pdDefault;
        return 1;
    }
    ReportError("Expected numeric value for %s", pszWhat);
    dOut = 0.0;
    return 0;
}

int CRoom::ReadDouble(double& dOut) { return ReadNumber(dOut, "double", 0, nullptr); }

int CRoom::ReadDoubleOr(double& dOut, double dDefault) {
    return ReadNumber(dOut, "double", 0, &dDefault);
}

int CRoom::ReadFloat(float& fOut) {
    double d = 0.0;
    int nResult = ReadNumber(d, "float", 0, nullptr);
    fOut = float(d);
    return nResult;
}

int CRoom::ReadInt(int32_t& nOut) {
    double d = 0.0;
    int nResult = ReadNumber(d, "int", 1, nullptr);
    // With bInt set, ReadNumber yields only whole values within 32 bits, so this cast loses
    // nothing.
    nOut = int32_t(d);
    return nResult;
}

// Two numbers mean x and z with y at zero: "10, 20" gives (10, 0, 20), while "10, 5, 20" gives
// (10, 5, 20). The first comma is optional, but the second decides which form it is.
int CRoom::ReadVector(CVector& vOut) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (!ReadFloat(x)) return 0;
    if (ScanToken() == ',') ScanToken();
    if (!ReadFloat(y)) return 0;
    if (ScanToken() == ',') {
        ScanToken();
        if (!ReadFloat(z)) return 0;
        vOut = CVector{x, y, z};
        return 1;
    }
    // The token after the second number belongs to the caller, whose next scan must find it.
    PushBackToken();
    vOut = CVector{x, 0.0f, y};
    return 1;
}

int CRoom::ReadColour(int32_t& nOut) {
    int32_t an[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) ScanToken();
        if (m_pDesc->m_token.nKind == ',') ScanToken();
        if (!ReadInt(an[i])) {
            nOut = 0;
            return 0;
        }
    }
    // Red goes in the lowest byte, so "255, 128, 0" packs to 33023. Only the low eight bits of
    // each part count: 256 becomes 0 and -1 becomes 255.
    nOut = (an[0] & 0xFF) | (an[1] & 0xFF) << 8 | (an[2] & 0xFF) << 16;
    return 1;
}

void CRoom::ReportError(const char* pszFormat, ...) {
    char szText[kRoomDescReportRoom];
    va_list args;
    va_start(args, pszFormat);
    VFormat(szText, sizeof(szText), pszFormat, args);
    va_end(args);
    int32_t nLine = m_pDesc ? m_pDesc->m_nLine : 0;
    char szTitle[64];
    BufPrintFL(szTitle, sizeof(szTitle), "Room Description error on line %d: ", nLine);
    // An editor showing the text jumps to the line; nobody listening is the usual case.
    platform::NotifyListeners(platform::RuntimeNoticeFolder("rdedit"),
                              {kRoomEditorGotoLine, nLine, ""});
    ShowMessageBox(szText, szTitle, MB_OK | MB_ICONERROR);
}
