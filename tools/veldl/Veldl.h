#pragma once

// The package downloader: one task per run, a ".QBX" package inside the base folder or an
// http(s) address of one. It checks every name inside the package before anything is written,
// installs the package without a question (the task came from the user, from the shop's answer
// or from a file the user accepted), leaves an arrival marker "<template>@<outfit>.arrived" in
// the base folder for each outfit it carries, and notifies the running client. The package's
// scripts go into the source store; while the client holds the store they wait beside the marker
// as "<template>@<outfit>.uni" for the client to import. Nothing of a package is ever run.
#include <filesystem>
#include <memory>
#include <string>

namespace platform {
class CMessageEndpoint;
}

enum class EVeldlTask { Refused, Address, Package };

// An http or https address (the scheme's case ignored) with a host and without user
// information, or a package path (".QBX", case ignored; a relative one is taken from the base
// folder) that lies inside the base folder once links are resolved; anything else is refused.
// *pPackage gets the package's host path.
EVeldlTask ClassifyVeldlTask(const std::string& strTask, std::filesystem::path* pPackage);

// The largest package an address may deliver.
inline constexpr uint64_t kVeldlMaxPackage = 256ull << 20;

// Runs the task in the started modules: 0 when the package was installed and the client told,
// 1 after a trace line.
int RunVeldlTask(const std::string& strTask);

// While it lives, the downloader answers the client's probe in the downloader folder.
std::unique_ptr<platform::CMessageEndpoint> ListenAsDownloader();

// The program: argv[1] is the task. Starts the modules without windows, listens, runs the task.
int VeldlMain(int argc, char** argv);
