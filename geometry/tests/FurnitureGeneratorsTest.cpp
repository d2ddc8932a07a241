/*
 * Checks the staircase and shelf generators against hand-worked counts, tables and stored bytes.
 * The golden cases fill a description, ask the matching counter for the vertex and polygon totals,
 * hand tables of exactly those sizes to the builder and compare the result; other cases call the
 * counter, the stored form or the board lookup directly. The staircase counter may rewrite the
 * step height in the description it is given, so the build helper counts on a copy and builds from
 * the description itself. Heights are along y, with x and z as the ground plane.
 */
#include "geometry/FurnitureGenerators.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "geometry/NumericHelpers.h"

namespace {

// The part of a polygon that the golden tables spell out; ExpectPolygons holds further fields to
// fixed values.
struct Poly {
    int32_t nCull;
    int32_t nMaterial;
    std::array<int32_t, 4> anVertex;
};

// A built group: both tables sized by the counts.
struct Built {
    std::vector<CVector> vertices;
    // The corners in m_nVertex are indices into vertices, so the two tables only make sense as a
    // pair.
    std::vector<CPRPolygon> polygons;
};

// Counts, sizes the tables and builds with the generator's own pair of functions.
template <class Desc, class Counted, class Builder>
Built BuildWith(Desc& desc, Counted fnCount, Builder fnBuild) {
    // Counting runs on a copy because CountStaircasePolys writes the fitted step height back. The
    // builder then gets the description unfitted and has to do the fitting itself; with the
    // counted copy passed on, a builder that skipped it would go unnoticed.
    Desc counted = desc;
    int32_t nVertices = 0;
    int32_t nPolygons = fnCount(counted, nVertices);
    EXPECT_GE(nPolygons, 0);
    // A negative count only records a failure above and the helper runs on, so it is clamped to 0
    // here; cast directly it would become a huge size_t.
    Built built{std::vector<CVector>(size_t(std::max(nVertices, 0))),
                std::vector<CPRPolygon>(size_t(std::max(nPolygons, 0)))};
    EXPECT_TRUE(fnBuild(desc, built.vertices, built.polygons));
    return built;
}

// Takes the description by reference so that a test can read the step height the builder fitted.
Built BuildStairs(CStaircaseDesc& desc) {
    return BuildWith(desc, CountStaircasePolys,
                     [](CStaircaseDesc& d, std::span<CVector> v, std::span<CPRPolygon> p) {
                         return BuildStaircase(d, v, p);
                     });
}

// Takes the description by value, so the caller's copy stays as it was.
Built BuildUnit(CShelvesDesc desc) {
    return BuildWith(desc, CountShelvesPolys,
                     [](const CShelvesDesc& d, std::span<CVector> v, std::span<CPRPolygon> p) {
                         return BuildShelves(d, v, p);
                     });
}

void ExpectVertices(const std::vector<CVector>& got, const std::vector<CVector>& expect) {
    // A failed ASSERT leaves only this helper, not the calling test. It has to come before the
    // loop, which indexes expect by positions in got.
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].x, expect[i].x, 1e-4);
        EXPECT_NEAR(got[i].y, expect[i].y, 1e-4);
        EXPECT_NEAR(got[i].z, expect[i].z, 1e-4);
    }
}

// Cull, material and corners; colour 0, not transparent, and no texture coordinates unless
// the test checks them itself.
void ExpectPolygons(const std::vector<CPRPolygon>& got, const std::vector<Poly>& expect,
                    bool bCheckNoUV = true) {
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].m_nCull, expect[i].nCull);
        EXPECT_EQ(got[i].m_nMaterial, expect[i].nMaterial);
        // Corners are compared in order, so the same four corners in another winding, or starting
        // elsewhere, fail.
        EXPECT_EQ(got[i].m_nVertex, expect[i].anVertex);
        // A default CPRPolygon has colour 0xFFFF00, so a 0 here also shows that the builder wrote
        // the field.
        EXPECT_EQ(got[i].m_crColor, 0u);
        EXPECT_EQ(got[i].m_bTransparent, 0);
        if (bCheckNoUV) {
            EXPECT_FALSE(got[i].HasUV());
        }
    }
}

// Resets the description first and then sets what the tests vary. The step depth keeps its default
// of 50; the corners alone decide how far the flight runs, as in the golden step that is 40 deep.
CStaircaseDesc Stairs(uint32_t nFlags, CVector lb, CVector rb, CVector lt, CVector rt,
                      float fStep) {
    CStaircaseDesc desc;
    InitStaircaseDesc(desc);
    desc.m_nFlags = nFlags;
    desc.m_vLeftBottom = lb;
    desc.m_vRightBottom = rb;
    desc.m_vLeftTop = lt;
    desc.m_vRightTop = rt;
    desc.m_fStepHeight = fStep;
    SetStaircaseMaterials(desc, 1, 3, 2);  // side 1, tread 3, riser 2
    return desc;
}

// Four steps of 50 from y 0 to 200, one metre wide.
CStaircaseDesc FourSteps(uint32_t nFlags) {
    return Stairs(nFlags, {0, 0, 0}, {100, 0, 0}, {0, 200, 200}, {100, 200, 200}, 50.0f);
}

