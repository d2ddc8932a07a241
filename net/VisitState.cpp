#include "net/VisitState.h"

#include <atomic>

namespace {

// Read by porter threads' answers too, so atomics.
std::atomic<bool> g_bConnected{false};
std::atomic<uint32_t> g_nRights{0};

}  // namespace

bool VisitConnected() { return g_bConnected.load(); }
void SetVisitConnected(bool bConnected) { g_bConnected = bConnected; }
uint32_t VisitedRights() { return g_nRights.load(); }
void SetVisitedRights(uint32_t nRights) { g_nRights = nRights; }
