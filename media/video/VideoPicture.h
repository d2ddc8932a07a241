#pragma once

// The webcam pictures of the space: one record per sender address (the user's own under the own
// address), reassembled from the MG_SNAPSHOT parts of the visit connection, decoded into a
// 16-bit picture for the video view and saved into the snapshot folder. Main thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/image/Dib.h"

class CVisSock;

struct CVideoRect {
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;
};

struct VideoPicture {
    std::string m_strName;
    uint32_t m_dwIPAddr = 0xFFFFFFFFu;  // network order
    bool m_bLarge = false;
    bool m_bPlaced = false;
    CVideoRect m_rcThumb;
    int32_t m_nPictureId = -1;
    DIBHandle m_hDIB;  // 16 bits, m_nWidth x m_nHeight
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    size_t m_nCapacity = 0;  // width x height x 3
    std::vector<uint8_t> m_jpeg;
    uint32_t m_nParts = 0;
    uint32_t m_nPartsReceived = 0;
    size_t m_nTotalSize = 0;
    size_t m_nReceived = 0;

    // "WC: %s SS %d, %d": a side of 0 ("F WC SS 0") or above the largest side leaves the
    // record as it was and answers 0; the same size keeps the picture; else a new 16-bit picture
    // and a JPEG buffer of width x height x 3 bytes. 1 on success.
    int SetSize(int64_t nWidth, int64_t nHeight);
    // The JPEG buffer's total size into the picture; a JPEG of another size than the picture
    // fails ("F ProSnap J2D16"). 1 on success.
    int Decode();
    // The caption with the share of parts received, when a view exists.
    void DrawProgress() const;
    // The JPEG into the sender's folder of the snapshot folder; automatic pictures are named
    // "(AutoSave) …" and kept to the newest "VideoMaxToSnap". 1 when written.
    int Save(bool bAutomatic) const;
};

// The records by sender address.
using CVideoPictureMap = std::map<uint32_t, std::unique_ptr<VideoPicture>>;
const CVideoPictureMap& VideoPictures();
VideoPicture* FindVideoPicture(uint32_t dwIPAddr);
// The record of the user's own snapshots; null while there is none.
VideoPicture* OwnVideoPicture();

// One MG_SNAPSHOT part of a peer. On the host the sender is the connection's peer; on a visitor
// it is what the visited host sent or relayed. Parts that do not read or do not fit are dropped
// with an "OF ProSnap" line. 1.
int ReceiveVideoPicture(std::span<const uint8_t> message, CVisSock* pSock);
// The picture of a peer that left ("WC: VG %s"); the next record becomes the large one. 1.
int RemoveVideoPicture(uint32_t dwIPAddr);
// "WC: DA": every record, the own one included.
void DeleteAllPictures();
// "WC: CO": the own record under the own address, named with the user's nickname, large.
VideoPicture* CreateOwnPicture();

// At shut-down: the records and the auto-save times go, without a trace.
void VideoPicturesExit();

// The sender's folder name for saved pictures: letters, digits and "()+=#" of the name, at most
// 31 characters; "peer-<a.b.c.d>" when none is left.
std::string SnapshotFolderName(const std::string& strName, uint32_t dwIPAddr);
// Keeps the newest "VideoMaxToSnap" (at least 1) "(AutoSave) *.jpg" files of the folder (a
// Windows-style path ending with a backslash); files as old as the oldest one kept stay. 1,
// 0 after an exception.
int ClDir(const std::string& strFolder);
