#pragma once

// The source store: the text of every script entity in one compound file, "TARN2.AKA" in the
// base folder, with the storages "FUNCTIONS" (ACTIONs among them), "POSTURES", "TEMPLATES" and
// "CLASSES" (one storage per class: "__CLASS" and one stream per ON method). It hands texts to
// the places that compile them and tells them to drop what they compiled when a text changes.
//
// Locking: the plain operations belong to the holder of SourceLock() (the work buffer too); they
// take the recursive lock themselves as well, so a caller that forgot cannot race a close. The
// name lists have a small lock of their own, so that IsSource never waits for an import.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "script/compiler/AtomList.h"

// A changed or deleted FUNCTION leaves the routine table (while it runs); classes leave the
// class table, templates and postures the actors' caches (through the actors' port). Imports show
// the shell's progress dialog as the system functions do, and run the exec lines of an imported
// file as run-time text once the script system has started.

inline constexpr uint32_t kAkashaBufSize = 65534;
// Longer texts are stored after a warning; a retrieval into kAkashaBufSize bytes cuts them here.
inline constexpr uint32_t kAkashaMaxText = 65530;
inline constexpr char kAkashaFileName[] = "TARN2.AKA";

class CAkasha {
public:
    // bReadOnly: CD mode, the file and its storages are opened for reading only.
    explicit CAkasha(bool bReadOnly = false);
    ~CAkasha();
    CAkasha(const CAkasha&) = delete;
    CAkasha& operator=(const CAkasha&) = delete;

    // Opens the file, or builds a new one from the script files of strPattern (a Windows-style
    // "folder\*.uni"). 1 open; 2 the file is in use by another process; 0 failure; -1 no script
    // files. A file that cannot serve is moved aside, never deleted.
    int Create(const std::filesystem::path& file, const std::string& strPattern);
    // Waits for the source lock's holders, saves the list sizes when modified, and releases the
    // file. Every operation on a closed store does nothing.
    void Close();
    bool IsOpen() const { return m_pRoot != nullptr; }

    // The text, CR LF at its end, NUL-terminated in pBuf (null: the work buffer); null when not
    // stored. *pnLength gets the length.
    const char* RetrieveSource(uint32_t nKind, const char* pszName, const char* pszClass,
                               uint32_t* pnLength = nullptr, char* pBuf = nullptr,
                               uint32_t nBufSize = 0);
    // pText null: the work buffer; nLength below 1: a NUL-terminated text.
    void StoreSource(uint32_t nKind, const char* pszName, const char* pszClass,
                     const char* pText = nullptr, int32_t nLength = 0);
    int CopySource(uint32_t nKind, const char* pszName, const char* pszClass,
                   platform::CStream& dest, bool bWithMethods);
    int IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass);
    void DeleteSource(uint32_t nKind, const char* pszName, const char* pszClass);
    int _DeleteAllSources();
    int _DeleteAllPostures();
    int _DeleteAllTemplates();
    int DeleteAllSources();
    int DeleteAllPostures();
    int DeleteAllTemplates();

    void ListClassMethods(const char* pszClass, AtomList& list);
    // The source editor's method combo box: each method name goes to fnAdd.
    void FillMethodCombo(const char* pszClass,
                         const std::function<void(const std::string&)>& fnAdd);
    int LoadClassMethods(const char* pszClass);

    void ProvideAll();
    void ProvideAllFunctions();
    void ProvideAllClasses();
    void ProvideAllTemplates();
    void ProvideAllPostures();
    void FlushCompiled();

    // A stored name made of the same letters as the atom's, for "may be" suggestions; null when
    // the atom itself is met first or none is alike. Atom texts live as long as the process.
    const char* FindSimilarFunction(uint32_t nAtom);
    const char* FindSimilarClass(uint32_t nAtom);
    const char* FindSimilarTemplate(uint32_t nAtom);

    // The name list of a kind (FUNCTION, CLASS, POSTURE or TEMPLATE), as a copy.
    std::vector<uint16_t> ListOf(uint32_t nKind) const;
    uint32_t ListCount(uint32_t nKind) const;

    // ---- import (SourceImport.cpp) ----
    // Cuts the file into entities and stores them (the caller holds the source lock); exec
    // commands go to pExec. Answers the bytes read, 0 when the file cannot be opened.
    uint64_t _FileToAkasha(const std::filesystem::path& file, std::vector<std::string>* pExec,
                           bool bPreserve);
    // Imports one file under the lock with one commit, then runs its exec commands.
    uint64_t ImportSourceFile(const std::filesystem::path& file, bool bRefreshOnly, bool bUnused,
                              bool bPreserve);
    // Creates the file with its four storages and imports the first script file.
    uint64_t CreateNew(const std::filesystem::path& file, const std::filesystem::path& first);
    // Builds a new store from the script files of the pattern: 1, 0 failure, -1 no files.
    int BuildNew(const std::filesystem::path& file, const std::string& strPattern);
    // Copies the stream to "IMPORT.UNI" in the base folder and imports that under the lock with
    // one commit, then runs its exec commands. 0 when the copy failed or the stream was empty.
    uint64_t ImportUNI(platform::CStream& source, bool bPreserve);
    // Copies the stream to the file under the lock, importing nothing: the byte count of the
    // last chunk written, 0 on failure or for an empty stream.
    uint32_t ImportStream(platform::CStream& source, const std::filesystem::path& file);

    // ---- export (SourceExport.cpp) ----
    // Writes every entity of the kind (-1 all kinds) to the file in the export form: 1 written,
    // 0 not (no FUNCTION stored, or the file failed).
    int ExportAllSources(const std::filesystem::path& file, int32_t nKind);
    // Stores the class's text as the class strNew, its header renamed where it can be; the
    // methods stay with the old class.
    void CopyClassAs(const char* pszOld, const char* pszNew);

    // Commits everything written to the file (a bulk change's end).
    void CommitRoot();

    bool m_bAutoCommit = true;
    bool m_bRefreshOnly = false;
    bool m_bModified = false;