TEST(StaircaseGenerator, DefaultsAndTheMaterialOrderOfTheStoredForm) {
    CStaircaseDesc desc;
    // A stray value set beforehand shows that InitStaircaseDesc itself clears the flags.
    desc.m_nFlags = 0x77;
    InitStaircaseDesc(desc);
    EXPECT_EQ(desc.m_nFlags, 0u);
    EXPECT_EQ(desc.m_nSideMaterial, -1);
    EXPECT_EQ(desc.m_nRiserMaterial, -1);
    EXPECT_EQ(desc.m_nTreadMaterial, -1);
    EXPECT_EQ(desc.m_fStepHeight, 50.0f);
    EXPECT_EQ(desc.m_fStepDepth, 50.0f);

    // The language and the script give side, tread (horizontal), riser (vertical); the stored
    // form keeps sides at 4, risers at 8 and treads at 12.
    SetStaircaseMaterials(desc, 11, 22, 33);
    desc.m_nFlags = FST_CURVED | FST_BACK;
    desc.m_vLeftBottom = {1.5f, 2.0f, -3.0f};
    desc.m_vRightTop = {7.0f, 8.0f, 9.0f};
    desc.m_fStepHeight = 25.0f;
    desc.m_fStepDepth = 30.0f;
    auto bytes = StaircaseDescBytes(desc);
    auto word = [&](size_t at) {
        // Assembles four bytes lowest first, so the fields are checked as little-endian words
        // whatever the machine's own byte order.
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
               uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(word(0), 0x11u);
    EXPECT_EQ(word(4), 11u);
    EXPECT_EQ(word(8), 33u);
    EXPECT_EQ(word(12), 22u);
    // The four corners take 12 bytes each from offset 16. The left bottom z is therefore at 16 + 8
    // = 24 and the right top corner starts at 16 + 3 * 12 = 52; step height and depth follow and
    // end the record at 72 bytes.
    EXPECT_EQ(word(16), std::bit_cast<uint32_t>(1.5f));
    EXPECT_EQ(word(24), std::bit_cast<uint32_t>(-3.0f));
    EXPECT_EQ(word(52), std::bit_cast<uint32_t>(7.0f));
    EXPECT_EQ(word(60), std::bit_cast<uint32_t>(9.0f));
    EXPECT_EQ(word(64), std::bit_cast<uint32_t>(25.0f));
    EXPECT_EQ(word(68), std::bit_cast<uint32_t>(30.0f));

    std::optional<CStaircaseDesc> back = StaircaseDescFromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(StaircaseDescBytes(*back), bytes);
    EXPECT_EQ(back->m_vRightTop.z, 9.0f);
    // The length must match exactly: one byte short and one byte over both give no description.
    EXPECT_FALSE(StaircaseDescFromBytes(std::span(bytes).first(71)));
    std::vector<uint8_t> longer(bytes.begin(), bytes.end());
    longer.push_back(0);
    EXPECT_FALSE(StaircaseDescFromBytes(longer));
    // A number that is not finite, in a corner or the step height, makes no description.
    for (auto [nAt, f] : std::initializer_list<std::pair<size_t, float>>{
             {16, std::numeric_limits<float>::quiet_NaN()},
             {64, std::numeric_limits<float>::infinity()}}) {
        SCOPED_TRACE(nAt);
        // Each pass damages a fresh copy, so only one field is bad at a time.
        std::array<uint8_t, kStaircaseDescBytes> damaged = bytes;
        uint32_t w = std::bit_cast<uint32_t>(f);
        for (size_t k = 0; k < 4; ++k) damaged[nAt + k] = uint8_t(w >> (8 * k));
        EXPECT_FALSE(StaircaseDescFromBytes(damaged));
    }
}

TEST(StaircaseGenerator, CountsByFlags) {
    struct Case {
        uint32_t nFlags;
        int32_t nVertices, nPolygons;
    };
    // A plain step has 6 vertices and 2 polygons, so four give 24 and 8. Each side adds 2 vertices
    // and 1 polygon a step: FST_RIGHT gives 32 and 12. The back adds one polygon, plus a base
    // vertex for each side without a panel: 24 + 2 = 26 with no sides, 32 + 1 = 33 with one, and
    // still 40 with both. A block has 8 vertices and 6 polygons, and the side and back flags
    // change nothing.
    for (auto [nFlags, nVertices, nPolygons] : std::initializer_list<Case>{
             {0, 24, 8},
             {FST_BACK, 26, 9},
             {FST_RIGHT | FST_LEFT | FST_BACK, 40, 17},
             {FST_BLOCKS, 32, 24},
             {FST_BLOCKS | FST_BACK | FST_LEFT | FST_RIGHT, 32, 24},
             {FST_RIGHT, 32, 12},
             {FST_RIGHT | FST_BACK, 33, 13},
             {FST_LEFT | FST_BACK, 33, 13},
             {FST_CURVED | FST_LEFT | FST_BACK, 33, 13},
             {FST_CURVED | FST_STRETCH, 24, 8},
         }) {
        SCOPED_TRACE(nFlags);
        CStaircaseDesc desc = FourSteps(nFlags);
        // A number that no count can give shows that the counter really writes its output.
        int32_t nGot = -7;
        EXPECT_EQ(CountStaircasePolys(desc, nGot), nPolygons);
        EXPECT_EQ(nGot, nVertices);
        EXPECT_EQ(desc.m_fStepHeight, 50.0f);
    }
}

TEST(StaircaseGenerator, StepHeightIsFittedAndStoredBack) {
    // 200 / 60 is 3.33, so three whole steps fit and each becomes 200 / 3 = 66.67 high. They need
    // 3 * 6 = 18 vertices and 3 * 2 = 6 polygons.
    CStaircaseDesc desc = Stairs(0, {0, 0, 0}, {100, 0, 0}, {0, 200, 300}, {100, 200, 300}, 60.0f);
    int32_t nVertices = 0;
    EXPECT_EQ(CountStaircasePolys(desc, nVertices), 6);
    EXPECT_EQ(nVertices, 18);
    EXPECT_FLOAT_EQ(desc.m_fStepHeight, 200.0f / 3.0f);

    // The builder fits too, and its steps climb by the fitted height to the top exactly.
    CStaircaseDesc built = Stairs(0, {0, 0, 0}, {100, 0, 0}, {0, 200, 300}, {100, 200, 300}, 60.0f);
    Built b = BuildStairs(built);
    EXPECT_FLOAT_EQ(built.m_fStepHeight, 200.0f / 3.0f);
    ASSERT_EQ(b.vertices.size(), 18u);
    // Vertices run six to a step, so index 17 = 2 * 6 + 5 is the last corner of the third step.
    EXPECT_NEAR(b.vertices[2].y, 66.6667, 1e-3);   // first step's top
    EXPECT_NEAR(b.vertices[17].y, 200.0, 1e-3);    // last step's L' at the top
    EXPECT_NEAR(b.vertices[17].z, 300.0, 1e-3);

    // Building again from the fitted description keeps the three steps.
    Built again = BuildStairs(built);
    EXPECT_EQ(again.polygons.size(), 6u);
}

TEST(StaircaseGenerator, NoStepsGiveNothingAndBadSizesAreRefused) {
    struct Case {
        const char* what;
        float fBottomY, fTopY, fStep;
        uint32_t nFlags;
        int32_t nPolygons;  // kGeneratorRefused or the count (with no vertices)
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Two outcomes are kept apart. A flight with no room for a whole step, such as 40 / 50, is
    // valid but empty: the count is 0 and the build succeeds. Heights or steps that give no usable
    // number of steps are refused and the build fails. The tiny step would ask for 1e60 steps,
    // more than a float can hold.
    for (auto [what, fBottomY, fTopY, fStep, nFlags, nPolygons] : std::initializer_list<Case>{
             {"lower than its step", 0, 40, 50, 0, 0},
             // A back panel of no steps would refer to a last step that is not there.
             {"lower than its step, with a back", 0, 40, 50, FST_BACK | FST_RIGHT, 0},
             {"top below bottom", 100, 0, 10, FST_BACK, 0},
             {"flat", 5, 5, 10, FST_BACK, 0},
             {"step 0", 0, 200, 0, 0, kGeneratorRefused},
             {"negative step", 0, 200, -50, 0, kGeneratorRefused},
             {"step not a number", 0, 200, nan, 0, kGeneratorRefused},
             {"infinite step", 0, 200, inf, 0, kGeneratorRefused},
             {"infinite height", 0, inf, 50, 0, kGeneratorRefused},
             {"height not a number", nan, 200, 50, 0, kGeneratorRefused},
             {"tiny step", 0, 1e30f, 1e-30f, 0, kGeneratorRefused},
         }) {
        SCOPED_TRACE(what);
        CStaircaseDesc desc =
            Stairs(nFlags, {0, fBottomY, 0}, {100, fBottomY, 0}, {0, fTopY, 100},
                   {100, fTopY, 100}, fStep);
        const CStaircaseDesc before = desc;
        int32_t nVertices = -7;
        EXPECT_EQ(CountStaircasePolys(desc, nVertices), nPolygons);
        EXPECT_EQ(nVertices, 0);
        // Unchanged: not even a NaN step height compares here, so compare the stored bytes.
        EXPECT_EQ(StaircaseDescBytes(desc), StaircaseDescBytes(before));
        std::vector<CVector> vertices;
        std::vector<CPRPolygon> polygons;
        // Empty tables are the right size for a count of 0, so the result depends on the refusal
        // and not on a size mismatch.
        EXPECT_EQ(BuildStaircase(desc, vertices, polygons), nPolygons == 0);
    }
}

TEST(StaircaseGenerator, StepAndPolygonLimits) {
    struct Case {
        uint32_t nFlags;
        float fTop;  // steps of 1
        int32_t nPolygons;
    };
    // With steps of 1 the height is the step count. A curved flight may have 46 steps, and 46.5
    // passes because the fraction is dropped before the limit applies. Straight flights are held
    // only to fewer than 100000 polygons: 49999 * 2 = 99998 passes, 50000 * 2 does not. Blocks use
    // six polygons a step, so 16666 * 6 = 99996 passes and 16667 * 6 = 100002 does not.
    for (auto [nFlags, fTop, nPolygons] : std::initializer_list<Case>{
             {FST_CURVED, 46, 92},
             {FST_CURVED, 47, kGeneratorRefused},  // beyond the intermediate-edge table
             {FST_CURVED, 46.5f, 92},
             {0, 47, 94},
             {0, 49999, 99998},
             {0, 50000, kGeneratorRefused},  // 100000 polygons could not be read back
             {FST_BLOCKS, 16666, 99996},
             {FST_BLOCKS, 16667, kGeneratorRefused},
             {0, 4e9f, kGeneratorRefused},  // more steps than an int holds
         }) {
        SCOPED_TRACE(fTop);
        CStaircaseDesc desc = Stairs(nFlags, {0, 0, 0}, {100, 0, 0}, {0, fTop, 500},
                                     {100, fTop, 500}, 1.0f);
        int32_t nVertices = 0;
        EXPECT_EQ(CountStaircasePolys(desc, nVertices), nPolygons);
    }
}

TEST(StaircaseGenerator, BuilderRefusesTablesOfAnotherSize) {
    // Four steps with a back need 26 vertices and 9 polygons. First the polygon table is one
    // short, then the vertex table one too long, so each size check is met alone.
    CStaircaseDesc desc = FourSteps(FST_BACK);
    std::vector<CVector> vertices(26);
    std::vector<CPRPolygon> polygons(8);
    // The marker shows that a refusal leaves this polygon as it was.
    polygons[0].m_nMaterial = 77;
    EXPECT_FALSE(BuildStaircase(desc, vertices, polygons));
    EXPECT_EQ(polygons[0].m_nMaterial, 77);
    polygons.resize(9);
    vertices.resize(27);
    EXPECT_FALSE(BuildStaircase(desc, vertices, polygons));
    vertices.resize(26);
    EXPECT_TRUE(BuildStaircase(desc, vertices, polygons));
}

// Every flag combination builds exactly its counts, with every corner a vertex of the group
// and no corner twice in a polygon.
TEST(StaircaseGenerator, EveryFlagCombinationFillsItsTablesConsistently) {
    // Masks 0 to 127 run through the seven lowest flag bits. The heights give 200 / 50 = 4 steps,
    // 200 / 70 = 2 steps fitted to 100, and a single step of 200.
    for (uint32_t nFlags = 0; nFlags < 0x80; ++nFlags) {
        for (float fStep : {50.0f, 70.0f, 200.0f}) {
            SCOPED_TRACE(testing::Message() << "flags " << nFlags << " step " << fStep);
            CStaircaseDesc desc = Stairs(nFlags, {10, 0, 20}, {110, 0, 20}, {-40, 200, 260},
                                         {160, 200, 240}, fStep);
            Built b = BuildStairs(desc);
            for (const CPRPolygon& poly : b.polygons) {
                std::set<int32_t> corners(poly.m_nVertex.begin(), poly.m_nVertex.end());
                EXPECT_EQ(corners.size(), 4u);
                for (int32_t n : poly.m_nVertex) {
                    EXPECT_GE(n, 0);
                    EXPECT_LT(n, int32_t(b.vertices.size()));
                }
                EXPECT_EQ(poly.m_nCull, 1);
                // Only side panels of a curved, stretched flight carry texture coordinates, and
                // material 1 picks them out. Block faces use material 1 too, so they need the
                // separate exclusion.
                EXPECT_EQ(poly.HasUV(), (nFlags & FST_CURVED) && (nFlags & FST_STRETCH) &&
                                            !(nFlags & FST_BLOCKS) && poly.m_nMaterial == 1);
            }
            for (const CVector& v : b.vertices) {
                EXPECT_GE(v.y, 0.0f);
                // The slack above 200 leaves room for float rounding at the last step.
                EXPECT_LE(v.y, 200.001f);
            }
        }
    }
}

TEST(StaircaseGenerator, GoldenStraightStepWithSidesAndBack) {
    // One step with both sides has 6 + 2 + 2 = 10 vertices. In a straight flight FST_RIGHT puts
    // its panel under the left edge and FST_LEFT under the right edge, and the FST_RIGHT pair
    // comes first.
    CStaircaseDesc desc = Stairs(FST_RIGHT | FST_LEFT | FST_BACK, {0, 0, 0}, {100, 0, 0},
                                 {0, 50, 40}, {100, 50, 40}, 50.0f);
    Built b = BuildStairs(desc);
    ExpectVertices(b.vertices, {
                                   {0, 0, 0},      // P0 L
                                   {100, 0, 0},    // P1 R
                                   {100, 50, 0},   // P2 R at the top
                                   {0, 50, 0},     // P3 L at the top
                                   {100, 50, 40},  // P4 R'
                                   {0, 50, 40},    // P5 L'
                                   {0, 0, 0},      // FST_RIGHT: under the left edge
                                   {0, 0, 40},
                                   {100, 0, 0},    // FST_LEFT: under the right edge
                                   {100, 0, 40},
                               });
    // The side panels already supply vertices 7 and 9 below L' and R', so the back adds none of
    // its own. It takes the tread material, 3, and not that of the sides.
    ExpectPolygons(b.polygons, {
                                   {1, 2, {0, 3, 2, 1}},  // riser
                                   {1, 3, {3, 5, 4, 2}},  // tread
                                   {1, 1, {7, 5, 3, 6}},  // left-edge panel
                                   {1, 1, {8, 2, 4, 9}},  // right-edge panel
                                   {1, 3, {7, 9, 4, 5}},  // back on the side panels' bases
                               });
}

TEST(StaircaseGenerator, GoldenBackWithoutSidesAndBlocks) {
    // Only the right edge has a panel here, which gives base vertex 7 under R'. The back has
    // nothing to stand on under L', so vertex 8 is added for it.
    CStaircaseDesc back = Stairs(FST_BACK | FST_LEFT, {0, 0, 0}, {100, 0, 0}, {0, 50, 40},
                                 {100, 50, 40}, 50.0f);
    Built b = BuildStairs(back);
    ExpectVertices(b.vertices, {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0},
                                {100, 50, 40}, {0, 50, 40}, {100, 0, 0}, {100, 0, 40},
                                {0, 0, 40}});  // the back's own base vertex for L'
    ExpectPolygons(b.polygons, {{1, 2, {0, 3, 2, 1}},
                                {1, 3, {3, 5, 4, 2}},
                                {1, 1, {6, 2, 4, 7}},
                                {1, 3, {8, 7, 4, 5}}});

    // Starting at y 10 shows that the box stands on the flight's bottom and not at 0. Its six
    // faces are closed already, so FST_BACK adds no polygon.
    CStaircaseDesc blocks = Stairs(FST_BLOCKS | FST_BACK, {0, 10, 0}, {100, 10, 0},
                                   {0, 60, 40}, {100, 60, 40}, 50.0f);
    b = BuildStairs(blocks);
    ExpectVertices(b.vertices, {{0, 10, 0}, {100, 10, 0}, {100, 60, 0}, {0, 60, 0},
                                {0, 10, 40}, {100, 10, 40}, {100, 60, 40}, {0, 60, 40}});
    ExpectPolygons(b.polygons, {{1, 2, {0, 3, 2, 1}},
                                {1, 3, {3, 7, 6, 2}},
                                {1, 1, {5, 6, 7, 4}},
                                {1, 1, {1, 2, 6, 5}},
                                {1, 1, {4, 7, 3, 0}},
                                {1, 1, {0, 1, 5, 4}}});
}

TEST(StaircaseGenerator, GoldenCurvedStretchedThreeSteps) {
    // Bottom and top edges parallel, so the intermediate edges are straight steps; the left
    // bottom corner is not whole, to show that only the interpolation truncates it.
    CStaircaseDesc desc =
        Stairs(FST_CURVED | FST_STRETCH | FST_LEFT | FST_RIGHT | FST_BACK, {0.7f, 0, 0.4f},
               {90, 0, 0}, {0, 90, 72}, {144, 90, 72}, 30.0f);
    Built b = BuildStairs(desc);
    // Step k starts at vertex 10 * k. The order differs from a straight flight: L' comes before
    // R', and FST_LEFT's pair, here under the left edge, comes before FST_RIGHT's. The panels'
    // bases stay at y 0 while the tops climb.
    ExpectVertices(b.vertices, {
                                   // step 0: bottom edge to (0, 24)-(108, 24)
                                   {0.7f, 0, 0.4f}, {90, 0, 0}, {90, 30, 0}, {0.7f, 30, 0.4f},
                                   {0, 30, 24}, {108, 30, 24},
                                   {0.7f, 0, 0.4f}, {0, 0, 24},  // FST_LEFT: the left edge
                                   {90, 0, 0}, {108, 0, 24},     // FST_RIGHT: the right edge
                                   // step 1: to (0, 48)-(126, 48)
                                   {0, 30, 24}, {108, 30, 24}, {108, 60, 24}, {0, 60, 24},
                                   {0, 60, 48}, {126, 60, 48},
                                   {0, 0, 24}, {0, 0, 48},
                                   {108, 0, 24}, {126, 0, 48},
                                   // step 2: to the top edge
                                   {0, 60, 48}, {126, 60, 48}, {126, 90, 48}, {0, 90, 48},
                                   {0, 90, 72}, {144, 90, 72},
                                   {0, 0, 48}, {0, 0, 72},
                                   {126, 0, 48}, {144, 0, 72},
                               });
    // Here the right-edge panel comes before the left-edge one, so in step k they are polygons 4 *
    // k + 2 and 4 * k + 3. The last argument turns off the check for absent texture coordinates,
    // because these panels have them.
    ExpectPolygons(b.polygons,
                   {
                       {1, 2, {0, 3, 2, 1}}, {1, 3, {3, 4, 5, 2}},
                       {1, 1, {9, 8, 2, 5}}, {1, 1, {6, 7, 4, 3}},
                       {1, 2, {10, 13, 12, 11}}, {1, 3, {13, 14, 15, 12}},
                       {1, 1, {19, 18, 12, 15}}, {1, 1, {16, 17, 14, 13}},
                       {1, 2, {20, 23, 22, 21}}, {1, 3, {23, 24, 25, 22}},
                       {1, 1, {29, 28, 22, 25}}, {1, 1, {26, 27, 24, 23}},
                       {1, 3, {27, 29, 25, 24}},  // back over the top edge
                   },
                   false);
    // Left side 72 long, right side 90: u is the ground distance from the side's bottom corner
    // to the step's upper point over that length, v the step's top over the height.
    const float t = 1.0f / 3, tt = 2.0f / 3;
    struct UV {
        size_t nPoly;
        std::array<CPRTexCoord, 4> uv;
    };
    for (auto [nPoly, uv] : std::initializer_list<UV>{
             {2, {CPRTexCoord{0, 0}, {t, 0}, {t, t}, {0, t}}},
             {3, {CPRTexCoord{0, 0}, {t, 0}, {t, t}, {0, t}}},
             {6, {CPRTexCoord{t, 0}, {tt, 0}, {tt, tt}, {t, tt}}},
             {7, {CPRTexCoord{t, 0}, {tt, 0}, {tt, tt}, {t, tt}}},
             {10, {CPRTexCoord{tt, 0}, {1, 0}, {1, 1}, {tt, 1}}},
             {11, {CPRTexCoord{tt, 0}, {1, 0}, {1, 1}, {tt, 1}}},
         }) {
        SCOPED_TRACE(nPoly);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(b.polygons[nPoly].m_uv[i].u, uv[i].u, 1e-5);
            EXPECT_NEAR(b.polygons[nPoly].m_uv[i].v, uv[i].v, 1e-5);
        }
    }
    for (size_t nPoly : {0u, 1u, 4u, 5u, 8u, 9u, 12u}) EXPECT_FALSE(b.polygons[nPoly].HasUV());
}

