#pragma once

// Every port of the program, for the wiring test and the generated map of the ports.
#include <span>

struct CPortInfo {
    const char* pszName;   // "Scene" for IScenePort
    const char* pszOwner;  // the owning subsystem's folder
    bool (*fnInstalled)();
};

std::span<const CPortInfo> AllPorts();
