/*
 * Converts the messages of a visit between records and frames: chat and other scrambled texts,
 * questions and answers, servants, file transfer and snapshots. A writer works out the full length
 * from kPayloadAt and the sizes of its fields, then appends them in wire order. Readers go through
 * ReadOf, which checks the frame and its kind, fills a local record by means of a lambda and hands
 * it over only on success. Plain texts are kept as views that own no characters, while scrambled
 * ones are decoded into strings of the record. Field order and length sums are kept by hand, so
 * writer and reader must change together.
 */
#include "net/wire/VisitPayloads.h"

#include <initializer_list>
#include <utility>

namespace wire {

namespace {

// Stands in the first word of a snapshot header, where a piece has its snapshot number; that word
// tells the two layouts apart.
constexpr int32_t kSnapshotHeaderMark = -1;

// Adds up the wire sizes of several texts, so a writer can list the same fields it is about to
// append.
size_t TextsSize(std::initializer_list<std::string_view> texts) {
    size_t n = 0;
    for (std::string_view text : texts) n += TextSize(text);
    return n;
}

// The count word and the texts.
size_t ChoicesSize(const std::vector<std::string_view>& choices) {
    // An empty list still takes these four bytes, since its count of 0 is sent.
    size_t n = 4;
    for (std::string_view text : choices) n += TextSize(text);
    return n;
}

void WriteChoices(CFrameOut& out, const std::vector<std::string_view>& choices) {
    // This must append just what ChoicesSize counted, because the frame's length was fixed from
    // that sum before the first field.
    out.U32(uint32_t(choices.size()));
    for (std::string_view text : choices) out.Text(text);
}

// Each text takes at least its NUL, so a count above the bytes left cannot be covered; it is
// refused before anything is kept.
bool ReadChoices(CFrameIn& in, std::vector<std::string_view>& choices) {
    uint32_t nCount = 0;
    // With 20 bytes left, a count of 5000 stops here, before resize would make room for 5000
    // views. A count of 0 passes and gives an empty list.
    if (!in.U32(nCount) || nCount > in.Left()) return false;
    choices.resize(nCount);
    // A text that fails midway leaves the list partly filled. That does no harm, because the list
    // belongs to the local record of ReadOf, which is then dropped.
    for (std::string_view& text : choices)
        if (!in.Text(text)) return false;
    return true;
}

// The record filled only from a frame of one of its kinds whose fields all read.
template <typename R, typename F>
bool ReadOf(std::span<const uint8_t> frame, std::initializer_list<uint16_t> kinds, R& r,
            F&& fields) {
    CFrameIn in(frame);
    if (!in.Ok()) return false;
    bool bKind = false;
    // One match is enough; most records come with a single kind, the file acknowledgement and the
    // start of a send with two.
    for (uint16_t nKind : kinds) bKind = bKind || in.Kind() == nKind;
    if (!bKind) return false;
    // Fields are read into this copy, so a frame that fails halfway leaves the caller's record as
    // it was.
    R local;
    // Compiled in only for records that have an nKind member to assign. It keeps which of the
    // accepted kinds arrived, which the fields alone would not tell.
    if constexpr (requires { local.nKind = in.Kind(); }) local.nKind = in.Kind();
    if (!fields(in, local)) return false;
    // Moving hands over the strings and the choices vector without copying their contents.
    r = std::move(local);
    return true;
}

// The short form for records with one fixed kind: it wraps R::kKind in a one-element list and
// leaves the work to the general form.
template <typename R, typename F>
bool ReadOf(std::span<const uint8_t> frame, R& r, F&& fields) {
    return ReadOf(frame, {R::kKind}, r, std::forward<F>(fields));
}

int WriteScrambled(std::span<uint8_t> out, uint16_t nKind, uint32_t dwSender,
                   std::string_view text) {
    // The length is taken from the clear text, so this relies on the scrambled form filling the
    // same number of bytes.
    CFrameOut frame(out, nKind, dwSender, kPayloadAt + TextSize(text));
    return frame.ScrambledText(text).Finish();
}

// The member pointer names the string to fill, so one reader serves the four records whose payload
// is a single scrambled text. The target is an owning std::string, because the decoded characters
// are not in the frame and a view would have nothing to point at.
template <typename R>
bool ReadScrambled(std::span<const uint8_t> frame, R& r, std::string R::*pText) {
    return ReadOf(frame, r, [&](CFrameIn& in, R& local) { return in.ScrambledText(local.*pText); });
}

}  // namespace

// ---- scrambled texts ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CFileReady& r) {
    return WriteScrambled(out, r.kKind, dwSender, r.strName);
}
int Write(std::span<uint8_t> out, uint32_t dwSender, const CChat& r) {
    return WriteScrambled(out, r.kKind, dwSender, r.strText);
}
int Write(std::span<uint8_t> out, uint32_t dwSender, const CRoomSig& r) {
    return WriteScrambled(out, r.kKind, dwSender, r.strSignal);
}
int Write(std::span<uint8_t> out, uint32_t dwSender, const CUrlOpen& r) {
    return WriteScrambled(out, r.kKind, dwSender, r.strUrl);
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CWhisper& r) {
    // Only the text is scrambled; the addressee before it goes through Address, and the 4 is its
    // size.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 4 + TextSize(r.strText));
    return frame.Address(r.dwTo).ScrambledText(r.strText).Finish();
}

