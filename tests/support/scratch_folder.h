// A test's own folder under the system's temporary folder, with a "temp" folder inside it that
// TMP, TMPDIR and TEMP point at while the test runs, so that the engines' scratch files land
// where the test can count them. Restore() puts the variables back and removes the folder.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ovtest {

class ScratchFolder {
public:
    // prefix names the folder: <temporary folder>/<prefix>-XXXXXX. False when it cannot be made.
    bool Make(const std::string &prefix) {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            return false;
        dir_ = pattern;
        temp_ = dir_ / "temp";
        std::error_code ec;
        fs::create_directory(temp_, ec);
        for (const char *name : {"TMP", "TMPDIR", "TEMP"}) {
            const char *old = std::getenv(name);
            saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
            setenv(name, temp_.c_str(), 1);
        }
        return !ec;
    }
    void Restore() {
        for (const Saved &s : saved_) {
            if (s.wasSet)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        saved_.clear();
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path &Dir() const { return dir_; }
    const std::filesystem::path &Temp() const { return temp_; }

private:
    struct Saved {
        const char *name;
        std::string value;
        bool wasSet;
    };
    std::filesystem::path dir_, temp_;
    std::vector<Saved> saved_;
};

} // namespace ovtest
