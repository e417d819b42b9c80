// Working files under free names in a folder: a decimal number with an extension, created
// exclusively so that no file already there is overwritten, and removed by the owner.
#pragma once
#include <string>
#include <vector>

namespace factor {

// The folder part of a path with its separator ("" for a bare name).
std::string FolderOf(const std::string &path);
// The file name without folder and extension.
std::string GridNameOf(const std::string &path);

class WorkFiles {
public:
    explicit WorkFiles(std::string folder) : folder_(std::move(folder)) {}
    ~WorkFiles();
    WorkFiles(const WorkFiles &) = delete;
    WorkFiles &operator=(const WorkFiles &) = delete;

    // The lowest number k such that k + each extension ("grd", "tab") could be created
    // there anew; all those files are made empty and belong to this object. The path with
    // the last extension is returned; "" when none can be made.
    std::string Reserve(const std::vector<std::string> &extensions);
    // Deletes every file made; false when one could not be deleted.
    bool RemoveAll();

private:
    std::string folder_;
    std::vector<std::string> made_;
    unsigned next_ = 0;
};

} // namespace factor
