#pragma once

// The known-visitor table "LOCAL.DAT" of each user profile, in the user's folder: made when
// missing, opened whenever a profile becomes current (and after a rename), closed at the end.
// Nothing reads or writes its records yet, so it exists, empty, in every folder of a user who
// was active. The module also writes the table kit's errors, for every table of the program,
// to the trace log. Main thread.
#include <array>
#include <memory>

#include "platform/storage/TableKit.h"

inline constexpr char kLocalDBFile[] = "LOCAL.DAT";
inline constexpr char kLocalDBTag[] = "ID_NAME";
inline constexpr int kLocalDBFieldCount = 10;
// The fatal error of a start that failed.
inline constexpr int kLocalDBFatal = 9119;

// NAME, TEMPLATE, OUTFIT, INTERACT, RIGHTS, COMMENT, FIRST, LAST, NUMVIS, ACCOUNT.
extern const std::array<platform::CTableFieldDesc, kLocalDBFieldCount> kLocalDBFields;

// The open table, or null.
platform::CTable* LocalDBTable();

// At start-up: no table yet; installs the kit's error hook and the port's OpenLocalDB. 1.
int InitLocalDB();
// Closes an open table; without a current profile that is all. Otherwise opens the user
// folder's table, or makes it when the file is not there; "NC <path>" in the trace log when
// neither works. Then the ten fields and the tag are bound. 1.
int OpenLocalDB();
// Closes the table ("C LDBEx" in the trace log when that fails). 1.
int CloseLocalDB();
// At the end: the table closed, the hook and the port's member taken out.
void ExitLocalDB();
