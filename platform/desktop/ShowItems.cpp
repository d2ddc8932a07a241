// A file shown in the desktop's file manager: its folder opened with the file selected, through
// the file manager's "show items" call on the session bus; where no file manager answers it,
// the folder is opened through the launcher.
#include <gio/gio.h>

#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

constexpr int kCallTimeoutMs = 3000;

struct CBusApi {
    decltype(&::g_bus_get_sync) m_pBusGet = nullptr;
    decltype(&::g_dbus_connection_call_sync) m_pCall = nullptr;
    decltype(&::g_file_new_for_path) m_pFileForPath = nullptr;
    decltype(&::g_file_get_uri) m_pFileUri = nullptr;
    decltype(&::g_variant_new) m_pVariantNew = nullptr;
    decltype(&::g_variant_unref) m_pVariantUnref = nullptr;
    decltype(&::g_object_unref) m_pObjectUnref = nullptr;
    decltype(&::g_error_free) m_pErrorFree = nullptr;
    decltype(&::g_free) m_pFree = nullptr;
};

bool BindBus(CLazyLibrary& library, CBusApi& api) {
    return library.Bind(api.m_pBusGet, "g_bus_get_sync") &&
           library.Bind(api.m_pCall, "g_dbus_connection_call_sync") &&
           library.Bind(api.m_pFileForPath, "g_file_new_for_path") &&
           library.Bind(api.m_pFileUri, "g_file_get_uri") &&
           library.Bind(api.m_pVariantNew, "g_variant_new") &&
           library.Bind(api.m_pVariantUnref, "g_variant_unref") &&
           library.Bind(api.m_pObjectUnref, "g_object_unref") &&
           library.Bind(api.m_pErrorFree, "g_error_free") && library.Bind(api.m_pFree, "g_free");
}

CLazyApi<CBusApi> g_bus(TESS_GIO_SONAME, BindBus);

// The file manager's call with the file's URI; false when no file manager took it.
bool ShowItemsCall(const std::filesystem::path& file) {
    const CBusApi* pApi = g_bus.Get();
    if (!pApi) return false;
    GError* pError = nullptr;
    GDBusConnection* pBus = pApi->m_pBusGet(G_BUS_TYPE_SESSION, nullptr, &pError);
    if (!pBus) {
        if (pError) pApi->m_pErrorFree(pError);
        return false;
    }
    GFile* pFile = pApi->m_pFileForPath(file.c_str());
    char* pszUri = pApi->m_pFileUri(pFile);
    pApi->m_pObjectUnref(pFile);
    // The URI travels as a value of the message, never as text to be parsed.
    const char* apszUris[] = {pszUri, nullptr};
    GVariant* pArgs = pApi->m_pVariantNew("(^ass)", apszUris, "");
    GVariant* pReply = pApi->m_pCall(pBus, "org.freedesktop.FileManager1",
                                     "/org/freedesktop/FileManager1",
                                     "org.freedesktop.FileManager1", "ShowItems", pArgs, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &pError);
    pApi->m_pFree(pszUri);
    pApi->m_pObjectUnref(pBus);
    if (pError) pApi->m_pErrorFree(pError);
    if (!pReply) return false;
    pApi->m_pVariantUnref(pReply);
    return true;
}

}  // namespace

bool ShowInFileManager(const std::string& strPath) {
    const std::filesystem::path file = HostPath(strPath);
    if (ShowItemsCall(file)) return true;
    const std::vector<std::string> args = DocumentCommand(file, EDocumentVerb::Explore);
    return !args.empty() && StartProgram(args) == 0;
}

}  // namespace platform
