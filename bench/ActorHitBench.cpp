// The collision test of a crowded room: 96 actors (64 puppets, 32 servants) of 24 parts standing
// close together, their boxes overlapping their neighbours', every actor tested once per tick
// against all the others. Time per iteration is one tick (goal under 0.5 ms). The reference is a
// plain loop over the same boxes in flat arrays with the same rule: actor boxes first, then the
// first overlapping pair of parts in part order.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/errors/AppException.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "scene/SceneInit.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/core/ScriptSystem.h"

namespace {

constexpr size_t kPuppets = 64;
constexpr size_t kServantCount = 32;
constexpr size_t kActors = kPuppets + kServantCount;
constexpr size_t kParts = 24;

struct CCrowd {
    std::vector<CActor*> actors;  // puppets in slot order, then the servants
    std::vector<std::shared_ptr<CActor>> keep;
};

// The script system with a store holding the servants' template, the actors' modules, then the
// crowd: servants made from descriptions and given 24-part bodies, and the puppets.
CCrowd& Crowd() {
    // Never destroyed: the atexit below empties the tables the actors are registered in first.
    static CCrowd& crowd = *new CCrowd([] {
        std::string strFolder = (std::filesystem::temp_directory_path() / "bench-XXXXXX").string();
        if (!mkdtemp(strFolder.data())) abort();
        setenv("TESSARAND_HOME", strFolder.c_str(), 1);
        setenv("TESSARAND_CONFIG", strFolder.c_str(), 1);
        ZombieMode = 1;
        RegistryInit();
        std::string strError;
        if (!ScriptSystemInit({}, strError)) abort();
        const std::filesystem::path source = std::filesystem::path(strFolder) / "bench.uni";
        std::ofstream(source) << "FUNCTION Nop\nRETURN 0\nCLASS SoulBOX\nx\nON SoulBOX Init\n"
                                 "RETURN NIL\nON SoulBOX Connect(a)\nRETURN NIL\n";
        const std::filesystem::path store = std::filesystem::path(strFolder) / "TARN2.AKA";
        {
            CAkasha creator;
            if (!creator.CreateNew(store, source)) abort();
            creator.Close();
        }
        if (!ScriptSystemOpenStore(store, "", strError)) abort();
        {
            COwnerMutexGuard<RecordingOwnerSpinMutex> lock(SourceLock());
            TheAkasha()->StoreSource(kSourceTemplate, "BOX", nullptr, kOwnerBoxTemplate,
                                     int32_t(std::strlen(kOwnerBoxTemplate)));
        }
        if (!SceneInit()) abort();
        ActorModelInit();
        ActorsWorldInit();
        ServantModuleInit();
        PuppetMasterInit();

        CCrowd c;
        auto place = [&](size_t i) {
            std::shared_ptr<CActor> pActor = NewActorObject();
            pActor->SetTemplate(Symbols.Add(("A" + std::to_string(i)).c_str()),
                                actorworldtest::PoseTemplate(kParts, "Crowd"));
            pActor->UpdatePartCorners();
            pActor->m_bVisible = 1;
            CBounds box;
            pActor->GetBBox(box);
            // A grid whose step is a little less than an actor's width and depth.
            const float fStepX = (box.max.x - box.min.x) * 0.9f;
            const float fStepZ = (box.max.z - box.min.z) * 0.9f;
            pActor->TranslatePose(float(i % 12) * fStepX, 0, float(i / 12) * fStepZ);
            return pActor;
        };
        for (size_t i = 0; i < kPuppets; ++i) {
            std::shared_ptr<CActor> pActor = place(i);
            if (AddPuppetByAddr(uint32_t(i + 1), pActor) != int32_t(i)) abort();
            c.actors.push_back(pActor.get());
            c.keep.push_back(pActor);
        }
        for (size_t i = 0; i < kServantCount; ++i) {
            if (!CreateServant(("Bot" + std::to_string(i)).c_str(), "BOX", "BOX", nullptr)) abort();
            std::shared_ptr<CActor> pActor = place(kPuppets + i);
            pActor->m_bServant = 1;
            ExchangeServant(int32_t(i), pActor);
            c.actors.push_back(pActor.get());
            c.keep.push_back(pActor);
        }
        // The actors go before the tables they are registered in, which were made first.
        std::atexit([] {
            ServantModuleExit();
            PuppetMasterExit();
            Crowd().keep.clear();
            // The store writes its sizes to the settings as it closes: before their statics go.
            TheAkasha()->Close();
        });
        return c;
    }());
    return crowd;
}

void ActorHitTickRoutine(benchmark::State& state) {
    CCrowd& crowd = Crowd();
    int64_t nHits = 0;
    for (auto _ : state) {
        for (CActor* pActor : crowd.actors) {
            CActor* pOther = nullptr;
            int32_t a = -1, b = -1;
            nHits += ActorRayHitTest(pActor, {}, {}, pOther, a, b);
            benchmark::DoNotOptimize(pOther);
        }
    }
    state.counters["hits_per_tick"] = double(nHits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(kActors));
}

// ---- the plain loop over flat arrays ----

struct CFlatBox {
    float lo[3];
    float hi[3];
};

bool Overlap(const CFlatBox& p, const CFlatBox& q) {
    return p.lo[0] <= q.hi[0] && q.lo[0] <= p.hi[0] && p.lo[1] <= q.hi[1] && q.lo[1] <= p.hi[1] &&
           p.lo[2] <= q.hi[2] && q.lo[2] <= p.hi[2];
}

struct CFlatCrowd {
    std::vector<CFlatBox> actorBoxes;
    std::vector<CFlatBox> partBoxes;  // kParts per actor
};

CFlatBox Flat(const CBounds& b) {
    return {{b.min.x, b.min.y, b.min.z}, {b.max.x, b.max.y, b.max.z}};
}

CFlatCrowd& FlatCrowd() {
    static CFlatCrowd flat = [] {
        CFlatCrowd f;
        for (CActor* pActor : Crowd().actors) {
            CBounds box;
            pActor->GetBBox(box);
            f.actorBoxes.push_back(Flat(box));
            for (int32_t p = 0; p < int32_t(kParts); ++p) {
                pActor->PartBounds(p, box);
                f.partBoxes.push_back(Flat(box));
            }
        }
        return f;
    }();
    return flat;
}

void ActorHitTickReference(benchmark::State& state) {
    CFlatCrowd& f = FlatCrowd();
    int64_t nHits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < kActors; ++i) {
            const CFlatBox* pMine = &f.partBoxes[i * kParts];
            int32_t nFound = -1, a = -1, b = -1;
            for (size_t j = 0; j < kActors && nFound < 0; ++j) {
                if (j == i || !Overlap(f.actorBoxes[i], f.actorBoxes[j])) continue;
                const CFlatBox* pTheirs = &f.partBoxes[j * kParts];
                for (size_t p = 0; p < kParts && nFound < 0; ++p) {
                    if (!Overlap(pMine[p], f.actorBoxes[j])) continue;
                    for (size_t q = 0; q < kParts; ++q)
                        if (Overlap(pMine[p], pTheirs[q])) {
                            nFound = int32_t(j);
                            a = int32_t(p);
                            b = int32_t(q);
                            break;
                        }
                }
            }
            nHits += nFound >= 0;
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    }
    state.counters["hits_per_tick"] = double(nHits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(kActors));
}

}  // namespace

BENCHMARK(ActorHitTickRoutine)->Unit(benchmark::kMicrosecond);
BENCHMARK(ActorHitTickReference)->Unit(benchmark::kMicrosecond);
