// The drag's data object, format enumerator and drop source: the formats they keep and the
// bytes each format hands out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/drag/DataObject.h"
#include "rooms/testing/RoomFakes.h"

using namespace dragole;

namespace {

// Builds a format description whose defaults are memory-handle medium and content aspect, with -1
// for the whole content. A test then names just the field whose mismatch it wants to provoke.
FORMATETC Fmt(uint16_t cf, uint32_t tymed = TYMED_HGLOBAL, uint32_t aspect = DVASPECT_CONTENT) {
    return FORMATETC{cf, false, aspect, -1, tymed};
}

// The handle is null on purpose: the bytes GetData later hands out cannot come from this medium,
// so they have to be built from the current drag file.
STGMEDIUM Medium() { return STGMEDIUM{TYMED_HGLOBAL, nullptr, false}; }

// Puts the little-endian number together byte by byte, so the result does not depend on the host.
// The index is unchecked: at + 3 must lie inside the list.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The items of one list from the offset: their texts, up to the 0 size.
std::vector<std::string> Items(const std::vector<uint8_t>& b, size_t at) {
    std::vector<std::string> items;
    for (;;) {
        // The two size bytes count themselves, so "home" is stored with size 6 and has 6 - 2 = 4
        // text bytes. The at() calls throw when the end mark is missing, which fails the test
        // instead of reading past the list.
        const size_t n = size_t(b.at(at)) | size_t(b.at(at + 1)) << 8;
        if (n == 0) return items;
        items.emplace_back(reinterpret_cast<const char*>(&b.at(at + 2)), n - 2);
        at += n;
    }
}

// The object with its one reference, released at the end of the test.
struct CDataObjectRef {
    // Released in the destructor because a failed ASSERT leaves the test early and would skip a
    // release written at its end.
    CImpIDataObject* p = new CImpIDataObject;
    ~CDataObjectRef() { p->Release(); }
};

}  // namespace

TEST(DragDataObject, SetDataKeepsAtMostFiveFormatsAndOverwritesTheSameFormat) {
    CDataObjectRef data;
    FORMATETC fmt = Fmt(CF_HDROP);
    STGMEDIUM medium = Medium();
    // Three refusals in a row, each of which must leave the list empty; the count of 0 below
    // covers them together.
    EXPECT_EQ(data.p->SetData(&fmt, &medium, false), E_FAIL) << "without release";
    EXPECT_EQ(data.p->SetData(nullptr, &medium, true), E_INVALIDARG);
    EXPECT_EQ(data.p->SetData(&fmt, nullptr, true), E_INVALIDARG);
    EXPECT_EQ(data.p->FormatCount(), 0u);

    EXPECT_EQ(data.p->SetData(&fmt, &medium, true), S_OK);
    // Same format number, other medium type: the entry is replaced, not joined by a second one.
    FORMATETC again = Fmt(CF_HDROP, 4);
    EXPECT_EQ(data.p->SetData(&again, &medium, true), S_OK);
    ASSERT_EQ(data.p->FormatCount(), 1u) << "the same format is one entry";
    EXPECT_EQ(data.p->Format(0).tymed, 4u) << "overwritten with the new description";
    // Formats 1 to 4 join the file list format and fill the five places. The sixth format is then
    // refused, and none of the stored ones makes way for it.
    for (uint16_t cf = 1; cf <= 4; ++cf) {
        FORMATETC other = Fmt(cf);
        EXPECT_EQ(data.p->SetData(&other, &medium, true), S_OK);
    }
    FORMATETC sixth = Fmt(99);
    EXPECT_EQ(data.p->SetData(&sixth, &medium, true), E_OUTOFMEMORY);
    EXPECT_EQ(data.p->FormatCount(), 5u);
}

