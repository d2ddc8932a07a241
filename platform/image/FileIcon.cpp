/*
 * Finds the icon of a file type and hands it back as RGBA pixels. FileTypeIcon turns the extension
 * into an icon name, walks the data folders and in each the themes, lets FindInTheme pick the best
 * PNG by size, and lets Decode load and scale it through gdk-pixbuf. The first picture that
 * decodes wins. The state shared between calls is the lazily bound library and the folder list set
 * by SetIconDataFolders, which FoldersLock guards.
 */
#include "platform/image/FileIcon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/files/FileType.h"
#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

// gdk-pixbuf and the image libraries under it are opened by the first icon, not at start-up.
struct CPixbufApi {
    // The types come from the library's own header by decltype, so a call through a pointer is
    // checked like a direct call while the function itself is looked up at run time.
    decltype(&::gdk_pixbuf_new_from_file_at_scale) m_pNewFromFileAtScale = nullptr;
    decltype(&::gdk_pixbuf_get_colorspace) m_pGetColorspace = nullptr;
    decltype(&::gdk_pixbuf_get_bits_per_sample) m_pGetBitsPerSample = nullptr;
    decltype(&::gdk_pixbuf_get_n_channels) m_pGetNChannels = nullptr;
    decltype(&::gdk_pixbuf_get_has_alpha) m_pGetHasAlpha = nullptr;
    decltype(&::gdk_pixbuf_get_width) m_pGetWidth = nullptr;
    decltype(&::gdk_pixbuf_get_height) m_pGetHeight = nullptr;
    decltype(&::gdk_pixbuf_get_rowstride) m_pGetRowstride = nullptr;
    decltype(&::gdk_pixbuf_read_pixels) m_pReadPixels = nullptr;
    // GLib's, found through gdk-pixbuf's own dependencies.
    decltype(&::g_object_unref) m_pObjectUnref = nullptr;
    decltype(&::g_error_free) m_pErrorFree = nullptr;
};
// The chain stops at the first function that cannot be bound and reports failure, so success means
// that the whole table is filled. A new member of CPixbufApi needs its line here, or it stays
// null.
bool BindPixbuf(CLazyLibrary& library, CPixbufApi& api) {
    return library.Bind(api.m_pNewFromFileAtScale, "gdk_pixbuf_new_from_file_at_scale") &&
           library.Bind(api.m_pGetColorspace, "gdk_pixbuf_get_colorspace") &&
           library.Bind(api.m_pGetBitsPerSample, "gdk_pixbuf_get_bits_per_sample") &&
           library.Bind(api.m_pGetNChannels, "gdk_pixbuf_get_n_channels") &&
           library.Bind(api.m_pGetHasAlpha, "gdk_pixbuf_get_has_alpha") &&
           library.Bind(api.m_pGetWidth, "gdk_pixbuf_get_width") &&
           library.Bind(api.m_pGetHeight, "gdk_pixbuf_get_height") &&
           library.Bind(api.m_pGetRowstride, "gdk_pixbuf_get_rowstride") &&
           library.Bind(api.m_pReadPixels, "gdk_pixbuf_read_pixels") &&
           library.Bind(api.m_pObjectUnref, "g_object_unref") &&
           library.Bind(api.m_pErrorFree, "g_error_free");
}
CLazyApi<CPixbufApi> g_pixbuf(TESS_GDKPIXBUF_SONAME, BindPixbuf);

// The themes searched, in order: the desktop's own, then the fallback every theme inherits.
constexpr const char* kThemes[] = {"Adwaita", "hicolor"};
// For one size the first context that holds the name wins, since a later file of equal size does
// not count as better.
constexpr const char* kContexts[] = {"mimetypes", "places", "devices", "apps"};

// Guards TestFolders, which one thread may replace while another looks up an icon.
std::mutex FoldersLock;
std::vector<std::string> TestFolders;

