/*
 * Passes the command line to RunRoomItem and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/roomitem/RoomItem.h"

int main(int argc, char** argv) {
    return RunRoomItem(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
