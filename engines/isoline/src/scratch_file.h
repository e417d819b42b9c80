// The ScratchFile: a file of a unique "GCH" name in the temporary folder through which a store
// passes while it is enlarged, so that the old and the new store are never held together.
#pragma once
#include "bvcells/api_error.h"

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace isoline {

class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    // Makes the name: a new empty file, created exclusively, in the folder named by TMP when
    // that folder exists, else in the system's temporary folder. False when there is none.
    bool Name();
    const std::string &Path() const { return path_; }
    // How often a store has passed through the file.
    int Uses() const { return uses_; }

    enum class Pass { kDone, kNoFile, kNoMemory };

    // Enlarges store to newSize entries keeping its first `used`: they are written to the
    // file, the store is freed and reallocated, and they are read back.
    template <typename T, typename A>
    Pass Enlarge(std::vector<T, A> *store, size_t used, size_t newSize) {
        ++uses_;
        const size_t bytes = used * sizeof(T);
        if (!Write(store->data(), bytes))
            return Pass::kNoFile;
        std::vector<T, A>().swap(*store);
        try {
            store->resize(newSize);
        } catch (const std::bad_alloc &) {
            return Pass::kNoMemory;
        }
        return Read(store->data(), bytes) ? Pass::kDone : Pass::kNoFile;
    }

private:
    bool Write(const void *data, size_t bytes);
    bool Read(void *data, size_t bytes);

    std::string path_;
    int uses_ = 0;
};

} // namespace isoline
