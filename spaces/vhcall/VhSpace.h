/*
 * Declares the handlers that scripts reach for spaces, rooms, file things and actor packages, with
 * the constants that go with them. Each handler has one shape: it gets the running thread, an
 * array of tagged CPoly arguments with its count, and gives back one CPoly as the script's result.
 * The header holds no state of its own. Control comes in through a handler, and entries that
 * belong to the main frame go on as posted messages under the numbers below.
 */
#pragma once

// Entering spaces, rooms and other houses, the house lists, file things, names and paths, and
// actor packages: the handlers of three families of the house-and-visitor module.
#include <cstddef>
#include <cstdint>

#include "script/runtime/Poly.h"
#include "script/runtime/SimMachine.h"

// User messages of the entries posted to the main frame.
inline constexpr uint32_t kMsgEnterSpaceAt = 1243;
// The numbers are not consecutive: 1244 lies between this one and kMsgEnterSpaceAt and is not in
// the set. Compare against each constant, never against a range. The side that posts and the side
// that receives must be built with the same values.
inline constexpr uint32_t kMsgRemoteContact = 1245;
inline constexpr uint32_t kMsgEnterSpaceGuid = 1287;
inline constexpr uint32_t kMsgEnterRemoteGuid = 1289;
// The user name of a remote entry request keeps at most this many characters.
inline constexpr size_t kRemoteUserNameMax = 32;
// Folder paths the functions give keep at most this many characters.
inline constexpr size_t kVhPathMax = 260;
// Default sub-folders of received files and of the inventory.
inline constexpr uint32_t kStrReceivedFolder = 884;
// Like the received folder's constant, this is a number and not a path. The folder's text has to
// be fetched by it before it can be joined to anything.
inline constexpr uint32_t kStrInventorySubFolder = 942;
// The prefix of a room's thumbnail name.
inline constexpr char kThumbPrefix[] = "__TMBN_";

// ---- space entering and house lists ----
CPoly SfSpaceEnterSync(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// The parameter list must match the definition exactly. A definition with other parameter types
// would compile as a separate overload and leave this declaration without a body, which shows up
// only at link time.
CPoly SfSpaceEnter(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceEnterGUID(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceEnterRemote(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceEnterRemoteGUID(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRemoteContact(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomEnter(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomReBuild(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomIsPortable(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomSave(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomDelete(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceSetAssoc(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceGetAssoc(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfConCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfConGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfConCollect(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfConScanToCollect(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfOwnerGetSpaceIdx(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfVisitorGetList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfServantNameList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfServantList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfActorGetList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfIntraGetHouseList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRemoteGetRoomList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCreateNewSpace(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfPathOfSpace(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// ---- file things, names and paths ----
CPoly SfFileThingAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// The arguments come as tagged values, so a handler has to look at the tag before it reads a CPoly
// as text, number or BOOL. What a script passes is not fixed by this C++ signature.
CPoly SfFileThingFind(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileThingList(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileThingMoveTo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileThingMoveToWall(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileThingDel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfFileThingMoveScr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfOwnerOutOfHouse(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfOwnerSolo(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfOwnerInArcRoom(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRemoteGetName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRemoteGetAddr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRemoteGetPort(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomGetName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceGetName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// A handler that answers text needs the thread: strings for scripts are made through
// sim::NewStringCopy, which takes it, as the Text helper in VhStates.cpp does.
CPoly SfReceivedPath(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfInventoryPath(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceFlush(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpaceChanged(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSpacePath(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfRoomCalcThumbName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// ---- actor packages and creation ----
CPoly SfActorExport(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// These functions have external linkage, unlike the handlers in VhUIRows.cpp, which sit in an
// unnamed namespace beside their table. Renaming one here therefore means changing its definition
// and its users in other files as well.
CPoly SfActorImport(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCreateOutfit(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCreateJpegPvw(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfEnterActorStudio(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCreateActorFile(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfOwnerCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfAsmFileToOutfit(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfEditInfluences(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfOwnerChangeBody(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfOwnerSwitchBody(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfActorEnableBodySwitch(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfPostureWizard(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSetServantAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