TEST(StaircaseGenerator, CurvedSidesFarApartKeepTheirLength) {
    // A left side 4e9 long: its square no longer fits 64 signed bits.
    CStaircaseDesc desc =
        Stairs(FST_CURVED | FST_STRETCH | FST_LEFT | FST_RIGHT, {-2e9f, 0, 0}, {-2e9f, 0, 100},
               {2e9f, 60, 0}, {2e9f, 60, 100}, 20.0f);
    // 4e9 squared is 1.6e19, against a signed limit of about 9.2e18. The height of 60 gives three
    // steps of four polygons.
    Built b = BuildStairs(desc);
    ASSERT_EQ(b.polygons.size(), 12u);
    // The left-edge panels are the last of each step's four polygons.
    for (auto [nPoly, u] : std::initializer_list<std::pair<size_t, double>>{
             {3, 1.0 / 3}, {7, 2.0 / 3}, {11, 1.0}}) {
        SCOPED_TRACE(nPoly);
        EXPECT_NEAR(b.polygons[nPoly].m_uv[1].u, u, 1e-6);
    }
}

TEST(StaircaseGenerator, CurvedStepsTurnOnTheInterpolatedEdges) {
    // A quarter turn about the origin: the bottom edge on the x axis, the top edge on the z
    // axis.
    CStaircaseDesc desc = Stairs(FST_CURVED, {100, 0, 0}, {300, 0, 0}, {0, 120, 100},
                                 {0, 120, 300}, 30.0f);
    Built b = BuildStairs(desc);
    ASSERT_EQ(b.vertices.size(), 24u);
    std::array<CGridPoint, 3> left{}, right{};
    // Four steps need three edges in between. Edge k - 1 is the lower edge of step k, which starts
    // at vertex 6 * k.
    InterpolateSegments({100, 0}, {300, 0}, {0, 100}, {0, 300}, 4, left, right);
    for (size_t k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        const CVector& lowLeft = b.vertices[6 * k];
        const CVector& lowRight = b.vertices[6 * k + 1];
        // Exact comparison works because grid points are whole numbers, and floats hold numbers of
        // this size without rounding.
        EXPECT_EQ(lowLeft.x, float(left[k - 1].x));
        EXPECT_EQ(lowLeft.z, float(left[k - 1].z));
        EXPECT_EQ(lowRight.x, float(right[k - 1].x));
        EXPECT_EQ(lowRight.z, float(right[k - 1].z));
        EXPECT_EQ(lowLeft.y, 30.0f * float(k));
        // The turn keeps the radii: the inner end stays about 100 from the centre.
        EXPECT_NEAR(std::hypot(lowLeft.x, lowLeft.z), 100.0, 1.0);
        EXPECT_NEAR(std::hypot(lowRight.x, lowRight.z), 300.0, 1.0);
    }
}

