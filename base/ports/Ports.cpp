/*
 * Lists the ports in one constant table, each with its name, its owner's folder and a function
 * that tells whether an implementation is installed; the table stores the functions without
 * calling them, so a reader gets the state at the moment it calls fnInstalled.
 */
#include "base/ports/Ports.h"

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

namespace {

// Lowest owner first.
constexpr CPortInfo kPorts[] = {
    {"Script", "script", &ScriptPortInstalled},
    {"Toolkit", "ui/toolkit", &ToolkitPortInstalled},
    {"Geometry", "geometry", &GeometryPortInstalled},
    {"Rooms", "rooms", &RoomsPortInstalled},
    {"Scene", "scene", &ScenePortInstalled},
    {"Actors", "actors", &ActorsPortInstalled},
    {"Spaces", "spaces", &SpacesPortInstalled},
    {"Peer", "net", &PeerPortInstalled},
    {"Sound", "media", &SoundPortInstalled},
    {"Shell", "app", &ShellPortInstalled},
    {"Windows", "ui/windows", &WindowsPortInstalled},
};

}  // namespace

// The span views a table of static lifetime, so callers may keep it.
std::span<const CPortInfo> AllPorts() { return kPorts; }
