#pragma once

// The peer port of net, one implementation for the whole subsystem. Each module of net that
// answers members of the port joins it at its start and leaves it at its end; the port is
// installed while any module is in, and a member of a module that is out answers as the Null
// port does.
enum class ENetPortShare {
    Downloader,  // AutoAcquireActor (download/ActCheck.h)
    LocalDB,     // OpenLocalDB (LocalDB.h)
    PeerLink,    // CreateMGBuf, OwnIPAddr, CommDelay, CrCI, AddCI, GetCI, CallMsgHook
                 // (TimedSock.h, CIStore.h, actors/world/ShotHooks.h)
    VisSock,     // NewVisSock, VisSockConnect, VisSockEnterHouse, VisSockHouseGuid,
                 // VisSockEstablished, VisSockSetReturnOnLoss, VisSockSendMsg, VisSockAddress,
                 // VisSockHandle, VisitorSendMsg, VisitorAddress, VisitorNickName, HostRights,
                 // Visiting, HostAddress (VisSock.h, VisitState.h)
    Xfer,        // StartRemoteGetFile, DeleteFileThingHandle (xfer/XferMan.h), StartHttpJob
                 // (HttpJob.h)
};
void NetPortJoin(ENetPortShare share);
void NetPortLeave(ENetPortShare share);
