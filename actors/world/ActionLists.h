#pragma once

// The three action lists the menus offer: the owner's own actions, the owner's actions with
// another actor and those with furniture. Each is a pair of parallel arrays, the menu texts and
// the atoms of the actions' names (16 bits, as the menus carry them), read from the settings at
// start-up and again by UpdateActionList. And the suffix that keeps caches from answering
// community requests.
#include <cstdint>
#include <string>
#include <vector>

// One list's settings key below the settings root, and the product section of its texts.
inline constexpr const char kSelfActionKey[] = "SelfActionQ7";
inline constexpr const char kInterActionKey[] = "InterActionQ7";
inline constexpr const char kFurnActionKey[] = "FurnActionQ7";
// Reported when a list's key can be neither opened nor made.
inline constexpr int kErrorActionListKey = 111;

// Empties all six arrays, then reads the self, inter and furniture lists in that order: one
// action per value of "<root>\<list>" (the key made when missing), in the order the values were
// set; its text is the product setting of section <list> named like the value, "???" without
// one. A key that cannot be made is reported (error 111) and ends the read with 0, keeping the
// lists read before it. 1 otherwise.
int ReadActionLists();

// Copies of the arrays; entry i of a name array goes with entry i of its atom array.
std::vector<std::string> GetSelfActionNames();
std::vector<uint16_t> GetSelfActionAtoms();
std::vector<std::string> GetInterActionNames();
std::vector<uint16_t> GetInterActionAtoms();
std::vector<std::string> GetFurnActionNames();
std::vector<uint16_t> GetFurnActionAtoms();

// "&r=" and the tick count in lower-case hexadecimal.
std::string MakeCacheBuster();
