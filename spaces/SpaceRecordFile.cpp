// The space record file: one text file per space of the own house that keeps what the owner
// changed (lighting, paints, script-created furniture, things). Lines end CR LF as a text-mode
// writer leaves them; the reader takes them as a text-mode reader with a 3000-character buffer
// does. Saving writes beside the old file and renames over it, so that the old file stays whole
// until the new one is complete.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/text/Format.h"
#include "platform/files/File.h"
#include "platform/files/FindData.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "rooms/PRGroup.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace fs = std::filesystem;

namespace {

// What one read gives at most: the buffer less its NUL.
constexpr size_t kLineMax = kSpaceRecordLine - 1;
// A framed text ("F:", "T:") with its prefix fits one read: a longer one would lose its end to
// a line of its own.
constexpr size_t kFramedMax = kLineMax - 2;
constexpr size_t kWriteChunk = 64 * 1024;
constexpr size_t kReadChunk = 64 * 1024;
// What would end a line early on reading.
constexpr bool IsBreak(char ch) { return ch == '\r' || ch == '\n' || ch == '\0'; }

void CloseQuietly(platform::File& file) {
    try {
        file.Close();
    } catch (const platform::FileException&) {}
}

// Lines gathered and written in large pieces; every line feed goes out as CR LF.
class CRecordWriter {
public:
    explicit CRecordWriter(platform::File& file) : m_file(file) { m_buf.reserve(kWriteChunk * 2); }

    void Text(std::string_view text) {
        for (char ch : text) {
            if (ch == '\n') m_buf.push_back('\r');
            m_buf.push_back(ch);
        }
        if (m_buf.size() >= kWriteChunk) Flush();
    }
    // The prefix, at most kFramedMax characters of the text and the line feed. A line break or
    // NUL inside the text would end the line early on reading: it is written as a space.
    void Framed(std::string_view prefix, std::string_view text) {
        text = text.substr(0, kFramedMax);
        m_buf.append(prefix);
        const size_t nStart = m_buf.size();
        m_buf.append(text);
        for (size_t at = nStart; at < m_buf.size(); ++at)
            if (IsBreak(m_buf[at])) m_buf[at] = ' ';
        m_buf.append("\r\n");
        if (m_buf.size() >= kWriteChunk) Flush();
    }
    void Flush() {
        if (!m_buf.empty()) m_file.Write(m_buf.data(), m_buf.size());
        m_buf.clear();
    }

private:
    platform::File& m_file;
    std::string m_buf;
};

// A text-mode read with a buffer of kSpaceRecordLine: at most kLineMax characters up to and
// including a line feed, CR LF taken as a line feed.
class CRecordReader {
public:
    explicit CRecordReader(platform::File& file) : m_file(file) {}

    // False at the end of the file.
    bool Next(std::string& line) {
        line.clear();
        bool bAny = false;
        while (line.size() < kLineMax && Ensure(1)) {
            // The characters before the next CR or LF go in one piece.
            const char* pStart = m_buf.data() + m_nPos;
            size_t nPlain = std::min(m_buf.size() - m_nPos, kLineMax - line.size());
            if (const void* pLf = std::memchr(pStart, '\n', nPlain))
                nPlain = size_t(static_cast<const char*>(pLf) - pStart);
            if (const void* pCr = std::memchr(pStart, '\r', nPlain))
                nPlain = size_t(static_cast<const char*>(pCr) - pStart);
            if (nPlain) {
                line.append(pStart, nPlain);
                m_nPos += nPlain;
                bAny = true;
                continue;
            }
            const char ch = m_buf[m_nPos];
            if (ch == '\r' && Ensure(2) && m_buf[m_nPos + 1] == '\n') {
                ++m_nPos;
                continue;
            }
            ++m_nPos;
            bAny = true;
            line.push_back(ch);
            if (ch == '\n') break;
        }
        return bAny;
    }

private:
    bool Ensure(size_t nCount) {
        while (m_buf.size() - m_nPos < nCount && !m_bEnd) {
            m_buf.erase(0, m_nPos);
            m_nPos = 0;
            const size_t nHad = m_buf.size();
            m_buf.resize(nHad + kReadChunk);
            const size_t nRead = m_file.Read(m_buf.data() + nHad, kReadChunk);
            m_buf.resize(nHad + nRead);
            if (nRead == 0) m_bEnd = true;
        }
        return m_buf.size() - m_nPos >= nCount;
    }

