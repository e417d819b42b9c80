// The members of a tar archive, checked before tar unpacks it: every member must be a
// regular file or a folder whose name is relative and has no ".." component (GNU long names
// and the ustar prefix taken as tar takes them), with intact headers and data inside the
// file.
#pragma once
#include <cstdint>
#include <string>

namespace ingest {

constexpr size_t kMaxTarMembers = 4096;

// true when every member of the archive passes; false for any other member, a damaged or
// cut header, more than kMaxTarMembers members, or a file that cannot be read.
bool TarMembersAreSafe(const std::string &path);

} // namespace ingest
