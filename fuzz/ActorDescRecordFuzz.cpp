// Description records and the state blobs after them come from peers: the first 388 bytes are
// the record, the rest the blob bytes. A record that is taken must give back a record with
// terminated texts, no address and a blob length within bounds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "script/runtime/AtomTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool bSymbols = SymbolsInit();
    if (!bSymbols || size < kActorDescRecordSize) return 0;
    std::span<const uint8_t> input(data, size);
    std::optional<ActorDescRecord> record =
        ActorDescRecord::FromBytes(input.first(kActorDescRecordSize));
    if (!record) abort();
    CActorDescRef desc = CActorDescRef::Adopt(NewActorDescFromRecord(*record));
    if (!desc) return 0;
    uint32_t nLength = desc->BlobLength();
    if (nLength > kMaxStateBlob) abort();
    std::span<const uint8_t> rest = input.subspan(kActorDescRecordSize);
    // A message too short for its blob is dropped by the caller.
    if (rest.size() < nLength) return 0;
    desc->SetBlob(nLength, rest.data());
    std::vector<uint8_t> blob = desc->Blob();
    ActorApplyStateBlob(nullptr, blob.data(), uint32_t(blob.size()));
    ActorDescRecord again(*desc);
    for (size_t o : {ActorDescRecord::kHouse, ActorDescRecord::kNickname, ActorDescRecord::kTemplate,
                     ActorDescRecord::kOutfit, ActorDescRecord::kSoul})
        if (again.Bytes()[o + kActorDescText - 1] != 0) abort();
    if (again.Word(ActorDescRecord::kBlobWord) != 0 ||
        again.Word(ActorDescRecord::kReservedWord) != 0 || again.Blob().size() != nLength)
        abort();
    return 0;
}
