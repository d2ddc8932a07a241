/*
 * Pins the stored polygon record byte by byte, through the archive writer and reader. One polygon
 * is written to a test file, compared with a hand-built byte string and read back; the other tests
 * cover a new polygon's values and a record that ends early.
 */
#include "geometry/FurnitureRecords.h"

#include <gtest/gtest.h>

#include <bit>

#include "geometry/ArchiveIO.h"
#include "geometry/testing/ArchiveFile.h"

namespace {

using geometrytest::LE;

// Goes through the bit pattern, so a float's bytes are checked exactly.
std::string F(float f) { return LE(std::bit_cast<uint32_t>(f)); }

TEST(FurniturePolygonRecord, SixtyFourBytesInFieldOrderAndBack) {
    CPRPolygon poly;
    poly.m_nCull = 0;
    poly.m_nMaterial = kPRRoomMaterialBase + 2;
    // The values differ from field to field, so two swapped fields would show in the bytes.
    poly.m_nVertex = {3, kPRRoomVertexBase + 1, 7, -1};
    poly.m_uv = {CPRTexCoord{0.5f, 0.25f}, {1.0f, 2.0f}, {-3.0f, 4.5f}, {6.0f, 7.0f}};
    poly.m_bTransparent = 1;
    poly.m_crColor = 0x123456;

    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) {
        CArchiveWriter ar(f);
        WritePRPolygon(ar, poly);
        // Flushed so that the bytes are in the file before they are collected.
        ar.Flush();
    });
    std::string expect = LE(int32_t(0)) + LE(int32_t(100002)) + LE(int32_t(3)) +
                         LE(int32_t(500001)) + LE(int32_t(7)) + LE(int32_t(-1)) + F(0.5f) +
                         F(0.25f) + F(1.0f) + F(2.0f) + F(-3.0f) + F(4.5f) + F(6.0f) + F(7.0f) +
                         LE(int32_t(1)) + LE(uint32_t(0x123456));
    ASSERT_EQ(bytes.size(), size_t(kPRPolygonBytes));
    EXPECT_EQ(bytes, expect);

    CPRPolygon back = file.Read(bytes, [](platform::File& f) {
        CArchiveReader ar(f);
        return ReadPRPolygon(ar);
    });
    EXPECT_EQ(back, poly);
}

TEST(FurniturePolygonRecord, DefaultsHaveNoTextureAndTheDefaultColour) {
    CPRPolygon poly;
    EXPECT_FALSE(poly.HasUV());
    EXPECT_EQ(poly.m_crColor, 0xFFFF00u);
    EXPECT_EQ(poly.m_nMaterial, -1);
    EXPECT_EQ(poly.m_nVertex[0], -1);
}

TEST(FurniturePolygonRecord, ShortRecordThrowsTheFilesEndOfFile) {
    geometrytest::CArchiveFile file;
    // The missing byte belongs to the colour, the last field, so the fields before it still read
    // normally.
    std::string bytes(kPRPolygonBytes - 1, '\0');
    bool bThrown = file.Read(bytes, [](platform::File& f) {
        CArchiveReader ar(f);
        try {
            ReadPRPolygon(ar);
        } catch (const platform::FileException& e) {
            return e.Cause() == platform::EFileCause::EndOfFile;
        }
        return false;
    });
    EXPECT_TRUE(bThrown);
}

}  // namespace
