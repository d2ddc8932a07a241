#include "platform/files/FileType.h"

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/process/LazyLibrary.h"
#include "platform/text/Text1252.h"

namespace platform {

namespace {

// GIO and the eight libraries under it are opened by the first file type asked for, not at
// start-up. Without it no type is known: descriptions are missing and icons generic.
struct CGioApi {
    decltype(&::g_content_type_guess) m_pGuess = nullptr;
    decltype(&::g_content_type_get_description) m_pDescription = nullptr;
    decltype(&::g_content_type_get_generic_icon_name) m_pGenericIconName = nullptr;
    decltype(&::g_free) m_pFree = nullptr;
};
bool BindGio(CLazyLibrary& library, CGioApi& api) {
    return library.Bind(api.m_pGuess, "g_content_type_guess") &&
           library.Bind(api.m_pDescription, "g_content_type_get_description") &&
           library.Bind(api.m_pGenericIconName, "g_content_type_get_generic_icon_name") &&
           library.Bind(api.m_pFree, "g_free");
}
CLazyApi<CGioApi> g_gio(TESS_GIO_SONAME, BindGio);

struct CGFree {
    void operator()(void* p) const { g_gio.Bound().m_pFree(p); }
};
using CGText = std::unique_ptr<char, CGFree>;

std::mutex IconNamesLock;
std::vector<std::string> IconNames;

// The content type guessed from a name that ends in the extension; nothing when only the
// fallback type comes back.
CGText ContentTypeOf(std::string_view ext) {
    const CGioApi* pGio = g_gio.Get();
    if (ext.empty() || !pGio) return nullptr;
    std::string strName = "x" + AnsiToUtf8(ext);
    gboolean bUncertain = FALSE;
    CGText type(pGio->m_pGuess(strName.c_str(), nullptr, 0, &bUncertain));
    if (!type || bUncertain) return nullptr;
    return type;
}

}  // namespace

std::optional<std::string> FileTypeDescription(std::string_view ext) {
    CGText type = ContentTypeOf(ext);
    if (!type) return std::nullopt;
    CGText description(g_gio.Bound().m_pDescription(type.get()));
    if (!description || !*description) return std::nullopt;
    return Utf8ToAnsi(description.get());
}

int FileTypeIconIndex(std::string_view ext) {
    CGText type = ContentTypeOf(ext);
    CGText icon(type ? g_gio.Bound().m_pGenericIconName(type.get()) : nullptr);
    std::string strName = icon ? icon.get() : "text-x-generic";
    std::lock_guard lock(IconNamesLock);
    for (size_t i = 0; i < IconNames.size(); ++i)
        if (IconNames[i] == strName) return int(i);
    IconNames.push_back(std::move(strName));
    return int(IconNames.size() - 1);
}

std::string FileTypeIconName(int nIndex) {
    std::lock_guard lock(IconNamesLock);
    if (nIndex < 0 || size_t(nIndex) >= IconNames.size()) return {};
    return IconNames[size_t(nIndex)];
}

}  // namespace platform
