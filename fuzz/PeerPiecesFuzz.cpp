// Pieces of large records arrive from peers in any order, size and number: the multi-part store
// keeps to a model of what it must hold (buffers per sender, pieces in order within the
// announced size, complete records copied out whole) and never reads or writes outside them.
//
// Input: operations, each a byte (the operation), a byte (one of four senders) and its
// arguments: CrCI a size (a small one or any 32-bit value); AddCI a sequence number and a
// length, then that many bytes of the piece; GetCI, DelCI and FreeAllCI nothing more.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "fuzz/FuzzBytes.h"
#include "net/CIStore.h"

namespace {

struct CModel {
    int32_t nTotal = 0;
    int32_t nNext = 0;
    std::vector<uint8_t> data;
};

constexpr uint32_t kSenders[] = {0x0100007F, 0x0500A8C0, 0x0300000A, 0xFFFFFFFF};

void Check(bool bOk) {
    if (!bOk) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzBytes in{data, size};
    std::map<uint32_t, CModel> model;
    FreeAllCI();
    while (in.n > 0) {
        const uint8_t nOp = in.Byte() % 5;
        const uint32_t dwSender = kSenders[in.Byte() % 4];
        auto it = model.find(dwSender);
        switch (nOp) {
            case 0: {
                const uint8_t nForm = in.Byte();
                const int32_t nTotal = (nForm & 1) ? in.Int() : int32_t(in.Word() % 2100);
                const bool bTaken = nTotal >= 1 && nTotal <= kMaxCIRecord;
                Check(CrCI(dwSender, nTotal, in.Int()) == int(bTaken));
                if (bTaken) model[dwSender] = CModel{nTotal, 0, {}};
                break;
            }
            case 1: {
                const int32_t nSequence = int32_t(in.Byte() % 4) - (in.Byte() == 0xFF ? 10 : 0);
                const size_t nLength = in.Word() % 700;
                std::vector<uint8_t> piece(nLength);
                for (uint8_t& b : piece) b = in.Byte();
                const int nResult = AddCI(dwSender, nSequence, piece);
                if (it == model.end()) {
                    Check(nResult == 0);
                    break;
                }
                CModel& m = it->second;
                const bool bFits =
                    nSequence == m.nNext && nLength <= size_t(m.nTotal) - m.data.size();
                Check(nResult == int(bFits));
                if (!bFits) {
                    model.erase(it);
                    break;
                }
                m.data.insert(m.data.end(), piece.begin(), piece.end());
                ++m.nNext;
                break;
            }
            case 2: {
                std::optional<std::vector<uint8_t>> got = GetCI(dwSender);
                const bool bComplete =
                    it != model.end() && it->second.data.size() == size_t(it->second.nTotal);
                Check(got.has_value() == bComplete);
                if (got) Check(*got == it->second.data);
                break;
            }
            case 3:
                Check(DelCI(dwSender) == 1);
                if (it != model.end()) model.erase(it);
                break;
            default:
                Check(FreeAllCI() == 1);
                model.clear();
                break;
        }
    }
    FreeAllCI();
    return 0;
}
