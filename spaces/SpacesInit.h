#pragma once

// The one wiring of the spaces library: SpacesInit installs the spaces port (each part of the
// library answers its members there) after AgencyCreate; SpacesExit puts back what it replaced.
#include <string>

void SpacesInit();
void SpacesExit();
// The folder of the house shown, which item files of scene items lie in; the agency's base
// folder until the owner's actor binds one.
void BindSpaceFolder(std::string strFolder);