// ---- shelves ----

TEST(ShelvesGenerator, DefaultsBoardsAndCounts) {
    CShelvesDesc desc;
    desc.m_nBoards = 9;
    InitShelvesDesc(desc);
    EXPECT_EQ(desc.m_nFlags, 0u);
    EXPECT_EQ(desc.m_nCabinetMaterial, -1);
    EXPECT_EQ(desc.m_fWidth, 80.0f);
    EXPECT_EQ(desc.m_fHeight, 200.0f);
    EXPECT_EQ(desc.m_fDepth, 30.0f);
    EXPECT_EQ(desc.m_nBoards, 4);
    // The spacing is height / boards - board thickness, 200 / 4 - 4 = 46 here, and the unused
    // entries are 0.
    EXPECT_EQ(desc.m_afBoardDistance,
              (std::array<float, 10>{46, 46, 46, 46, 0, 0, 0, 0, 0, 0}));

    int32_t nVertices = 0;
    // One front and two polygons for each of four boards make 9. The five panel flags add one each
    // and FSF_CABTHICK adds four for the frame, giving 18. The vertices are 8 for the cabinet, 8
    // for each board and 8 for the frame, whatever the flags.
    EXPECT_EQ(CountShelvesPolys(desc, nVertices), 9);
    EXPECT_EQ(nVertices, 48);
    desc.m_nFlags = FSF_BACK | FSF_TOP | FSF_BOTTOM | FSF_RIGHT | FSF_LEFT | FSF_CABTHICK;
    EXPECT_EQ(CountShelvesPolys(desc, nVertices), 18);
    EXPECT_EQ(nVertices, 48);

    desc.m_nFlags = 0;
    ASSERT_TRUE(SetShelvesBoards(5, desc));
    EXPECT_EQ(desc.m_nBoards, 5);
    Built b = BuildUnit(desc);
    // Each board's top is the first of its eight vertices, after the cabinet's eight.
    for (auto [k, y] : std::initializer_list<std::pair<size_t, float>>{
             {0, 36}, {1, 72}, {2, 108}, {3, 144}, {4, 180}}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(desc.m_afBoardDistance[k], 36.0f);
        EXPECT_FLOAT_EQ(b.vertices[8 + 8 * k].y, y);
    }

    // The table holds ten distances, so 1 to 10 boards are allowed. A refused count must leave the
    // description as it was.
    for (int32_t nBad : {11, 0, -1}) {
        SCOPED_TRACE(nBad);
        CShelvesDesc before = desc;
        EXPECT_FALSE(SetShelvesBoards(nBad, desc));
        EXPECT_EQ(desc, before);
    }
    // A stored description with a board count the table cannot hold is refused.
    for (int32_t nBad : {0, 11, -3}) {
        desc.m_nBoards = nBad;
        EXPECT_EQ(CountShelvesPolys(desc, nVertices), kGeneratorRefused);
        EXPECT_EQ(nVertices, 0);
        // With no flags, zero boards would need 8 + 8 = 16 vertices and 1 polygon. These tables
        // therefore fit a count of 0, and only a check of the count itself can make the builder
        // refuse it.
        std::vector<CVector> vertices(16);
        std::vector<CPRPolygon> polygons(1);
        EXPECT_FALSE(BuildShelves(desc, vertices, polygons));
        EXPECT_EQ(ShelvesBoardAt(desc, 10), -1);
    }
}