TEST(DragDataObject, GetDataBuildsTheFileListAndTheItemListOfTheCurrentFile) {
    CDataObjectRef data;
    // Registered format numbers begin at 0xC000, above the predefined ones. The same name has to
    // give the same number again, or a stored format could not be found by a later request.
    const uint16_t cfIdList = RegisterClipboardFormat(kShellIdListFormat);
    EXPECT_EQ(RegisterClipboardFormat(kShellIdListFormat), cfIdList) << "registered once";
    EXPECT_GE(cfIdList, 0xC000);
    FORMATETC ids = Fmt(cfIdList), files = Fmt(CF_HDROP);
    STGMEDIUM medium = Medium();
    ASSERT_EQ(data.p->SetData(&ids, &medium, true), S_OK);
    ASSERT_EQ(data.p->SetData(&files, &medium, true), S_OK);
    // Set after both SetData calls: the lists are made when GetData asks for them, from the file
    // that is current then.
    SetCurrentDragFile("/home/ann/things/cup.jpg");

    STGMEDIUM out;
    ASSERT_EQ(data.p->GetData(&files, &out), S_OK);
    ASSERT_TRUE(out.hGlobal);
    const std::vector<uint8_t>& list = *out.hGlobal;
    // The size is fixed whatever the path's length: 20 bytes of header and 261 for the path with
    // its end marks.
    ASSERT_EQ(list.size(), 281u);
    // The header's first number is the offset of the path, right behind the 20 bytes. The zeros
    // after it include the wide-text flag, so the path is read as single bytes.
    EXPECT_EQ(U32(list, 0), 20u);
    for (size_t i = 4; i < 20; ++i) EXPECT_EQ(list[i], 0) << i;
    const std::string strPath = "/home/ann/things/cup.jpg";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[20])), strPath);
    // The first zero ends the path, the second ends the list of paths; a reader that expects
    // several files stops there.
    EXPECT_EQ(list[20 + strPath.size()], 0);
    EXPECT_EQ(list[21 + strPath.size()], 0);
    EXPECT_EQ(FileListPath(list), strPath) << "what the desktop's drag hands out";

    ASSERT_EQ(data.p->GetData(&ids, &out), S_OK);
    ASSERT_TRUE(out.hGlobal);
    const std::vector<uint8_t>& items = *out.hGlobal;
    // One item, then two offsets: the folder's list and the file's. Count and offsets take 3 * 4 =
    // 12 bytes, so the folder's list starts at 12 and the file's at 12 + 6 + 5 + 8 + 2 = 33.
    EXPECT_EQ(U32(items, 0), 1u);
    EXPECT_EQ(U32(items, 4), 12u);
    EXPECT_EQ(Items(items, 12), (std::vector<std::string>{"home", "ann", "things"}));
    // The folder's list: three items of 6, 5 and 8 bytes and the end mark.
    EXPECT_EQ(U32(items, 8), 12u + 6 + 5 + 8 + 2);
    EXPECT_EQ(Items(items, U32(items, 8)), std::vector<std::string>{"cup.jpg"});

    // A request must match a stored entry in format and in aspect; either mismatch gives the same
    // error.
    FORMATETC unstored = Fmt(7);
    EXPECT_EQ(data.p->GetData(&unstored, &out), DV_E_FORMATETC);
    FORMATETC otherAspect = Fmt(CF_HDROP, TYMED_HGLOBAL, 4);
    EXPECT_EQ(data.p->GetData(&otherAspect, &out), DV_E_FORMATETC);
    EXPECT_EQ(data.p->GetData(nullptr, &out), E_INVALIDARG);

    // A path longer than the list can carry is not cut into another file's name.
    SetCurrentDragFile("/" + std::string(300, 'a'));
    // The call still succeeds, so a caller has to look at the handle as well as the result.
    ASSERT_EQ(data.p->GetData(&files, &out), S_OK);
    EXPECT_FALSE(out.hGlobal);
}