bool Read(std::span<const uint8_t> frame, CFileReady& r) {
    return ReadScrambled(frame, r, &CFileReady::strName);
}
bool Read(std::span<const uint8_t> frame, CChat& r) {
    return ReadScrambled(frame, r, &CChat::strText);
}
bool Read(std::span<const uint8_t> frame, CRoomSig& r) {
    return ReadScrambled(frame, r, &CRoomSig::strSignal);
}
bool Read(std::span<const uint8_t> frame, CUrlOpen& r) {
    return ReadScrambled(frame, r, &CUrlOpen::strUrl);
}

bool Read(std::span<const uint8_t> frame, CWhisper& r) {
    // ReadScrambled does not fit here, as the address has to be taken before the text.
    return ReadOf(frame, r, [](CFrameIn& in, CWhisper& w) {
        return in.Address(w.dwTo) && in.ScrambledText(w.strText);
    });
}

// ---- plain texts ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CCallFunc& r) {
    // Same shape as a whisper, an address and one text, but the text is sent plain.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 4 + TextSize(r.strCall));
    return frame.Address(r.dwTo).Text(r.strCall).Finish();
}

bool Read(std::span<const uint8_t> frame, CCallFunc& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CCallFunc& c) {
        return in.Address(c.dwTo) && in.Text(c.strCall);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSSay& r) {
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + TextsSize({r.strSaid, r.strServant}));
    return frame.Text(r.strSaid).Text(r.strServant).Finish();
}

bool Read(std::span<const uint8_t> frame, CSSay& r) {
    // Both texts are required: a frame that ends after the first is refused.
    return ReadOf(frame, r, [](CFrameIn& in, CSSay& s) {
        return in.Text(s.strSaid) && in.Text(s.strServant);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CGroupSay& r) {
    // The log name is optional. When absent it adds no bytes at all, not even a NUL, which is how
    // the reader notices.
    const size_t nLog = r.logName ? TextSize(*r.logName) : 0;
    // The sum and the conditional append below test the same optional; if they disagreed, the
    // declared length would not match the fields.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + TextsSize({r.strGroup, r.strText}) + nLog);
    frame.Text(r.strGroup).Text(r.strText);
    if (r.logName) frame.Text(*r.logName);
    return frame.Finish();
}

// A frame that ends after the balloon text has no log name.
bool Read(std::span<const uint8_t> frame, CGroupSay& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CGroupSay& g) {
        if (!in.Text(g.strGroup) || !in.Text(g.strText)) return false;
        // Reaching the end here is a valid short form, and logName stays unset in the fresh local
        // record. Any bytes that remain must read as a text, or the whole frame is refused.
        if (in.AtEnd()) return true;
        std::string_view log;
        if (!in.Text(log)) return false;
        // Read into a plain view first, so the optional is set only after the text has proved
        // readable.
        g.logName = log;
        return true;
    });
}

// ---- questions, answers, boxes ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CQuest& r) {
    // The prompt comes first and the routine second. CAns puts its answer where the prompt stands,
    // so the two payloads have the same shape and only the kind separates them.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + TextsSize({r.strPrompt, r.strRoutine}));
    return frame.Text(r.strPrompt).Text(r.strRoutine).Finish();
}

bool Read(std::span<const uint8_t> frame, CQuest& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CQuest& q) {
        return in.Text(q.strPrompt) && in.Text(q.strRoutine);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CAns& r) {
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + TextsSize({r.strAnswer, r.strRoutine}));
    return frame.Text(r.strAnswer).Text(r.strRoutine).Finish();
}

