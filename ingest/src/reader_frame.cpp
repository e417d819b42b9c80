/*
 * Carries messages and progress from a reader to the caller, and moves values and texts between
 * records of fixed-size fields. The callback has one integer argument, which holds either a text
 * pointer or a percentage, told apart by the kind passed last. Copied texts are always terminated
 * within their field.
 */
#include "reader_frame.h"

#include "ovwin/last_error.h"

#include <cstring>

namespace ingest {

void ReaderCallback::Message(const std::string &text) const {
    // The pointer is only good while text lives, and the callback's answer is ignored.
    if (callback_)
        callback_(context_, reinterpret_cast<uintptr_t>(text.c_str()), IMPORT_CALLBACK_MESSAGE);
}

bool ReaderCallback::Progress(int percent) const {
    return !callback_ ||
           callback_(context_, static_cast<uintptr_t>(percent), IMPORT_CALLBACK_PROGRESS) != 0;
}

uint32_t GridFailure() {
    const uint32_t error = win::GetLastError();
    return error ? error : IMPORT_FAILED;
}

void TakeGivenValues(IMPORTINFO &local, const IMPORTINFO *caller, uint32_t take) {
    if (!caller)
        return;
    // A value needs its bit in both masks; otherwise the reader's own stays.
    const uint32_t given = caller->givenMask & take;
    if (given & IMPORT_VALUE_COORDSYS) {
        std::memcpy(local.coordSys, caller->coordSys, sizeof local.coordSys);
        local.coordSys[sizeof local.coordSys - 1] = '\0';
    }
    if (given & IMPORT_VALUE_DESCRIPTION) {
        std::memcpy(local.description, caller->description, sizeof local.description);
        local.description[sizeof local.description - 1] = '\0';
    }
    if (given & IMPORT_VALUE_NULL)
        local.nullValue = caller->nullValue;
    if (given & IMPORT_VALUE_ZUNITS) {
        // Code and name of the unit share one bit, so they change together.
        local.unitsCode = caller->unitsCode;
        std::memcpy(local.unitsName, caller->unitsName, sizeof local.unitsName);
        local.unitsName[sizeof local.unitsName - 1] = '\0';
    }
}

std::string FileNameOf(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void CopyField(char *field, size_t size, const std::string &text) {
    std::memset(field, 0, size);
    // Needs size of at least 1, since size - 1 would wrap around at 0.
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

} // namespace ingest
