/*
 * Keeps one shared spaces port installed between init and exit and remembers the port it
 * displaced; a repeated init or exit does nothing, and a folder bound before init is dropped.
 */
#include "spaces/SpacesInit.h"

#include <memory>
#include <utility>

#include "spaces/SpacesPortImpl.h"

namespace {

std::shared_ptr<CSpacesPortImpl> g_pPort;
std::shared_ptr<ISpacesPort> g_pPrevious;

}  // namespace

void SpacesInit() {
    if (g_pPort) return;
    g_pPort = std::make_shared<CSpacesPortImpl>();
    g_pPrevious = InstallSpacesPort(g_pPort);
}

void SpacesExit() {
    if (!g_pPort) return;
    InstallSpacesPort(std::move(g_pPrevious));
    g_pPrevious = nullptr;
    g_pPort.reset();
}

void BindSpaceFolder(std::string strFolder) {
    if (g_pPort) g_pPort->BindSpaceFolder(strFolder);
}
