// Recolouring a recorded composition (a 256 x 256 part with eight decorations of 64 x 64) and
// the masked stamp alone (a 256 x 256 component, every mask code mixed) against memcpy of the
// part's base image, in pixels per second; RatioMain prints both ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ComponentBitmaps.h"
#include "actors/model/PartTexture.h"
#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/ports/Port.h"
#include "base/ports/SpacesPort.h"
#include "platform/files/Path.h"
#include "scene/SceneInit.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = 256;
constexpr int kDecorationSide = 64;
// A row of 256 pixels at 2 bytes is 512 bytes, already a multiple of four and so without padding;
// 256 rows make 131,072 bytes.
const size_t kBaseBytes = DIBRowBytes(kSide, 16) * kSide;

// Neighbouring pixels differ, so the picture has no flat areas. At a side of 256 the sum stays
// below 65,536, so the cast cuts nothing off; pixel (1, 0) is 97 + 0 + 7 = 104.
uint16_t PatternPixel(int x, int y) { return uint16_t(x * 97 + y * 31 + (x ^ y) * 7); }

DIBHandle Pattern16(int nSide) {
    DIBHandle h = DIBCreate(nSide, nSide, 16);
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
            dib::Put16(DIBBits(h.Lock()) + y * DIBRowBytes(nSide, 16) + 2 * x, PatternPixel(x, y));
    return h;
}

// A 4-bit mask block with every code in turn.
std::vector<uint8_t> MixedMask(int nSide) {
    DIBHandle h = DIBCreate(nSide, nSide, 4);
    size_t nRows = DIBRowBytes(nSide, 4) * nSide;
    // Each byte holds two 4-bit codes. Because 37 is odd, any 256 bytes in a row take all 256
    // values, so every pair of codes occurs; the first two bytes are 0x0B and 0x30.
    for (size_t i = 0; i < nRows; ++i) DIBBits(h.Lock())[i] = uint8_t(i * 37 + 11);
    // The copy takes the whole block from its header on, not just the pixels, so the result can
    // follow a bitmap file header as it is.
    return std::vector<uint8_t>(h.Lock(), h.Lock() + h.Size());
}

void PutLength(std::vector<uint8_t>& out, size_t n) {
    uint8_t b[4];
    dib::Put32(b, uint32_t(n));
    out.insert(out.end(), b, b + 4);
}

// A ".VTG" file of one 64 x 64 picture and its mask.
std::vector<uint8_t> DecorationFile() {
    // The body is a tag, ten 32-bit words, the JPEG behind its own tag and length, then the mask
    // as a BMP behind its length. All of it is deflated as one zlib stream.
    DIBHandle hPicture = Pattern16(kDecorationSide);
    std::vector<uint8_t> jpeg(1 << 16);
    // nJpeg goes in as the room available and is read afterwards as the length written. The 64 KB
    // buffer is ample for a picture of 8192 raw bytes.
    size_t nJpeg = jpeg.size();
    JpegEncode16ToBuffer(DIBBits(hPicture.Lock()), ptrdiff_t(DIBRowBytes(kDecorationSide, 16)),
                         kDecorationSide, kDecorationSide, jpeg.data(), nJpeg, 90);
    jpeg.resize(nJpeg);
    std::vector<uint8_t> mask = MixedMask(kDecorationSide);
    std::vector<uint8_t> bmp = {'B', 'M'};
    PutLength(bmp, kDIBFileHeaderSize + mask.size());
    PutLength(bmp, 0);
    // The offset of the pixels from the start of the BMP: 14 bytes of file header, 40 of info
    // header and 16 palette entries of 4 bytes, 118 in all.
    PutLength(bmp, kDIBFileHeaderSize + kDIBHeaderSize + 16 * 4);
    bmp.insert(bmp.end(), mask.begin(), mask.end());

    std::vector<uint8_t> body = {'V', 'T', 'G', ' '};
    for (uint32_t n : {0u, kVTGMasksFollow, 0u, 1u, 0u, 0u, 0u, 0u, 0u, 0u}) PutLength(body, n);
    body.insert(body.end(), {'J', 'P', 'G'});
    PutLength(body, jpeg.size());
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    PutLength(body, bmp.size());
    body.insert(body.end(), bmp.begin(), bmp.end());
    // compressBound gives the worst case, so a single compress call has enough room. nFile carries
    // the capacity in and the real length out.
    std::vector<uint8_t> file(compressBound(body.size()));
    uLongf nFile = file.size();
    compress(file.data(), &nFile, body.data(), body.size());
    file.resize(nFile);
    return file;
}