TEST(ShelvesGenerator, StoredFormFieldOrder) {
    CShelvesDesc desc;
    InitShelvesDesc(desc);
    desc.m_nFlags = FSF_TOP;
    desc.m_nBackMaterial = 100003;
    // The thickness has to be set before SetShelvesBoards, which uses it for the spacing: 200 / 10
    // - 2.5 = 17.5.
    desc.m_fBoardThickness = 2.5f;
    ASSERT_TRUE(SetShelvesBoards(10, desc));
    auto bytes = ShelvesDescBytes(desc);
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
               uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(word(0), FSF_TOP);
    EXPECT_EQ(word(4), uint32_t(-1));
    EXPECT_EQ(word(12), 100003u);
    EXPECT_EQ(word(16), std::bit_cast<uint32_t>(80.0f));
    EXPECT_EQ(word(32), std::bit_cast<uint32_t>(2.5f));
    EXPECT_EQ(word(36), 10u);
    EXPECT_EQ(word(40), std::bit_cast<uint32_t>(17.5f));
    // The ten distances start at 40, so the last is at 40 + 9 * 4 = 76 and the record ends at 80
    // bytes.
    EXPECT_EQ(word(76), std::bit_cast<uint32_t>(17.5f));
    EXPECT_EQ(ShelvesDescFromBytes(bytes), desc);
    EXPECT_FALSE(ShelvesDescFromBytes(std::span(bytes).first(72)));
}

