#pragma once

// The resource cache: two tables of the table kit in the folder "Cache\" below the base folder.
// "REMCACHE.DAT" holds resources by their identity (pictures, component-bitmap containers and
// shapes that actors and things name instead of a file), filled from the local outfit and actor
// files and from what peers send; "LOCSRC.DAT" remembers which of the local files have been
// copied already, by path and last-write time. Stored contents are scrambled with the
// program's text key.
//
// Every operation holds its table's lock for its whole run, so callers on any thread are
// served one at a time per table; lock order: the local table before the remote one. A kit
// failure is traced and answers the operation's failure value, as does any operation while the
// tables are not open, and any identity that is empty, longer than 38 characters or holds a
// control character (identities come from peers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/image/Dib.h"

class CTriMesh;
struct CComponentImage;

inline constexpr int32_t E_INVALIDARG = int32_t(0x80070057u);
// The main window's message that runs a rescan of the local files.
inline constexpr uint32_t kResCacheRescanMessage = 1171;
inline constexpr size_t kResourceIdMax = 38;
// Local files are recorded by their upper-cased path of at most this many characters.
inline constexpr size_t kLocalSourceKeyMax = 260;
// RemoteCacheToFile's kind that takes any stored kind.
inline constexpr int kAnyResourceKind = -1;

// ---- life ----

// Opens the tables below the base folder, or makes them anew when they cannot be opened (the
// old files deleted, "I Del ResC"); every open rescans the local files. 1 when they opened as
// they were, 0 when they were made anew or could not be made ("Couldn't create caches!").
int InitResCache();
// With bCreate both files are made anew; 1, or 0 after "F CR <path>".
int OpenResCacheTables(bool bCreate);
// Closes both tables. 1.
int ExitResCache();
// The main window's message 1171: a rescan. 1.
int OnResCacheMessage();
// Whether both tables are open.
bool ResCacheIsOpen();

// ---- the remote-resource table ----

// Stores or replaces the resource. The caller's bytes are scrambled in place and stay so.
// 1, or 0 when it could not be stored.
int AddBinToRemoteCache(const char* pszId, int nKind, uint8_t* pData, size_t nLength);
// The same for the whole memory file, whose bytes are left scrambled.
int RemoteCacheAddMemFile(const char* pszId, int nKind, std::vector<uint8_t>& memFile);
// The stored length; 0 when absent.
size_t RemoteCacheGetSize(const char* pszId);
// 0 with the plain content in block; E_ACCESSDENIED when absent, E_FAIL when empty or on a kit
// failure. The block is empty on every failure.
int32_t RemoteCacheToBinArray(const char* pszId, std::vector<uint8_t>& block);
// Writes the plain content to the file at the path (created or emptied, held exclusively): 0.
// E_INVALIDARG when nKind is not kAnyResourceKind and differs from the stored kind (no file is
// made); E_ACCESSDENIED when the id is absent or the file cannot be made or written (a file cut
// short is deleted); E_FAIL on a kit failure.
int32_t RemoteCacheToFile(const char* pszId, const char* pszPath, int nKind);
// RemoteCacheToFile into a new temporary file, whose path goes to strPath; the file is deleted
// again unless the answer is 0.
int32_t RemoteCacheToNewTempFile(const char* pszId, std::string& strPath, int nKind);
// A picture (kind 10) in a new temporary file that the caller deletes after use: true with its
// path in strPath.
bool RemoteCacheToTempFile(const char* pszId, std::string& strPath);
// Kind 2 read by a new mesh; null when absent or unreadable.
std::unique_ptr<CTriMesh> RemoteCacheLoadMesh(const char* pszId);
// Kind 10 as a 16-bit 5-6-5 picture, with its header and pixels: 1, else 0.
int RemoteCacheLoadJpeg(const char* pszId, DIBHandle& hDIB, uint8_t** ppHeader, uint8_t** ppBits);
// Kind 14 read by the component-bitmap loader at 16 bits, with the picture's header and
// pixels: 1, else 0 (also for a container without a picture).
int RemoteCacheLoadBitmap(const char* pszId, CComponentImage& image, uint8_t** ppHeader,
                          uint8_t** ppBits);
bool IsInRemoteCache(const char* pszId);

// ---- the local-source table ----

// Records the path with its current last-write time and size (replacing its record); with
// bFlush the change is flushed too. 1, else 0.
int AddLocalSourceToCache(const char* pszPath, bool bFlush);
// True when the path is recorded with the file's current last-write time (the size is not
// compared).
bool IsLocalSourceCurrent(const char* pszPath);
// A file not current is recorded and its container's resources copied into the remote table,
// with the prefix and the name as busy text when a prefix is given.
void RegisterLocalSource(const char* pszPath, const char* pszBusyPrefix, const char* pszName);
// Registers the folder's ".outfit" (".actor") files, then scans its sub-folders the same way.
void ScanOutfitFolder(const char* pszFolder, const char* pszBusyPrefix);
void ScanActorFolder(const char* pszFolder, const char* pszBusyPrefix);
// "Outfits\" and "Actors\" of the base folder under the busy display, then a flush.
void RescanLocalSources();
void FlushLocalSources();

// At most n characters of the source with a-z turned to A-Z, terminated: the destination holds
// n + 1 characters.
char* UpperCaseCopy(char* pszDest, const char* pszSource, size_t n);