bool Read(std::span<const uint8_t> frame, CAns& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CAns& a) {
        return in.Text(a.strAnswer) && in.Text(a.strRoutine);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CLQuest& r) {
    // The length is the two texts plus the list with its count word; the choices come last because
    // their number varies.
    CFrameOut frame(out, r.kKind, dwSender,
                    kPayloadAt + TextsSize({r.strPrompt, r.strRoutine}) + ChoicesSize(r.choices));
    frame.Text(r.strPrompt).Text(r.strRoutine);
    WriteChoices(frame, r.choices);
    return frame.Finish();
}

bool Read(std::span<const uint8_t> frame, CLQuest& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CLQuest& q) {
        // The list is read after both texts, so the bytes left that limit its count no longer
        // include them.
        return in.Text(q.strPrompt) && in.Text(q.strRoutine) && ReadChoices(in, q.choices);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CLAns& r) {
    // The answer is the signed number nIndex, not the text of the choice. It is not checked
    // against any list here, so whoever uses it has to do that.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 4 + TextSize(r.strRoutine));
    return frame.I32(r.nIndex).Text(r.strRoutine).Finish();
}

bool Read(std::span<const uint8_t> frame, CLAns& r) {
    return ReadOf(frame, r,
                  [](CFrameIn& in, CLAns& a) { return in.I32(a.nIndex) && in.Text(a.strRoutine); });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSQuest& r) {
    CFrameOut frame(out, r.kKind, dwSender,
                    kPayloadAt + TextsSize({r.strPrompt, r.strRoutine, r.strServant}));
    return frame.Text(r.strPrompt).Text(r.strRoutine).Text(r.strServant).Finish();
}

bool Read(std::span<const uint8_t> frame, CSQuest& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CSQuest& q) {
        return in.Text(q.strPrompt) && in.Text(q.strRoutine) && in.Text(q.strServant);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSLQuest& r) {
    CFrameOut frame(
        out, r.kKind, dwSender,
        kPayloadAt + TextsSize({r.strPrompt, r.strRoutine, r.strServant}) + ChoicesSize(r.choices));
    // The servant stands between the routine and the choices; CLQuest goes straight from the
    // routine to the count, so the two layouts cannot be exchanged.
    frame.Text(r.strPrompt).Text(r.strRoutine).Text(r.strServant);
    WriteChoices(frame, r.choices);
    return frame.Finish();
}

bool Read(std::span<const uint8_t> frame, CSLQuest& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CSLQuest& q) {
        return in.Text(q.strPrompt) && in.Text(q.strRoutine) && in.Text(q.strServant) &&
               ReadChoices(in, q.choices);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CPackCheck& r) {
    // Here the routine leads, unlike in the question records, where it follows the prompt.
    CFrameOut frame(out, r.kKind, dwSender,
                    kPayloadAt + TextsSize({r.strRoutine, r.strPackage, r.strUrl}));
    return frame.Text(r.strRoutine).Text(r.strPackage).Text(r.strUrl).Finish();
}

bool Read(std::span<const uint8_t> frame, CPackCheck& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CPackCheck& p) {
        return in.Text(p.strRoutine) && in.Text(p.strPackage) && in.Text(p.strUrl);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CMsgBox& r) {
    // The type follows two texts of varying length, so it has no fixed offset and can only be
    // reached by reading both texts first.
    CFrameOut frame(out, r.kKind, dwSender,
                    kPayloadAt + TextsSize({r.strMessage, r.strCaption}) + 4);
    return frame.Text(r.strMessage).Text(r.strCaption).I32(r.nType).Finish();
}

bool Read(std::span<const uint8_t> frame, CMsgBox& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CMsgBox& m) {
        return in.Text(m.strMessage) && in.Text(m.strCaption) && in.I32(m.nType);
    });
}

// ---- servants ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CServantAdd& r) {
    CFrameOut frame(out, r.kKind, dwSender,
                    kPayloadAt + TextsSize({r.strName, r.strTemplate, r.strOutfit, r.strSoul}));
    return frame.Text(r.strName).Text(r.strTemplate).Text(r.strOutfit).Text(r.strSoul).Finish();
}

bool Read(std::span<const uint8_t> frame, CServantAdd& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CServantAdd& s) {
        return in.Text(s.strName) && in.Text(s.strTemplate) && in.Text(s.strOutfit) &&
               in.Text(s.strSoul);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CServantDel& r) {
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + TextSize(r.strName));
    return frame.Text(r.strName).Finish();
}

bool Read(std::span<const uint8_t> frame, CServantDel& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CServantDel& s) { return in.Text(s.strName); });
}

// ---- files offered between users ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSendFile& r) {
    // The 4 is the handle, which the two related messages below carry as their first field too.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 4 + TextSize(r.strName));
    return frame.U32(r.nHandle).Text(r.strName).Finish();
}

