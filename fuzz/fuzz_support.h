// What every fuzz target shares: a folder of the process's own for the files it writes, the
// environment that keeps the libraries inside it, and small helpers over the input bytes.
//
// The folder is made at the first input under the system's temporary folder and removed when
// the process ends normally (a crash leaves it for the finding to be looked at). Temporary
// files (TMPDIR) and the registry store (OVRELLE_REGISTRY) go into it, so a target never
// touches the user's store or the shared temporary folder; message boxes are answered with
// their default button without a word.
#pragma once
#include "ovwin/message_box.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace ovfuzz {

class Scratch {
public:
    // The one folder of this process, made on first use.
    static Scratch &Get() {
        static Scratch scratch;
        return scratch;
    }

    // The folder without a trailing "/".
    const std::string &Dir() const { return dir_; }
    std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }
    // The temporary folder the libraries see.
    std::string TempDir() const { return Path("tmp"); }

    // The names left in the temporary folder, for targets whose libraries promise to leave
    // nothing there; the folder is emptied either way.
    std::vector<std::string> TakeTempLeftovers() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(TempDir(), ec)) {
            names.push_back(entry.path().filename().string());
            std::filesystem::remove_all(entry.path(), ec);
        }
        return names;
    }

    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

private:
    Scratch() {
        std::error_code ec;
        std::string base = (std::filesystem::temp_directory_path(ec) / "ovfuzz-XXXXXX").string();
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            std::perror("ovfuzz: mkdtemp");
            std::abort();
        }
        dir_ = name.data();
        std::filesystem::create_directory(TempDir(), ec);
        setenv("TMPDIR", TempDir().c_str(), 1);
        setenv("OVRELLE_REGISTRY", Path("registry").c_str(), 1);
        win::SetMessageBoxHook([](void *, const std::string &, const std::string &, unsigned type) {
            return win::DefaultMessageBoxAnswer(type);
        });
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string dir_;
};

// A folder for the files of one input, removed with everything in it when the input is done.
class InputFolder {
public:
    explicit InputFolder(std::string_view name = "input") : dir_(Scratch::Get().Path(name)) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::create_directory(dir_, ec);
    }
    ~InputFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    InputFolder(const InputFolder &) = delete;
    InputFolder &operator=(const InputFolder &) = delete;

    const std::string &Dir() const { return dir_; }
    std::string Path(std::string_view name) const { return dir_ + "/" + std::string(name); }

private:
    std::string dir_;
};

// Writes bytes to a file, replacing it; false when it cannot be written.
inline bool WriteFile(const std::string &path, const uint8_t *data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}
inline bool WriteFile(const std::string &path, std::string_view text) {
    return WriteFile(path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

// The input as a zero-terminated text (cut at its first zero byte, as a C caller sees it).
inline std::string AsText(const uint8_t *data, size_t size) {
    const char *text = reinterpret_cast<const char *>(data);
    return std::string(text, strnlen(text, size));
}

// The input cut into parts at each line that holds only "%%" (LF or CR LF), so that one
// input can carry several files; the separator lines themselves belong to no part.
inline std::vector<std::string> SplitParts(const uint8_t *data, size_t size) {
    std::string_view all(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> parts;
    size_t start = 0, line = 0;
    while (line <= all.size()) {
        size_t end = all.find('\n', line);
        size_t next = end == std::string_view::npos ? all.size() + 1 : end + 1;
        std::string_view text =
            all.substr(line, (end == std::string_view::npos ? all.size() : end) - line);
        if (text == "%%" || text == "%%\r") {
            parts.emplace_back(all.substr(start, line - start));
            start = next;
        }
        line = next;
    }
    parts.emplace_back(start <= all.size() ? all.substr(start) : std::string_view());
    return parts;
}

// Reads a little-endian value at offset when the input holds it.
template <typename T> bool ReadAt(const uint8_t *data, size_t size, size_t offset, T *value) {
    if (size < sizeof(T) || offset > size - sizeof(T))
        return false;
    std::memcpy(value, data + offset, sizeof(T));
    return true;
}

// Ends the run with a finding that no sanitizer would report: a broken promise of a library.
[[noreturn]] inline void Finding(const std::string &what) {
    std::fprintf(stderr, "ovfuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace ovfuzz
