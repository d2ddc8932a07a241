#pragma once

// The caches of compiled templates and postures, filled from the source store on first use.
// ActorModelInit installs the actor model's port, through which the compiler, the source store
// and the runtime reach them: the compiler's PARENT lookup, the store's drop and provide calls
// (so that storing or deleting a text drops its compiled form) and the runtime's posture lookup.
#include <cstdint>
#include <memory>

#include "actors/model/Template.h"

class TemplateCache {
public:
    // The compiled template of the atom (or of pszName when the atom is 0), compiled from the
    // store when not cached, the compiler's statistics to pEditor when given. Main thread only:
    // none from another thread, for a text not stored or not compiling, and for a template
    // that is its own ancestor.
    static std::shared_ptr<const CTemplate> Get(uint32_t nAtom, const char* pszName = nullptr,
                                                void* pEditor = nullptr);
    // Under the source lock.
    static void Drop(uint32_t nAtom);
    static void DropAll();
};

class PostureCache {
public:
    static std::shared_ptr<const Posture> Get(uint32_t nAtom, const char* pszName = nullptr,
                                              void* pEditor = nullptr);
    // Under the source lock. A dropped posture stays alive until ActorModelExit, since the
    // runtime's lookup hands out plain pointers to its joints.
    static void Drop(uint32_t nAtom);
    static void DropAll();
    // Publishes a changed posture under the atom in place of the cached one, which stays alive
    // as a dropped one does.
    static void Put(uint32_t nAtom, std::shared_ptr<const Posture> pPosture);
};

// Installs the actor model's port; the exit takes it out, frees the caches, ends a composition
// recording and empties the studio's texture set, deleting the files it wrote.
void ActorModelInit();
void ActorModelExit();
// The posture cache alone, ready to retire replaced postures; ActorModelInit makes it ready too.
void PostureCacheInit();