    platform::File& m_file;
    std::string m_buf;
    size_t m_nPos = 0;
    bool m_bEnd = false;
};

// The integer at the start of the text as the C library reads it, held to 32 bits; false
// without a digit.
bool LeadingInt(const std::string& text, int32_t& nOut) {
    const char* pStart = text.c_str();
    char* pEnd = nullptr;
    errno = 0;
    const long long n = std::strtoll(pStart, &pEnd, 10);
    if (pEnd == pStart) return false;
    nOut = int32_t(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
    return true;
}

// A decimal in the C notation whatever the program's locale; false without a digit or for a
// value that no direction can hold.
bool LeadingFloat(const std::string& text, float& fOut) {
    const char* pEnd = nullptr;
    const double d = StrToDouble(text.c_str(), &pEnd);
    if (pEnd == text.c_str() || !std::isfinite(float(d))) return false;
    fOut = float(d);
    return true;
}

std::vector<std::string> SplitAtBackslashes(std::string_view text) {
    std::vector<std::string> fields;
    size_t nStart = 0;
    while (nStart <= text.size()) {
        size_t nEnd = text.find('\\', nStart);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        if (nEnd > nStart) fields.emplace_back(text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return fields;
}

std::string LowerCase(std::string text) {
    for (char& ch : text) ch = char(platform::AnsiLower(uint8_t(ch)));
    return text;
}

// The end of each support chain, kept while a file's things are put on their supports. A thing
// without a support is the end of its own chain, so a support rests on it exactly when the
// support's chain ends there: one look-up instead of a walk of the chain for every thing, which
// made a file of things each resting on the one before read in quadratic time.
class CSupportTops {
public:
    // The group at the end of the chain from p; null for a chain that does not end.
    const CPolyGroup* Top(const CPolyGroup* p) {
        const CPolyGroup* pTop = p;
        for (size_t nSteps = 0; const CPolyGroup* pNext = Up(pTop); pTop = pNext)
            if (++nSteps > kLongestChain) return nullptr;
        // Every group passed points to the end from now on.
        while (p != pTop) {
            const CPolyGroup* pNext = Up(p);
            m_up[p] = pTop;
            p = pNext;
        }
        return pTop;
    }
    void Joined(const CPolyGroup* pThing, const CPolyGroup* pSupport) { m_up[pThing] = pSupport; }
    // A group taken off its support: the ends known may have changed.
    void Forget() { m_up.clear(); }

private:
    // Longer than any file's chain: a longer one has a cycle that no placing made.
    static constexpr size_t kLongestChain = size_t(1) << 26;

    const CPolyGroup* Up(const CPolyGroup* p) const {
        auto it = m_up.find(p);
        return it != m_up.end() ? it->second : p->m_pSupport;
    }

    std::unordered_map<const CPolyGroup*, const CPolyGroup*> m_up;
};

bool IsGroupParentKind(int32_t nKind) {
    return (nKind >= 1 && nKind <= 4) || nKind == 7 || nKind == 8;
}

// The whole file into the path, opened without sharing; the box names strShown. 0 when it
// could not be created or written.
int WriteRecordFile(CSpaceRecord& record, const std::string& strHostPath,
                    const std::string& strShown, bool bSync) {
    platform::File file;
    platform::FileException error(platform::EFileCause::None, 0, strShown);
    if (!file.Open(
            strHostPath,
            platform::File::modeCreate | platform::File::modeWrite | platform::File::shareExclusive,
            &error)) {
        FileProblemDlg(&error, strShown.c_str());
        return 0;
    }
    CRecordWriter out(file);
    try {
        try {
            char szLine[kSpaceRecordLine];
            BufPrintFN(szLine, sizeof szLine, "L:%d\\%d\\%d\\%.2f\\%.2f\\%.2f\n",
                       record.m_lightValues[2], record.m_lightValues[1], record.m_lightValues[0],
                       double(record.m_light[0]), double(record.m_light[1]),
                       double(record.m_light[2]));
            out.Text(szLine);
            for (const auto& [nKey, pPaint] : record.m_paints) {
                try {
                    if (!pPaint) continue;
                    std::string strText = pPaint->m_item.m_strName;
                    for (char& ch : strText)
                        if (IsBreak(ch)) ch = ' ';
                    BufPrintFN(szLine, sizeof szLine, "P:%s\n", strText.c_str());
                    out.Text(szLine);
                } catch (const platform::FileException&) {
                    throw;
                } catch (...) {
                    DebugLogText("C SR W Pt\n");
                }
            }
            for (const auto& [nKey, pGroup] : record.m_groups) {
                try {
                    if (!IsValidPRGroup(pGroup.get()) || !(pGroup->m_nFlags & kGroupScripted))
                        continue;
                    out.Framed("F:", pGroup->PositionText());
                } catch (const platform::FileException&) {
                    throw;
                } catch (...) {
                    DebugLogText("C SR W Gr\n");
                }
            }
            for (const std::unique_ptr<CThing>& pThing : record.m_things) {
                try {
                    if (pThing) out.Framed("T:", pThing->GetRecordText());
                } catch (const platform::FileException&) {
                    throw;
                } catch (...) {
                    DebugLogText("C SR W Th\n");
                }
            }
        } catch (const platform::FileException&) {
            throw;
        } catch (...) {
            DebugLogText("C SR::Write\n");
        }
        out.Flush();
        if (bSync) file.Flush();
        file.Close();
        return 1;
    } catch (const platform::FileException& e) {
        CloseQuietly(file);
        FileProblemDlg(&e, strShown.c_str());
        return 0;
    }
}

}  // namespace

// ---- writing ----

int CSpaceRecord::Write(const std::string& strPath) {
    return WriteRecordFile(*this, platform::HostPath(strPath).string(), strPath, false);
}

// ---- reading ----

int CSpaceRecord::Read(const std::string& strPath, bool bOwnerPresent) {
    platform::File file;
    platform::FileException error(platform::EFileCause::None, 0, strPath);
    if (!file.Open(platform::HostPath(strPath).string(),
                   platform::File::modeRead | platform::File::shareDenyWrite, &error)) {
        DebugLogF("FE %s %d\n", strPath.c_str(), static_cast<int>(error.Cause()));
        return 0;
    }
    // Opening a space reads its file: that alone is no change to write back.
    const bool bWasChanged = m_bChanged;
    // The things' files are looked up in the space's folder, found and listed once per read.
    const platform::CFolderListing folder(platform::HostPath(Name()));
    // However the read ends, the special paints are found once for all paints it added.
    struct CPaintsRead {
        CSpaceRecord& record;
        bool bAdded = false;
        explicit CPaintsRead(CSpaceRecord& r) : record(r) { record.m_bDeferSpecialPaints = true; }
        ~CPaintsRead() {
            record.m_bDeferSpecialPaints = false;
            if (bAdded) record.RecomputeSpecialPaints();
        }
    } paints(*this);
    try {
        CRecordReader in(file);
        std::string line;
        while (in.Next(line)) {
            if (!line.empty() && line.back() == '\n') line.pop_back();
            // The reader's buffer is a C string: a NUL ends the line.
            line.resize(std::min(line.size(), line.find('\0')));
            if (line.empty()) continue;
            const std::string strText = line.size() > 2 ? line.substr(2) : std::string();
            switch (line[0]) {
                case 'L': {
                    const std::vector<std::string> fields = SplitAtBackslashes(strText);
                    size_t i = 0;
                    for (int nValue = 2; nValue >= 0 && i < fields.size(); --nValue, ++i)
                        if (!LeadingInt(fields[i], m_lightValues[size_t(nValue)])) break;
                    if (i < 3) break;
                    for (size_t n = 0; n < 3 && i < fields.size(); ++n, ++i)
                        if (!LeadingFloat(fields[i], m_light[n])) break;
                    break;
                }
                case 'P':
                    try {
                        int32_t nKey = 0;
                        LeadingInt(strText, nKey);
                        if (AddPaint(bOwnerPresent,
                                     std::make_unique<CSpacePaint>(CSpaceItem(strText, nKey, 0)),
                                     bOwnerPresent))
                            paints.bAdded = true;
                    } catch (const platform::FileException&) {
                        throw;
                    } catch (...) {
                        DebugLogF("C SR R Pt %s\n", line.c_str());
                    }
                    break;
                case 'T':
                    try {
                        auto pThing = std::make_unique<CThing>();
                        // A short text or a missing file still gives a thing of what was read.
                        pThing->ParseRecordTextIn(strText, folder);
                        AddThing(bOwnerPresent, std::move(pThing), bOwnerPresent);
                    } catch (const platform::FileException&) {
                        throw;
                    } catch (...) {
                        DebugLogText("C SR R Th\n");
                    }
                    break;
                case 'F':
                    try {
                        auto pGroup = std::make_unique<CPRGroup>();
                        // Unparsed, it would enter under number 0 and replace whatever is there.
                        if (pGroup->ParsePositionText(strText))
                            AddGroup(bOwnerPresent, std::move(pGroup), false);
                    } catch (const platform::FileException&) {
                        throw;
                    } catch (...) {
                        DebugLogText("C SR R Gr\n");
                    }
                    break;
                default:
                    break;
            }
        }

        // Things stand on groups or on other things: both looked up once, not per thing.
        std::unordered_map<std::string, CThing*> thingsByName;
        thingsByName.reserve(m_things.size());
        for (const std::unique_ptr<CThing>& pThing : m_things)
            if (pThing) thingsByName.try_emplace(LowerCase(pThing->GetName()), pThing.get());
        CSupportTops tops;
        for (const std::unique_ptr<CThing>& pThing : m_things) {
            if (!pThing || pThing->m_strHeldSupport.empty()) continue;
            CPolyGroup* pParent = nullptr;
            const int32_t nParentKind = pThing->m_nKind;
            if (IsGroupParentKind(nParentKind)) {
                // A name without an atom is the name of no group.
                if (const uint32_t nAtom = Symbols.Find(pThing->m_strHeldSupport.c_str()))
                    pParent = FindGroupByNr(nAtom);
            } else if (nParentKind == kThingKindEmpty || nParentKind == kThingKindFile) {
                auto it = thingsByName.find(LowerCase(pThing->m_strHeldSupport));
                if (it != thingsByName.end()) pParent = it->second;
            }
            pThing->m_nKind = kThingKindFile;
            // A file may name the thing itself or one resting on it: no support cycle is made.
            bool bCycle = !pParent || pParent == pThing.get();
            if (!bCycle && pThing->m_pSupport) {
                bCycle = pParent->RestsOn(pThing.get());
                if (!bCycle) tops.Forget();
            } else if (!bCycle) {
                const CPolyGroup* pTop = tops.Top(pParent);
                bCycle = !pTop || pTop == pThing.get();
            }
            if (!bCycle) {
                if (pThing->m_pSupport) pThing->m_pSupport->DetachChild(pThing.get());
                pParent->AttachChild(pThing.get(), pThing->m_nSupportFace);
                pThing->m_pSupport = pParent;
                tops.Joined(pThing.get(), pParent);
            }
            pThing->m_strHeldSupport.clear();
        }
    } catch (const platform::FileException& e) {
        CloseQuietly(file);
        m_bChanged = bWasChanged;
        FileProblemDlg(&e, strPath.c_str());
        return 0;
    } catch (...) {
        DebugLogText("C SR::Read\n");
    }
    CloseQuietly(file);
    if (bOwnerPresent) m_bIncarnated = true;
    m_bChanged = bWasChanged;
    return 1;
}

// ---- saving ----

int32_t CSpaceRecord::CountDynGroups() const {
    return int32_t(std::count_if(m_groups.begin(), m_groups.end(), [](const auto& entry) {
        return IsValidPRGroup(entry.second.get()) && (entry.second->m_nFlags & kGroupScripted);
    }));
}

int CSpaceRecord::SaveIfChanged() {
    if (!m_bChanged) return 1;
    CAgency* pAgency = TheAgency();
    if (!pAgency) return 0;
    const int32_t nThings = m_bHoles ? CountThings() : int32_t(m_things.size());
    const int64_t nCount = int64_t(nThings) + int64_t(m_paints.size()) + CountDynGroups();
    if (nCount == 0) {
        pAgency->DeleteSpaceRecord(Name());
        m_bChanged = false;
        return 1;
    }
    const std::string strPath = pAgency->GetSpaceRecordPath(Name());
    if (strPath.empty() || !WriteReplacing(strPath)) return 0;
    m_bChanged = false;
    return 1;
}

int CSpaceRecord::WriteReplacing(const std::string& strPath) {
    const fs::path host = platform::HostPath(strPath);
    const std::string strTemp = host.string() + ".new";
    std::error_code ec;
    // A new user's space folder is made on the first save.
    fs::create_directories(host.parent_path(), ec);
    if (!WriteRecordFile(*this, strTemp, strPath, true)) {
        fs::remove(strTemp, ec);
        return 0;
    }
    if (const uint32_t nError = platform::RenameFile(strTemp, host.string(), true)) {
        fs::remove(strTemp, ec);
        platform::FileException renameError(platform::FileCauseFromSystemError(nError), nError,
                                            strPath);
        FileProblemDlg(&renameError, strPath.c_str());
        return 0;
    }
    return 1;
}
