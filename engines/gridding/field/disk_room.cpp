/*
 * Answers whether a path has room for a number of bytes, through a replaceable check shared by the
 * whole process.
 */
#include "disk_room.h"

#include "temp_files.h"

namespace field {

namespace {

RoomCheck roomCheck = nullptr;

} // namespace

bool HasRoom(const std::string &path, uint64_t bytes) {
    return roomCheck ? roomCheck(path, bytes) : cells::CheckForDiskSpace(path, bytes);
}

RoomCheck ReplaceRoomCheck(RoomCheck check) {
    RoomCheck previous = roomCheck;
    roomCheck = check;
    return previous;
}

} // namespace field
