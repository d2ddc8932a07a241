#pragma once

// Where a typed address goes (the address box, the address dialog, a script, a thing's link)
// and the community pages built from it: the visit search and the visit feedback page.
// Display-free; main thread only.
#include <string>

#include "platform/crypto/Guid.h"

struct CVisitFeedback;

// The community's visit search and visit feedback paths when "Communication" names none.
inline constexpr char kDefaultVisitPath[] = "/as.dll?ecvisit";
inline constexpr char kDefaultVisitFeedbackPath[] = "/as.dll?ecvfb";

// "HTTP://" opens as it is; "ROOM://" and a text without ".", "/" and "\" search for a user;
// anything else (a host name, a path) opens as it is.
enum class EAddressKind { Navigate, VisitSearch };
EAddressKind AddressKind(const std::string& strAddress);

// The community's visit search for the address: the server, strVisitPath, the own name, the
// address, the language and, when known, the local address.
std::string VisitSearchURL(const std::string& strVisitPath, const std::string& strAddress);
// Whether a searched address is remembered as the last visited user: not when it begins with
// "?", "-" or "=".
bool RemembersSearchedUser(const std::string& strAddress);

// The visit feedback page of an entry into the space, with the visited user and, when not
// empty, the room's name.
std::string VisitFeedbackURL(const std::string& strUser, const platform::GUID& space,
                             const std::string& strRoom);

// The last text given to CMainFrame::GoToAddress.
std::string LastAddress();

class CFrameMessages;
// The visit feedback message's handler on the table, and out again.
void RegisterAddressHandlers(CFrameMessages& messages);
void UnregisterAddressHandlers(CFrameMessages& messages);