TEST(ShelvesGenerator, GoldenUnit) {
    CShelvesDesc desc;
    InitShelvesDesc(desc);
    desc.m_nFlags = FSF_LEFT | FSF_BACK | FSF_CABTHICK;
    desc.m_nCabinetMaterial = 5;
    desc.m_nBoardMaterial = 6;
    desc.m_nBackMaterial = 7;
    desc.m_fWidth = 20;
    desc.m_fHeight = 30;
    desc.m_fDepth = 10;
    desc.m_fCabinetThickness = 2;
    desc.m_fBoardThickness = 1;
    ASSERT_TRUE(SetShelvesBoards(2, desc));  // 30 / 2 - 1 = 14 apart
    Built b = BuildUnit(desc);
    // The cabinet is centred in x and z and stands on y 0, with its front at z 5. Each board's
    // front edge stops short of the outline by the cabinet thickness, 2, at both ends, and is 1
    // high. The frame's inner corners lie 2 inside the outline.
    ExpectVertices(b.vertices, {
                                   {-10, 30, 5}, {-10, 0, 5}, {10, 0, 5}, {10, 30, 5},
                                   {-10, 30, -5}, {10, 30, -5}, {10, 0, -5}, {-10, 0, -5},
                                   // board 0 at 14: top, then its front edge
                                   {-10, 14, -5}, {10, 14, -5}, {10, 14, 5}, {-10, 14, 5},
                                   {-8, 14, 5}, {8, 14, 5}, {8, 13, 5}, {-8, 13, 5},
                                   // board 1 at 28
                                   {-10, 28, -5}, {10, 28, -5}, {10, 28, 5}, {-10, 28, 5},
                                   {-8, 28, 5}, {8, 28, 5}, {8, 27, 5}, {-8, 27, 5},
                                   // the frame
                                   {-10, 28, 5}, {-8, 28, 5}, {-8, 2, 5}, {-10, 2, 5},
                                   {8, 28, 5}, {10, 28, 5}, {10, 2, 5}, {8, 2, 5},
                               });
    // The order is front, chosen panels, two polygons for each board, then the frame's four
    // strips. The top and bottom strips reuse the cabinet's own front corners, 0 to 3, as their
    // outer edge.
    ExpectPolygons(b.polygons, {
                                   {0, kShelvesFrontMaterial, {0, 1, 2, 3}},
                                   {0, 5, {3, 5, 6, 2}},  // FSF_LEFT, the side at +W
                                   {0, 7, {4, 5, 6, 7}},  // FSF_BACK
                                   {0, 6, {8, 9, 10, 11}},
                                   {1, 6, {12, 13, 14, 15}},
                                   {0, 6, {16, 17, 18, 19}},
                                   {1, 6, {20, 21, 22, 23}},
                                   {1, 5, {24, 25, 26, 27}},
                                   {1, 5, {0, 3, 29, 24}},
                                   {1, 5, {28, 29, 30, 31}},
                                   {1, 5, {27, 30, 2, 1}},
                               });
    EXPECT_LT(b.polygons[0].m_nMaterial, 0);
}

