// The temporary file that holds the computed rows until the grid is written, top row first.
#pragma once
#include "bvcells/api_error.h"

#include <cstdint>
#include <string>

namespace field {

class RowFile {
public:
    RowFile() = default;
    RowFile(const RowFile &) = delete;
    RowFile &operator=(const RowFile &) = delete;
    // Closes and deletes a file still open.
    ~RowFile();

    // A new file "idw..." in the folder named by TMP, else the system's temporary folder,
    // else the current folder, open for reading and writing, on a file system with room for
    // `rows` rows. 0, kTempName, kTempSpace or kTempCreate.
    ApiErrorCode Create(uint32_t columns, uint32_t rows);

    // Row `position` (from the top) of `columns` f32 values; false on a failed transfer.
    bool Write(uint32_t position, const float *values);
    bool Read(uint32_t position, float *values);

    // 0, kTempClose or kTempDelete.
    ApiErrorCode CloseAndDelete();

    const std::string &Path() const { return path_; }

private:
    int fd_ = -1;
    uint32_t columns_ = 0;
    std::string path_;
};

} // namespace field
