// The complex aggregation run: argument checks, raw stage, bucket stage, aggregation stage
// and the clean-up, with the files each leaves behind.
#pragma once
#include "ovblend/ovblend.h"

#include <string>

namespace blend {

// The whole run. The result is also left as the thread's last error by the caller.
uint32_t ComplexAggregation(const ComplexAggregationParams &params);

// A file under a unique name in the temporary folder, created empty and exclusively, and
// deleted when the object goes unless Delete() already did.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;
    bool Create();
    // Deletes the file now; false when it exists and cannot be deleted.
    bool Delete();
    const std::string &Path() const { return path_; }

private:
    std::string path_;
};

} // namespace blend