bool Read(std::span<const uint8_t> frame, CSendFile& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CSendFile& s) {
        return in.U32(s.nHandle) && in.Text(s.strName);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSendFileVis& r) {
    // The 8 is the handle and the address. This is the layout of CSendFile with the addressee put
    // in before the name.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 8 + TextSize(r.strName));
    return frame.U32(r.nHandle).Address(r.dwTo).Text(r.strName).Finish();
}

bool Read(std::span<const uint8_t> frame, CSendFileVis& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CSendFileVis& s) {
        return in.U32(s.nHandle) && in.Address(s.dwTo) && in.Text(s.strName);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSendFileRsp& r) {
    // Three words and no text: handle, answer and address, 3 * 4 = 12.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 12);
    return frame.U32(r.nHandle).I32(r.nAnswer).Address(r.dwTo).Finish();
}

bool Read(std::span<const uint8_t> frame, CSendFileRsp& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CSendFileRsp& s) {
        return in.U32(s.nHandle) && in.I32(s.nAnswer) && in.Address(s.dwTo);
    });
}

// ---- rights, dismissal, owner settings ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSetRights& r) {
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 4);
    return frame.U32(r.nRights).Finish();
}

bool Read(std::span<const uint8_t> frame, CSetRights& r) {
    // The rights are passed on as one unsigned word; no bit of it is checked here.
    return ReadOf(frame, r, [](CFrameIn& in, CSetRights& s) { return in.U32(s.nRights); });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CDismiss& r) {
    // The 8 covers the visitor's address and the code.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 8 + TextSize(r.strText));
    return frame.Address(r.dwVisitor).I32(r.nCode).Text(r.strText).Finish();
}

bool Read(std::span<const uint8_t> frame, CDismiss& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CDismiss& d) {
        return in.Address(d.dwVisitor) && in.I32(d.nCode) && in.Text(d.strText);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const COwnerSet& r) {
    // The same order of template, outfit and soul as in CServantAdd, but without a name in front.
    CFrameOut frame(out, r.kKind, dwSender,
                    kPayloadAt + TextsSize({r.strTemplate, r.strOutfit, r.strSoul}));
    return frame.Text(r.strTemplate).Text(r.strOutfit).Text(r.strSoul).Finish();
}

bool Read(std::span<const uint8_t> frame, COwnerSet& r) {
    return ReadOf(frame, r, [](CFrameIn& in, COwnerSet& o) {
        return in.Text(o.strTemplate) && in.Text(o.strOutfit) && in.Text(o.strSoul);
    });
}

// ---- the in-visit transfer ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CReqVisuals& r) {
    // The 9 is two words and one byte for the NUL of the text that closes the frame.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 9);
    return frame.I32(r.nThingId).U32(r.nKey).Text("").Finish();
}

bool Read(std::span<const uint8_t> frame, CReqVisuals& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CReqVisuals& q) {
        // The text is read and dropped, but it must be there: a frame that ends after the key is
        // refused.
        std::string_view unused;
        return in.I32(q.nThingId) && in.U32(q.nKey) && in.Text(unused);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CReqFile& r) {
    // The item type and the key make the 8 bytes before the name.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 8 + TextSize(r.strName));
    return frame.I32(r.nItemType).U32(r.nKey).Text(r.strName).Finish();
}

bool Read(std::span<const uint8_t> frame, CReqFile& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CReqFile& q) {
        return in.I32(q.nItemType) && in.U32(q.nKey) && in.Text(q.strName);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CReqFileAck& r) {
    // The record serves two kinds, and its nKind can hold any number, so others are turned away
    // before a frame is built.
    if (r.nKind != MG_REQFILEACK && r.nKind != MG_REQVISUALSACK) return -1;
    // Six words make the 24: key, source, size, a zero, then the low and the high half of the
    // write time.
    CFrameOut frame(out, r.nKind, dwSender, kPayloadAt + 24);
    return frame.U32(r.nKey)
        .I32(r.nSource)
        .U32(r.nSize)
        .U32(0)
        .U32(uint32_t(r.nWriteTime))
        .U32(uint32_t(r.nWriteTime >> 32))
        .Finish();
}

