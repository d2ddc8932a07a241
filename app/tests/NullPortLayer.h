#pragma once

// A recording layer over the Null implementation of every port: each member of the Null object
// the port answers with while no owner is installed records its call and then runs the Null
// form's own member on the same object. The object stays the port's Null one, so the port is
// still not installed, an owner's Install replaces it as without the layer, and the program
// behaves as it does without it. The member list comes from the port headers (PortMemberList.inc),
// so a member added to a port is recorded at once.
//
// The layer is a copy of the Null object's virtual table with each member's slot pointing at a
// function that records and calls the member by its qualified name; a slot's function takes the
// object as its first argument, as the Itanium C++ ABI of 64-bit Linux passes it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/tests/PortMemberTable.h"

namespace nullportlayer {

// One call a port's Null implementation answered.
struct CNullCall {
    std::string strPort;  // "IShellPort"
    std::string strMember;
    std::string strWhere;  // what the program was doing, as the log's labeller said
};

class CNullCallLog {
public:
    // fnWhere names what the program is doing at a call; while none is set nothing is recorded.
    void Start(std::function<std::string()> fnWhere) {
        std::lock_guard lock(m_mutex);
        m_fnWhere = std::move(fnWhere);
    }
    void Stop() {
        std::lock_guard lock(m_mutex);
        m_fnWhere = nullptr;
    }
    void Record(const char* pszPort, const char* pszMember) {
        std::lock_guard lock(m_mutex);
        if (m_fnWhere) m_calls.push_back({pszPort, pszMember, m_fnWhere()});
    }
    std::vector<CNullCall> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

private:
    std::mutex m_mutex;
    std::function<std::string()> m_fnWhere;
    std::vector<CNullCall> m_calls;
};

inline CNullCallLog& NullCallLog() {
    static CNullCallLog log;
    return log;
}

// The Null class, accessor and installed test of each port interface.
template <class I>
struct CNullOf;
#define TESS_PORT(I, N, Get)                                 \
    template <>                                              \
    struct CNullOf<I> {                                      \
        using Type = N;                                      \
        static std::shared_ptr<I> Port() { return Get(); }   \
        static bool Installed() { return Get##Installed(); } \
    };
#define TESS_PORT_MEMBER(I, M)
#include "PortMemberList.inc"
#undef TESS_PORT_MEMBER
#undef TESS_PORT

// The interface a pointer to a member names.
template <class Pmf>
struct CMemberClass;
template <class C, class R, class... A>
struct CMemberClass<R (C::*)(A...)> {
    using Type = C;
};
template <class C, class R, class... A>
struct CMemberClass<R (C::*)(A...) const> {
    using Type = C;
};

// The names a slot's function records; one pair per member (Call is the member's own lambda).
template <class Call>
struct CSlotName {
    static inline const char* pszPort = nullptr;
    static inline const char* pszMember = nullptr;
};

template <class Pmf>
struct CSlotFunction;
template <class C, class R, class... A>
struct CSlotFunction<R (C::*)(A...)> {
    using Interface = C;
    template <class N, class Call>
    static R Run(C* p, A... a) {
        NullCallLog().Record(CSlotName<Call>::pszPort, CSlotName<Call>::pszMember);
        return Call{}(static_cast<N*>(p), std::forward<A>(a)...);
    }
};
template <class C, class R, class... A>
struct CSlotFunction<R (C::*)(A...) const> {
    using Interface = C;
    template <class N, class Call>
    static R Run(const C* p, A... a) {
        NullCallLog().Record(CSlotName<Call>::pszPort, CSlotName<Call>::pszMember);
        return Call{}(static_cast<const N*>(p), std::forward<A>(a)...);
    }
};

// One member of a port: its slot in the virtual table and the function the layer puts there.
struct CMemberEntry {
    const char* pszPort;
    const char* pszMember;
    std::ptrdiff_t (*fnSlot)();
    const void* (*fnFunction)();
    void (*fnName)(const char* pszPort, const char* pszMember);
};

template <auto Pmf, class Call>
constexpr CMemberEntry MemberEntry(const char* pszPort, const char* pszMember, Call) {
    return {pszPort, pszMember, [] { return porttable::VirtualSlot(Pmf); },
            [] {
                using I = typename CSlotFunction<decltype(Pmf)>::Interface;
                auto pfn =
                    &CSlotFunction<decltype(Pmf)>::template Run<typename CNullOf<I>::Type, Call>;
                const void* pv;
                static_assert(sizeof pv == sizeof pfn);
                std::memcpy(&pv, &pfn, sizeof pv);
                return pv;
            },
            [](const char* pszPort, const char* pszMember) {
                CSlotName<Call>::pszPort = pszPort;
                CSlotName<Call>::pszMember = pszMember;
            }};
}

// Every member of every port, from the port headers.
#define TESS_PORT(I, N, Get)
#define TESS_PORT_MEMBER(I, M)                                              \
    MemberEntry<&I::M>(#I, #M, [](auto* p, auto&&... a) -> decltype(auto) { \
        using N = std::remove_cvref_t<decltype(*p)>;                        \
        return p->N::M(std::forward<decltype(a)>(a)...);                    \
    }),
inline constexpr CMemberEntry kMembers[] = {
#include "PortMemberList.inc"
};
#undef TESS_PORT_MEMBER
#undef TESS_PORT

// The layer over one port's Null object; Lay puts it on, the destructor takes it off.
class CLayer {
public:
    CLayer(const char* pszPort, std::shared_ptr<void> pNull, void* pObject)
        : m_pszPort(pszPort), m_pNull(std::move(pNull)), m_pObject(pObject) {
        std::memcpy(&m_pOriginal, m_pObject, sizeof m_pOriginal);
    }
    ~CLayer() {
        if (m_bLaid) std::memcpy(m_pObject, &m_pOriginal, sizeof m_pOriginal);
    }
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    // False when a member is not virtual: then its calls would pass the layer unseen.
    bool Lay() {
        std::vector<std::pair<std::ptrdiff_t, const void*>> slots;
        std::ptrdiff_t nCount = 2;  // the destructors
        for (const CMemberEntry& member : kMembers) {
            if (std::string_view(member.pszPort) != m_pszPort) continue;
            const std::ptrdiff_t nSlot = member.fnSlot();
            if (nSlot < 0) return false;
            member.fnName(member.pszPort, member.pszMember);
            slots.emplace_back(nSlot, member.fnFunction());
            nCount = std::max(nCount, nSlot + 1);
        }
        if (slots.empty()) return false;
        // The offset to the top and the type's information precede the slots.
        const void* const* pOriginal = m_pOriginal;
        m_table.assign(pOriginal - 2, pOriginal + nCount);
        for (const auto& [nSlot, pv] : slots) m_table[size_t(nSlot) + 2] = pv;
        const void* const* pLaid = m_table.data() + 2;
        std::memcpy(m_pObject, &pLaid, sizeof pLaid);
        m_bLaid = true;
        return true;
    }
    const char* Port() const { return m_pszPort; }

private:
    const char* m_pszPort;
    std::shared_ptr<void> m_pNull;
    void* m_pObject;
    const void* const* m_pOriginal = nullptr;
    std::vector<const void*> m_table;
    bool m_bLaid = false;
};

// Lays the layer over the Null object of every port; the layers come off when the result goes.
// Empty with a failure when a port is installed already or a member is not virtual.
inline std::vector<std::unique_ptr<CLayer>> LayOverNullPorts() {
    std::vector<std::unique_ptr<CLayer>> layers;
    bool bFailed = false;
#define TESS_PORT(I, N, Get)                                                               \
    if (CNullOf<I>::Installed()) {                                                         \
        ADD_FAILURE() << #I " is installed already";                                       \
        bFailed = true;                                                                    \
    } else {                                                                               \
        std::shared_ptr<I> pNull = CNullOf<I>::Port();                                     \
        EXPECT_NE(dynamic_cast<N*>(pNull.get()), nullptr) << #I " answers through no " #N; \
        void* pObject = pNull.get();                                                       \
        layers.push_back(std::make_unique<CLayer>(#I, std::move(pNull), pObject));         \
    }
#define TESS_PORT_MEMBER(I, M)
#include "PortMemberList.inc"
#undef TESS_PORT_MEMBER
#undef TESS_PORT
    for (const std::unique_ptr<CLayer>& pLayer : layers)
        if (!pLayer->Lay()) {
            ADD_FAILURE() << pLayer->Port() << " has a member that is not virtual, or none";
            bFailed = true;
        }
    if (bFailed) layers.clear();
    return layers;
}

}  // namespace nullportlayer
