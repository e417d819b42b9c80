// Files: temporary folder and names, free disk space, memory-mapped files, copy, delete and
// the read-only attribute. Failures set the thread's last error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

// The temporary folder with a trailing "/": TMPDIR, else TMP, else TEMP, else "/tmp/".
// Empty when none of them names an existing folder.
std::string GetTempPath();

// Creates a new empty file "<dir>/<prefix><hex number>.tmp" exclusively (O_EXCL) and returns
// its full path in *path and the nonzero number; 0 when no name could be made. The number is
// chosen by the system, so the name is never predictable; a name that exists already is
// never reused.
uint32_t GetTempFileName(const std::string& dir, const std::string& prefix, std::string* path);

// Free bytes available to the user on the file system holding path (statvfs).
bool GetDiskFreeSpaceEx(const std::string& path, uint64_t* freeBytes);

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
bool MoveFileReplace(const std::string& from, const std::string& to);
// Moves a file written under a temporary name (GetTempFileName, readable by its owner only)
// over its target: it first takes the target's permission bits when the target exists, else
// those of any new file of the process (0666 less the umask), so an output is never left
// private by the way it was written.
bool CommitTemporaryFile(const std::string& temp, const std::string& target);
bool DeleteFile(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool SetReadOnly(const std::string& path, bool readOnly);
bool IsReadOnly(const std::string& path);
// Size in bytes, or -1 when the file cannot be asked.
int64_t FileSize(const std::string& path);

// A memory-mapped file. Read-only maps an existing file; read-write maps an existing file,
// or creates / resizes it to the given size when size is not 0.
class MappedFile {
public:
    enum class Access { ReadOnly, ReadWrite };
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;

    bool Open(const std::string& path, Access access, uint64_t size = 0);
    void Close();
    bool Flush();
    bool IsOpen() const { return data_ != nullptr || (fd_ >= 0 && size_ == 0); }
    uint8_t* Data() const { return static_cast<uint8_t*>(data_); }
    uint64_t Size() const { return size_; }

private:
    int fd_ = -1;
    void* data_ = nullptr;
    uint64_t size_ = 0;
};

}  // namespace win
