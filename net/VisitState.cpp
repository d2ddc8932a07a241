/*
 * Keeps the visit's state in file-level variables; the connection and the rights are separate
 * atomics, so setting both is two steps to a reader.
 */
#include "net/VisitState.h"

#include <atomic>
#include <utility>

namespace {

// Read by porter threads' answers too, so atomics.
std::atomic<bool> g_bConnected{false};
std::atomic<uint32_t> g_nRights{0};

}  // namespace

bool VisitConnected() { return g_bConnected.load(); }
void SetVisitConnected(bool bConnected) { g_bConnected = bConnected; }
uint32_t VisitedRights() { return g_nRights.load(); }
void SetVisitedRights(uint32_t nRights) { g_nRights = nRights; }

namespace {

bool g_bEntering = false;
CVisitHouse g_house;

}  // namespace

bool VisitEntering() { return g_bEntering; }
void SetVisitEntering(bool bOn) { g_bEntering = bOn; }
// The reference follows the one record, so a later SetVisitHouse changes what it shows.
const CVisitHouse& VisitHouse() { return g_house; }
void SetVisitHouse(CVisitHouse house) { g_house = std::move(house); }
