#pragma once

// Every member of every port against the member table of docs/ports.md, on the ports the start-up
// installed: a member the table says is provided is overridden by the installed owner (not the
// Null form's), a member it lists as awaiting or by design still answers through the Null form,
// and every member has its row. The member list is written from the port headers at build time
// (PortMemberList.inc), so a member added to a port is checked before anyone regenerates the table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/ports/ActorsPort.h"
#include "base/ports/GeometryPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/RoomsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WindowsPort.h"

namespace porttable {

// The vtable slot a pointer to a virtual member names (the Itanium C++ ABI of 64-bit Linux).
template <class P>
std::ptrdiff_t VirtualSlot(P pmf) {
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    static_assert(sizeof(P) == sizeof(rep));
    std::memcpy(&rep, &pmf, sizeof rep);
#if defined(__aarch64__) || defined(__arm__)
    if (!(rep.adj & 1)) return -1;
    return std::ptrdiff_t(rep.ptr / sizeof(void*));
#else
    if (!(rep.ptr & 1)) return -1;
    return std::ptrdiff_t((rep.ptr - 1) / sizeof(void*));
#endif
}

template <class I>
const void* const* Vtable(const I* p) {
    const void* const* pTable;
    std::memcpy(&pTable, static_cast<const void*>(p), sizeof pTable);
    return pTable;
}

struct CMemberAnswer {
    std::string strPort;
    std::string strMember;
    bool bOverridden = false;
};

// Whether the installed port of each member overrides the Null form's answer.
inline std::vector<CMemberAnswer> InstalledAnswers() {
    std::vector<CMemberAnswer> answers;
    const void* const* pInstalled = nullptr;
    const void* const* pNull = nullptr;
    std::shared_ptr<void> pKeep;
#define TESS_PORT(I, N, Get)                              \
    {                                                     \
        std::shared_ptr<I> pPort = Get();                 \
        pInstalled = Vtable<I>(pPort.get());              \
        pKeep = std::move(pPort);                         \
        N null;                                           \
        pNull = Vtable<I>(static_cast<const I*>(&null));  \
    }
#define TESS_PORT_MEMBER(I, M)                                                       \
    {                                                                                \
        std::ptrdiff_t nSlot = VirtualSlot(&I::M);                                   \
        EXPECT_GE(nSlot, 0) << #I "::" #M " is not virtual";                         \
        if (nSlot >= 0) answers.push_back({#I, #M, pInstalled[nSlot] != pNull[nSlot]}); \
    }
#include "PortMemberList.inc"
#undef TESS_PORT_MEMBER
#undef TESS_PORT
    return answers;
}

// {(port, member): answer text} of docs/ports.md's member rows.
inline std::map<std::pair<std::string, std::string>, std::string> TableRows() {
    std::map<std::pair<std::string, std::string>, std::string> rows;
    std::ifstream in(TESS_PORTS_DOC);
    const std::regex heading("### `(\\w+)`.*");
    const std::regex row("\\| `(\\w+)` \\| (.*) \\|");
    std::string strLine;
    std::string strPort;
    std::smatch m;
    while (std::getline(in, strLine)) {
        if (std::regex_match(strLine, m, heading))
            strPort = m[1];
        else if (strLine.starts_with("## "))
            strPort.clear();
        else if (!strPort.empty() && std::regex_match(strLine, m, row))
            rows[{strPort, m[1]}] = m[2];
    }
    return rows;
}

// bWindowed: the start made the windows, so the members only windows answer are checked too.
inline void CheckMembersAgainstTable(bool bWindowed) {
    const char* pszRegenerate = "run python3 scripts/gen-ports-doc.py .";
    std::map<std::pair<std::string, std::string>, std::string> rows = TableRows();
    ASSERT_FALSE(rows.empty()) << "no member table in " << TESS_PORTS_DOC;
    std::set<std::pair<std::string, std::string>> seen;
    for (const CMemberAnswer& answer : InstalledAnswers()) {
        std::string strName = answer.strPort + "::" + answer.strMember;
        auto it = rows.find({answer.strPort, answer.strMember});
        if (it == rows.end()) {
            ADD_FAILURE() << strName << " has no row in docs/ports.md: " << pszRegenerate;
            continue;
        }
        seen.insert(it->first);
        const std::string& strRow = it->second;
        if (strRow.starts_with("awaiting") || strRow.starts_with("by design")) {
            EXPECT_FALSE(answer.bOverridden)
                << strName << " is answered by the installed owner now, but docs/ports.md says "
                << strRow << ": take its line out of base/ports/PortsAwaiting.txt (--prune) and "
                << pszRegenerate;
        } else if (bWindowed || strRow.find("(windowed start)") == std::string::npos) {
            EXPECT_TRUE(answer.bOverridden)
                << strName << " answers its Null value after the start, but docs/ports.md says "
                << "it is answered by " << strRow;
        }
    }
    for (const auto& [key, strRow] : rows)
        EXPECT_TRUE(seen.contains(key)) << "docs/ports.md has a row for " << key.first
                                        << "::" << key.second << ", which is no member: "
                                        << pszRegenerate;
}

}  // namespace porttable
