// The free-space test that the driver asks before it writes its temporary row file and its
// grid: the grid library's own routine, built into this library as its copy.
#pragma once
#include <cstdint>
#include <string>

namespace field {

// True when the file system that will hold path has more free bytes than asked for.
bool HasRoom(const std::string &path, uint64_t bytes);

// Puts another test in the routine's place and gives back the one it replaced; a null check
// restores the routine. Tests use it to run out of room.
using RoomCheck = bool (*)(const std::string &path, uint64_t bytes);
RoomCheck ReplaceRoomCheck(RoomCheck check);

} // namespace field