// Answers a copy, so the slow search through the folders runs without the lock. A list that was
// set replaces the folders of the environment altogether; with an empty one the user's folder
// comes first and the system's follow.
std::vector<std::string> DataFolders() {
    {
        std::lock_guard lock(FoldersLock);
        if (!TestFolders.empty()) return TestFolders;
    }
    std::vector<std::string> folders;
    if (const char* pszHome = std::getenv("XDG_DATA_HOME"); pszHome && *pszHome)
        folders.emplace_back(pszHome);
    else if (const char* pszUser = std::getenv("HOME"); pszUser && *pszUser)
        folders.push_back(std::string(pszUser) + "/.local/share");
    std::string strDirs = "/usr/local/share:/usr/share";
    if (const char* pszDirs = std::getenv("XDG_DATA_DIRS"); pszDirs && *pszDirs) strDirs = pszDirs;
    size_t nStart = 0;
    // Splits at the colons and skips empty parts: "/a::/b" gives "/a" from 0 to 2, nothing at 3,
    // and "/b" from 4. The step past the end of the last part ends the loop.
    while (nStart <= strDirs.size()) {
        size_t nEnd = strDirs.find(':', nStart);
        if (nEnd == std::string::npos) nEnd = strDirs.size();
        if (nEnd > nStart) folders.push_back(strDirs.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return folders;
}

// The PNG of the name in a theme: the smallest fixed size at or above nSize, else the largest
// below it.
std::optional<std::filesystem::path> FindInTheme(const std::filesystem::path& theme,
                                                 const std::string& strName, int32_t nSize) {
    std::error_code ec;
    if (!std::filesystem::is_directory(theme, ec)) return std::nullopt;
    std::optional<std::filesystem::path> best;
    int32_t nBest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(theme, ec)) {
        std::string strDir = entry.path().filename().string();
        size_t nX = strDir.find('x');
        if (nX == std::string::npos || nX == 0) continue;
        int32_t nDirSize = std::atoi(strDir.c_str());
        // Only square fixed sizes count, so both sides of the x must be the same text: "48x48"
        // passes, while "48x32" and "48x48@2x" do not. atoi reads the number before the x.
        if (nDirSize <= 0 || strDir.substr(nX + 1) != strDir.substr(0, nX)) continue;
        for (const char* pszContext : kContexts) {
            std::filesystem::path file = entry.path() / pszContext / (strName + ".png");
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            // A size that is large enough beats one that is too small; among large ones the
            // smaller wins, among small ones the larger. For nSize 32 and folders met as 16, 64,
            // 48, 24, the choice goes from 16 to 64 to 48 and stays there. The order in which the
            // folders are listed therefore does not matter.
            bool bBetter = !best || (nDirSize >= nSize && (nBest < nSize || nDirSize < nBest)) ||
                           (nDirSize < nSize && nBest < nSize && nDirSize > nBest);
            if (bBetter) {
                best = file;
                nBest = nDirSize;
            }
        }
    }
    return best;
}

// Bound can be used here because a pixbuf exists only after Get has succeeded in Decode;
// unique_ptr does not call the deleter for null.
struct CUnref {
    void operator()(GdkPixbuf* p) const { g_pixbuf.Bound().m_pObjectUnref(p); }
};

std::optional<CIconImage> Decode(const std::filesystem::path& file, const std::string& strName,
                                 int nIndex, int32_t nSize) {
    const CPixbufApi* pApi = g_pixbuf.Get();
    if (!pApi) return std::nullopt;
    const CPixbufApi& api = *pApi;
    GError* pError = nullptr;
    // FALSE gives up the aspect ratio, so the picture comes out at exactly nSize by nSize even
    // when the PNG is not square.
    std::unique_ptr<GdkPixbuf, CUnref> pixbuf(
        api.m_pNewFromFileAtScale(file.c_str(), nSize, nSize, FALSE, &pError));
    // The error belongs to the caller and is freed here; whether loading worked is judged by the
    // pixbuf.
    if (pError) pApi->m_pErrorFree(pError);
    if (!pixbuf || api.m_pGetColorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
        api.m_pGetBitsPerSample(pixbuf.get()) != 8)
        return std::nullopt;
    int nChannels = api.m_pGetNChannels(pixbuf.get());
    bool bAlpha = api.m_pGetHasAlpha(pixbuf.get());
    // The copy loop below reads three or four bytes for each pixel, so any other layout is turned
    // away before it.
    if (nChannels != (bAlpha ? 4 : 3)) return std::nullopt;
    CIconImage image;
    image.strName = strName;
    image.nIndex = nIndex;
    image.nWidth = api.m_pGetWidth(pixbuf.get());
    image.nHeight = api.m_pGetHeight(pixbuf.get());
    int nStride = api.m_pGetRowstride(pixbuf.get());
    const guint8* pPixels = api.m_pReadPixels(pixbuf.get());
    image.rgba.resize(size_t(image.nWidth) * size_t(image.nHeight) * 4);
    for (int32_t y = 0; y < image.nHeight; ++y)
        for (int32_t x = 0; x < image.nWidth; ++x) {
            // Source rows may be padded, so they are stepped by the stride, while the target is
            // packed. With 3 channels, a width of 3 and a stride of 12, pixel x 2, y 1 is read at
            // 12 + 6 = 18 and written at (3 + 2) * 4 = 20.
            const guint8* s = pPixels + size_t(y) * size_t(nStride) + size_t(x) * size_t(nChannels);
            uint8_t* d = image.rgba.data() + (size_t(y) * size_t(image.nWidth) + size_t(x)) * 4;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // A picture without alpha becomes fully opaque.
            d[3] = bAlpha ? s[3] : 255;
        }
    return image;
}

}  // namespace

std::optional<CIconImage> FileTypeIcon(std::string_view ext, int32_t nSize) {
    // The upper bound also limits the memory: 1024 by 1024 pixels take 4 MiB.
    if (nSize <= 0 || nSize > 1024) return std::nullopt;
    // A type the database does not know has no icon of its own.
    if (!FileTypeDescription(ext)) return std::nullopt;
    int nIndex = FileTypeIconIndex(ext);
    std::string strName = FileTypeIconName(nIndex);
    if (strName.empty()) return std::nullopt;
    for (const std::string& strFolder : DataFolders())
        for (const char* pszTheme : kThemes) {
            // Folders are the outer loop, so a fallback theme in an earlier folder comes before
            // the first theme in a later one.
            auto file = FindInTheme(std::filesystem::path(strFolder) / "icons" / pszTheme, strName,
                                    nSize);
            if (!file) continue;
            // A file that cannot be decoded does not end the search; the next theme or folder is
            // tried.
            if (auto image = Decode(*file, strName, nIndex, nSize)) return image;
        }
    return std::nullopt;
}

void SetIconDataFolders(std::vector<std::string> folders) {
    std::lock_guard lock(FoldersLock);
    TestFolders = std::move(folders);
}

}  // namespace platform