private:
    platform::CStorage* StorageOf(uint32_t nKind) const;
    AtomList* ListFor(uint32_t nKind);
    const AtomList* ListFor(uint32_t nKind) const;
    void AddToList(uint32_t nKind, uint32_t nAtom);
    void RemoveFromList(uint32_t nKind, uint32_t nAtom);
    bool FillList(platform::CStorage& storage, uint32_t nKind);
    void DropCompiled(uint32_t nKind, uint32_t nAtom);
    void Release();
    bool MoveAside(const std::filesystem::path& file);
    const char* FindSimilar(uint32_t nKind, uint32_t nAtom);
    int DeleteAllOf(uint32_t nKind, const char* pszCaught);
    int DeleteAllLocked(int (CAkasha::*pfnDelete)());
    uint32_t OpenMode() const;
    bool CopyStreamToFile(platform::CStream& source, const std::filesystem::path& file,
                          uint32_t& nLastChunk);

    std::unique_ptr<platform::CStorage> m_pRoot;
    std::unique_ptr<platform::CStorage> m_pFunctions, m_pPostures, m_pTemplates, m_pClasses;
    std::unique_ptr<char[]> m_pWorkBuf;
    mutable std::mutex m_listLock;  // guards the four lists
    AtomList m_Functions, m_Classes, m_Postures, m_Templates;
    bool m_bReadOnly = false;
    std::filesystem::path m_file;
};

// A bulk change of the store (the caller holds the source lock): no commit per write, one commit
// of the root at the end, and the flags as they were, however the change ends.
class CAkashaBulkChange {
public:
    explicit CAkashaBulkChange(CAkasha& akasha);
    ~CAkashaBulkChange();
    CAkashaBulkChange(const CAkashaBulkChange&) = delete;
    CAkashaBulkChange& operator=(const CAkashaBulkChange&) = delete;

private:
    CAkasha& m_akasha;
    bool m_bAutoCommit;
};

// Opens the program's store: pszPath null for "TARN2.AKA" in the base folder; pszPattern the
// script files a new store is built from. Null when it cannot be had.
std::shared_ptr<CAkasha> AkashaInit(const char* pszPath, const char* pszPattern);
// Closes the program's store once no thread is inside it; callers that still hold it find it
// closed. Answers 1.
int AkashaExit();
// The program's store; null before AkashaInit succeeded (and while a new store is being built).
std::shared_ptr<CAkasha> TheAkasha();

// ExportAllSources under the source lock.
int ExportAllSourcesLocked(CAkasha& akasha, const std::filesystem::path& file, int32_t nKind);

// The name of the file a stream import goes through, in the base folder; it stays there.
inline constexpr char kImportStreamFile[] = "IMPORT.UNI";