class CDecorationAgency : public CNullSpacesPort {
public:
    explicit CDecorationAgency(std::string strPath) : m_strPath(std::move(strPath)) {}
    // Whatever name is asked for, the answer is the same file, so DECO0 to DECO7 all load the one
    // picture.
    bool FindItemFile(const char*, int, std::string& strPath) override {
        strPath = m_strPath;
        return true;
    }

private:
    std::string m_strPath;
};

// One recorded composition, made once for the program.
class CRecordedPart {
public:
    // The order matters: the decoration file and the port that finds it must exist before the
    // composition is made, and recording must be on by then for Compositions() to hold it.
    CRecordedPart() {
        fs::path folder =
            fs::temp_directory_path() / ("tess-bench-parttex-" + std::to_string(getpid()));
        fs::create_directories(folder);
        platform::SetBaseFolder(folder);
        fs::path file = folder / "deco.vtg";
        std::vector<uint8_t> bytes = DecorationFile();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        InstallSpacesPort(std::make_shared<CDecorationAgency>(file.string()));
        SceneInit();
        BeginCompositionRecording();
        SubPartMesh rec;
        rec.m_nPaintWidth = rec.m_nPaintHeight = kSide;
        rec.m_nPaintColour = 0x00808080;
        // Two rows of four, side by side without overlap: decoration 5 lands at x = 64, y = 96.
        // Together they cover half of the part.
        for (int i = 0; i < 8; ++i)
            rec.m_decorations.push_back(
                {(i % 4) * 64, (i / 4) * 64 + 32, "DECO" + std::to_string(i), {}, kAsmUnsetBlock});
        // The tests run left to right, so begin() is only dereferenced once there is exactly one
        // entry. Index 7 is the last of the eight decorations; without its picture the benchmark
        // would time less work than it claims.
        m_bReady = ComposePartTexture(rec, nullptr, nullptr, 1, 4, nullptr) >= 0 &&
                   Compositions().size() == 1 &&
                   Compositions().begin()->second->m_images[7].hPicture;
        // The folder goes before any timing starts, so the recolouring has to work from the
        // pictures the composition holds.
        fs::remove_all(folder);
    }
    bool Ready() const { return m_bReady; }

private:
    bool m_bReady = false;
};

CRecordedPart& RecordedPart() {
    static CRecordedPart part;
    return part;
}

// All four benchmarks count the 65,536 pixels of the part per iteration, whatever they do to them,
// so their rates divide directly.
void Pixels(benchmark::State& state) {
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
}

void RecolourCompositionsRoutine(benchmark::State& state) {
    // After SkipWithError the function must return without entering the timed loop.
    if (!RecordedPart().Ready()) {
        state.SkipWithError("no recorded composition");
        return;
    }
    AsmColourBlock colours{};
    uint32_t n = 0;
    for (auto _ : state) {
        // Every pass gets new colours, first 0x010203, then 0x020406, so none repeats the colours
        // of the pass before it.
        colours.fill(++n * 0x010203u);
        RecolourCompositions(colours, nullptr, nullptr);
    }
    Pixels(state);
}

void BlitComponentMaskedRoutine(benchmark::State& state) {
    // The base is not restored between passes, since that copy would be timed too. Each pass
    // stamps over the result of the last one.
    DIBHandle hBase = Pattern16(kSide);
    DIBHandle hComponent = Pattern16(kSide);
    std::vector<uint8_t> mask = MixedMask(kSide);
    ComponentColours colours = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF,
                                0x808080, 0x102030, 0x405060, 0x708090};
    for (auto _ : state) {
        int n = BlitComponentMasked(DIBBits(hBase.Lock()), hBase.Lock(), DIBBits(hComponent.Lock()),
                                    hComponent.Lock(), mask, 0, 0, colours);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

// Both buffers are filled on construction, so their memory is already in place when the first copy
// is timed.
void MemcpyBase(benchmark::State& state) {
    std::vector<uint8_t> src(kBaseBytes, 0x5A), dst(kBaseBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBaseBytes);
        benchmark::ClobberMemory();
    }
    Pixels(state);
}

// One measurement under two names gives each routine a reference with its own stem.
void RecolourCompositionsReference(benchmark::State& state) { MemcpyBase(state); }
void BlitComponentMaskedReference(benchmark::State& state) { MemcpyBase(state); }

}  // namespace

BENCHMARK(RecolourCompositionsRoutine);
BENCHMARK(RecolourCompositionsReference);
BENCHMARK(BlitComponentMaskedRoutine);
BENCHMARK(BlitComponentMaskedReference);