TEST(ShelvesGenerator, BoardUnderAHeightAndItsPolygon) {
    CShelvesDesc desc;
    InitShelvesDesc(desc);  // boards at 46, 92, 138, 184 of 200
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float fHeight;
        int32_t nBoard;
    };
    // The answer is the highest board whose top is at or below the height, so 92 gives board 1 and
    // 91.9 board 0. Heights below the first board, outside 0 to 200 or not a number give -1.
    for (auto [fHeight, nBoard] : std::initializer_list<Case>{
             {100, 1}, {92, 1}, {91.9f, 0}, {46, 0}, {45.9f, -1}, {0, -1}, {-0.1f, -1},
             {184, 3}, {199, 3}, {200, 3}, {200.1f, -1}, {nan, -1}}) {
        SCOPED_TRACE(fHeight);
        EXPECT_EQ(ShelvesBoardAt(desc, fHeight), nBoard);
    }
    struct PolyCase {
        uint32_t nFlags;
        int32_t nBoard, nPolygon;
    };
    // The index is 1 for the front, plus one for each panel flag, plus two for each lower board:
    // with five panels, board 1 is at 1 + 5 + 2 = 8. Board -1 is answered as board 0.
    for (auto [nFlags, nBoard, nPolygon] : std::initializer_list<PolyCase>{
             {0, 1, 3},
             {0, -1, 1},
             {FSF_CABTHICK, 0, 1},  // the frame's polygons come after the boards
             {FSF_RIGHT | FSF_TOP | FSF_LEFT | FSF_BOTTOM | FSF_BACK, 1, 8},
             {FSF_BACK | FSF_TOP, 3, 9},
         }) {
        desc.m_nFlags = nFlags;
        EXPECT_EQ(ShelvesBoardPolygon(desc, nBoard), nPolygon);
        // It is the board's top in the built unit: two-sided, in the board material.
        desc.m_nBoardMaterial = 42;
        Built b = BuildUnit(desc);
        const CPRPolygon& poly = b.polygons[size_t(nPolygon)];
        EXPECT_EQ(poly.m_nMaterial, 42);
        EXPECT_EQ(poly.m_nCull, 0);
        EXPECT_FLOAT_EQ(b.vertices[size_t(poly.m_nVertex[0])].y, 46.0f * float(std::max(nBoard, 0) + 1));
    }
}

}  // namespace