TEST(DragDataObject, TheOtherRequestsAnswerAsTheyMust) {
    CDataObjectRef data;
    FORMATETC fmt = Fmt(CF_HDROP);
    STGMEDIUM medium = Medium();
    ASSERT_EQ(data.p->SetData(&fmt, &medium, true), S_OK);
    EXPECT_EQ(data.p->QueryGetData(nullptr), S_FALSE);
    // Format 42 is not stored, yet the answer concerns the aspect. With the right aspect and
    // medium the same format passes below, so S_OK here does not promise that GetData will
    // deliver.
    FORMATETC noContent = Fmt(42, TYMED_HGLOBAL, 4);
    EXPECT_EQ(data.p->QueryGetData(&noContent), DV_E_DVASPECT);
    FORMATETC anyFormat = Fmt(42);
    EXPECT_EQ(data.p->QueryGetData(&anyFormat), S_OK) << "the format is not compared";
    FORMATETC otherMedium = Fmt(CF_HDROP, 4);
    EXPECT_EQ(data.p->QueryGetData(&otherMedium), DV_E_TYMED);
    FORMATETC canonical;
    EXPECT_EQ(data.p->GetCanonicalFormatEtc(&fmt, &canonical), DATA_S_SAMEFORMATETC);
    STGMEDIUM out;
    EXPECT_EQ(data.p->GetDataHere(&fmt, &out), E_NOTIMPL);
    EXPECT_EQ(data.p->GetDataHere(nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(data.p->DAdvise(), E_NOTIMPL);
    EXPECT_EQ(data.p->EnumDAdvise(), OLE_E_ADVISENOTSUPPORTED);
    CEnumFormatEtc* pEnum = nullptr;
    // For the set direction no enumerator is made, and the caller's pointer stays null.
    EXPECT_EQ(data.p->EnumFormatEtc(DATADIR_SET, &pEnum), OLE_S_USEREG);
    EXPECT_EQ(pEnum, nullptr);

    void* pv = nullptr;
    // A refused interface must take no reference. The count of 2 further down is the first
    // reference plus the one from the successful query, which the test gives back itself.
    EXPECT_EQ(data.p->QueryInterface(EDragInterface::DropSource, &pv), E_NOINTERFACE);
    EXPECT_EQ(data.p->QueryInterface(EDragInterface::DataObject, &pv), S_OK);
    EXPECT_EQ(pv, data.p);
    EXPECT_EQ(data.p->RefCount(), 2u);
    data.p->Release();
}

TEST(DragDataObject, TheEnumeratorStepsCopiesAndClonesItsPosition) {
    CDataObjectRef data;
    STGMEDIUM medium = Medium();
    // The enumerator is expected to hand the formats out in the order they were set.
    for (uint16_t cf : {uint16_t(15), uint16_t(0xC000)}) {
        FORMATETC fmt = Fmt(cf);
        ASSERT_EQ(data.p->SetData(&fmt, &medium, true), S_OK);
    }
    CEnumFormatEtc* pEnum = nullptr;
    ASSERT_EQ(data.p->EnumFormatEtc(DATADIR_GET, &pEnum), S_OK);
    ASSERT_NE(pEnum, nullptr);
    EXPECT_EQ(pEnum->RefCount(), 1u);

    FORMATETC got[3];
    int32_t nFetched = 99;
    EXPECT_EQ(pEnum->Next(3, got, &nFetched), S_OK);
    EXPECT_EQ(got[0].cfFormat, 15);
    EXPECT_EQ(got[1].cfFormat, 0xC000);
    EXPECT_EQ(nFetched, 1) << "two copied less the one still asked for";
    EXPECT_EQ(pEnum->Next(1, got, nullptr), S_FALSE) << "at the end";
    pEnum->Reset();
    // The refused calls from here on must not move the position. It is still 0 when Skip(1)
    // succeeds, which is why the clone below delivers the second format, 0xC000.
    EXPECT_EQ(pEnum->Next(2, got, nullptr), S_FALSE) << "no fetched pointer for a count of 2";
    EXPECT_EQ(pEnum->Next(0, got, &nFetched), S_FALSE);
    EXPECT_EQ(pEnum->Skip(2), S_FALSE) << "past the end";
    EXPECT_EQ(pEnum->Skip(1), S_OK);

    CEnumFormatEtc* pClone = nullptr;
    EXPECT_EQ(pEnum->Clone(nullptr), S_FALSE);
    // The clone has its own reference count and position, so it is released separately from the
    // original.
    ASSERT_EQ(pEnum->Clone(&pClone), S_OK);
    EXPECT_EQ(pClone->RefCount(), 1u);
    EXPECT_EQ(pClone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, 0xC000) << "the clone starts where the original stood";
    pClone->Release();
    pEnum->Release();
}

TEST(DragDataObject, TheDropSourceFollowsTheKeysAndObjectsDeletedTooEarlyAreTraced) {
    // Declared before the objects so that it is still capturing when their destructors write.
    roomstest::CTraceLogCapture trace;
    {
        CImpIDropSource source;
        // Escape wins even with the button held; without it, the button going up drops and the
        // button still down goes on dragging.
        EXPECT_EQ(source.QueryContinueDrag(true, MK_LBUTTON), DRAGDROP_S_CANCEL);
        EXPECT_EQ(source.QueryContinueDrag(false, 0), DRAGDROP_S_DROP);
        EXPECT_EQ(source.QueryContinueDrag(false, MK_LBUTTON), S_OK);
        EXPECT_EQ(source.GiveFeedback(1), DRAGDROP_S_USEDEFAULTCURSORS);
        void* pv = nullptr;
        EXPECT_EQ(source.QueryInterface(EDragInterface::DropSource, &pv), S_OK);
        EXPECT_EQ(source.RefCount(), 1u);
    }
    { CImpIDataObject data; }
    EXPECT_EQ(trace.Text().find("CEnumFormatEtc"), std::string::npos);
    { CEnumFormatEtc formats({}); }  // no reference taken: no line
    EXPECT_EQ(trace.Text().find("CEnumFormatEtc"), std::string::npos);
    {
        // Unlike the data object, an enumerator starts without a reference, so it takes an AddRef
        // to make its destruction early.
        CEnumFormatEtc formats({});
        formats.AddRef();
    }
    // Read after the blocks have closed, since the lines are written by the destructors.
    const std::string strText = trace.Text();
    EXPECT_NE(strText.find("Deleting CImpIDropSource too early\n"), std::string::npos);
    EXPECT_NE(strText.find("Deleting CImpIDataObject too early\n"), std::string::npos);
    EXPECT_NE(strText.find("Deleting CEnumFormatEtc too early\n"), std::string::npos);
}
