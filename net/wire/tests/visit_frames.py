#!/usr/bin/env python3
"""Golden frames of the visit payloads (texts, questions, servants, files, rights, the in-visit
transfer, snapshots), laid out from the message tables with struct. Writes
golden/VisitFrames.inc, or compares it with --check."""
from oracle_common import emit, frame, i32, scramble, text, u32

PEER = bytes([10, 0, 0, 7])  # an addressed user or actor


# A cut scrambled run is unscrambled under another seed and may by chance show a NUL; the texts
# here are ones none of whose cuts do, so every cut frame must be refused.
def scrambled(s):
    return scramble(text(s))


def cases():
    yield "FileReady", frame(7, scrambled("castle.bmp"))
    yield "Chat", frame(22, scrambled("hello there"))
    yield "ChatEmpty", frame(22, scrambled(""))
    yield "Whisper", frame(23, PEER + scrambled("psst"))
    yield "RoomSig", frame(109, scrambled("lights"))
    yield "UrlOpen", frame(117, scrambled("https://e.org/"))
    yield "CallFunc", frame(26, PEER + text("GAMEMODE(1)"))
    yield "SSay", frame(102, text("Welcome!") + text("Butler"))
    yield "GroupSay", frame(110, text("piano") + text("la la") + text("Pianist"))
    yield "GroupSayNoLog", frame(110, text("piano") + text("la la"))
    yield "Quest", frame(52, text("Your name?") + text("OnName"))
    yield "Ans", frame(53, text("Ann") + text("OnName"))
    yield "LQuest", frame(104, text("Pick") + text("OnPick") + u32(2) + text("5") + text("a"))
    yield "LQuestNoChoice", frame(104, text("Pick") + text("OnPick") + u32(0))
    yield "LAns", frame(105, i32(1) + text("OnPick"))
    yield "SQuest", frame(106, text("Tea?") + text("OnTea") + text("Butler"))
    yield "SLQuest", frame(107, text("Tea?") + text("OnTea") + text("Butler") + u32(3) +
                       text("yes") + text("no") + text(""))
    yield "PackCheck", frame(114, text("HasGarden") + text("Garden") + text("http://g.example/"))
    yield "PackCheckNoUrl", frame(114, text("HasGarden") + text("Garden") + text(""))
    yield "MsgBox", frame(116, text("Closed today") + text("Notice") + i32(48))
    yield "ServantAdd", frame(96, text("Butler") + text("tux") + text("black") + text("Waiter"))
    yield "ServantAddNoSoul", frame(96, text("Butler") + text("tux") + text("black") + text(""))
    yield "ServantDel", frame(97, text("Butler"))
    yield "SendFile", frame(34, u32(0x1234) + text("song.mid"))
    yield "SendFileVis", frame(55, u32(0x1234) + PEER + text("song.mid"))
    yield "SendFileRsp", frame(56, u32(0x1234) + i32(0) + PEER)
    yield "SetRights", frame(103, u32(0x0810))
    yield "Dismiss", frame(66, PEER + i32(2) + text("Bye"))
    yield "DismissNoText", frame(66, PEER + i32(0) + text(""))
    yield "OwnerSet", frame(125, text("tux") + text("red") + text("Guest"))
    yield "ReqVisuals", frame(108, i32(42) + u32(7) + text(""))
    yield "ReqFile", frame(128, i32(3) + u32(8) + text("chair.wav"))
    yield "ReqFileCache", frame(128, i32(-3) + u32(9) + text(""))
    yield "ReqFileAck", frame(129, u32(8) + i32(0) + u32(5000) + u32(0) +
                          u32(0x89ABCDEF) + u32(0x01D2A3B4))
    yield "ReqVisualsAck", frame(134, u32(7) + i32(3) + u32(0) + u32(0) + u32(0) + u32(0))
    yield "StartFileSend", frame(130, u32(8) + u32(1024) + bytes(40))
    yield "StartVisuals", frame(135, u32(7) + u32(0) + bytes(40))
    yield "FileSeg", frame(131, u32(8) + u32(1024) + u32(5) + bytes([1, 2, 0, 0xFE, 0xFF]))
    yield "FileSegFull", frame(131, u32(8) + u32(0) + u32(512) + bytes(i & 0xFF for i in range(512)))
    yield "SnapshotHeader", frame(65, i32(-1) + u32(3) + u32(320) + u32(240) + bytes(8) +
                              u32(2000) + u32(3))
    yield "SnapshotHeaderLargest", frame(65, i32(-1) + u32(4) + u32(4096) + u32(4096) + bytes(8) +
                                     u32(994) + u32(1))
    yield "SnapshotPiece", frame(65, u32(3) + u32(2) + u32(4) + bytes([0xFF, 0xD8, 0xFF, 0xD9]))
    yield "SnapshotPieceFull", frame(65, u32(3) + u32(0) + u32(994) + bytes(i % 251 for i in range(994)))


if __name__ == "__main__":
    emit("Visit", list(cases()))
