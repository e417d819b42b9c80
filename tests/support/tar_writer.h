// Tar archives written byte by byte (512-byte headers in the ustar layout, GNU long names)
// and gzip compression, for the tests and fuzz seeds of the archive readers. Members may be
// of any type, links and unsafe names included, so that refusals can be shown.
#pragma once
#include <string>
#include <vector>

namespace ovtest {

struct TarMember {
    std::string name;
    std::string data = {};
    char type = '0';      // '0' file, '5' folder, '2' symbolic link, '1' hard link ...
    std::string linkName = {}; // of a link
    std::string prefix = {};   // the ustar prefix field (the name's folder part), if any
};

// The members with their headers, then the two zero blocks of the end. A name longer than
// the header's 100 bytes gets a GNU long-name member ('L') before it.
std::string TarArchive(const std::vector<TarMember> &members);

// The bytes compressed in the gzip format.
std::string Gzip(const std::string &bytes);

} // namespace ovtest
