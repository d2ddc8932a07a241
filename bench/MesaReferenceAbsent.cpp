// Built in place of the Mesa reference when OSMesa was not found at configure time: every
// context fails to open, and the benchmarks that need it skip with a message.
#include "bench/MesaReference.h"

struct CMesaReference::CState {};

bool MesaReferenceBuilt() { return false; }

CMesaReference::CMesaReference() = default;
CMesaReference::~CMesaReference() = default;
bool CMesaReference::Open(const benchroom::CRoom&) { return false; }
const char* CMesaReference::Format() const { return "none"; }
void CMesaReference::Load(const std::vector<benchroom::CFace>&) {}
void CMesaReference::ClearColour() {}
void CMesaReference::DrawFlatFrame() {}
void CMesaReference::LoadTextures(const std::vector<CTexture>&) {}
void CMesaReference::LoadTextured(const std::vector<benchroom::CFace>&) {}
void CMesaReference::DrawTexturedFrame() {}
uint32_t CMesaReference::Pixel(int, int) const { return 0; }