bool Read(std::span<const uint8_t> frame, CReqFileAck& r) {
    return ReadOf(frame, {MG_REQFILEACK, MG_REQVISUALSACK}, r, [](CFrameIn& in, CReqFileAck& a) {
        uint32_t nLow = 0, nHigh = 0;
        // Skip steps over the word the writer sets to zero. Its value is not compared, but its
        // four bytes must be present for the time to be read from the right place.
        if (!in.U32(a.nKey) || !in.I32(a.nSource) || !in.U32(a.nSize) || !in.Skip(4) ||
            !in.U32(nLow) || !in.U32(nHigh))
            return false;
        // The high half is widened to 64 bits before the shift, as shifting a 32-bit value by 32
        // is undefined. A low word of 5 and a high word of 1 give 0x0000000100000005.
        a.nWriteTime = uint64_t(nHigh) << 32 | nLow;
        return true;
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CStartFileSend& r) {
    if (r.nKind != MG_STARTFILESEND && r.nKind != MG_STARTVISUALS) return -1;
    // Two words and 40 filler bytes, 4 + 4 + 40 = 48.
    CFrameOut frame(out, r.nKind, dwSender, kPayloadAt + 48);
    return frame.U32(r.nKey).U32(r.nOffset).Zeros(40).Finish();
}

bool Read(std::span<const uint8_t> frame, CStartFileSend& r) {
    return ReadOf(frame, {MG_STARTFILESEND, MG_STARTVISUALS}, r,
                  [](CFrameIn& in, CStartFileSend& s) {
                      // The 40 bytes are required although their content is ignored; a frame cut
                      // off after the offset is refused.
                      return in.U32(s.nKey) && in.U32(s.nOffset) && in.Skip(40);
                  });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CFileSeg& r) {
    // Checked on the full size_t before the size is narrowed to the 32-bit count below. The reader
    // applies the same limit, so a larger segment would be refused on arrival anyway.
    if (r.bytes.size() > kFileSegMax) return -1;
    // The 12 is the key, the offset and the byte count, followed by the data itself.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 12 + r.bytes.size());
    return frame.U32(r.nKey).U32(r.nOffset).U32(uint32_t(r.bytes.size())).Bytes(r.bytes).Finish();
}

bool Read(std::span<const uint8_t> frame, CFileSeg& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CFileSeg& s) {
        // CountedBytes takes both the count word and the data, matching the separate U32 and Bytes
        // calls of the writer.
        return in.U32(s.nKey) && in.U32(s.nOffset) && in.CountedBytes(kFileSegMax, s.bytes);
    });
}

// ---- snapshots ----

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSnapshotHeader& r) {
    // Only the upper limit is tested, so a width or height of 0 passes here and in the reader.
    if (r.nWidth > kSnapshotSideMax || r.nHeight > kSnapshotSideMax) return -1;
    // Mark, number, width and height take 16 bytes, the filler 8, the JPEG size and the piece
    // count another 8, which makes 32.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 32);
    return frame.I32(kSnapshotHeaderMark)
        .U32(r.nNumber)
        .U32(r.nWidth)
        .U32(r.nHeight)
        .Zeros(8)
        .U32(r.nJpegSize)
        .U32(r.nPieces)
        .Finish();
}

bool Read(std::span<const uint8_t> frame, CSnapshotHeader& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CSnapshotHeader& h) {
        int32_t nMark = 0;
        // The mark is tested before anything else, so a piece is refused at its first word. Each
        // side is compared with the limit as soon as it is read, and an oversized one stops the
        // rest.
        return in.I32(nMark) && nMark == kSnapshotHeaderMark && in.U32(h.nNumber) &&
               in.U32(h.nWidth) && h.nWidth <= kSnapshotSideMax && in.U32(h.nHeight) &&
               h.nHeight <= kSnapshotSideMax && in.Skip(8) && in.U32(h.nJpegSize) &&
               in.U32(h.nPieces);
    });
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CSnapshotPiece& r) {
    // A number of -1 would read as a header piece.
    if (r.bytes.size() > kSnapshotPieceMax || int32_t(r.nNumber) == kSnapshotHeaderMark) return -1;
    // The 12 is the snapshot number, the piece number and the byte count.
    CFrameOut frame(out, r.kKind, dwSender, kPayloadAt + 12 + r.bytes.size());
    return frame.U32(r.nNumber).U32(r.nPiece).U32(uint32_t(r.bytes.size())).Bytes(r.bytes).Finish();
}

bool Read(std::span<const uint8_t> frame, CSnapshotPiece& r) {
    return ReadOf(frame, r, [](CFrameIn& in, CSnapshotPiece& p) {
        // The number is unsigned in the record, so 0xFFFFFFFF is the value that becomes -1 in the
        // cast; it marks a header and is refused. The piece number is not compared with the
        // header's count, as this reader sees one frame at a time.
        return in.U32(p.nNumber) && int32_t(p.nNumber) != kSnapshotHeaderMark && in.U32(p.nPiece) &&
               in.CountedBytes(kSnapshotPieceMax, p.bytes);
    });
}

}  // namespace wire
