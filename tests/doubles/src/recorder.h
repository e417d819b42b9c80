// The call log shared by the entry points of one module double.
#pragma once
#include "double_abi.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace doubles {

// Records a call and returns the value the test asked this entry point to return, or
// fallback when it asked nothing.
intptr_t Record(const char* name, std::initializer_list<intptr_t> args, const char* text = nullptr,
                const void* array = nullptr, size_t elements = 0, intptr_t fallback = 0);

// The text set for a key, or nullptr.
const char* TextFor(const char* name, intptr_t key);

// The bytes set for an entry point (empty when none).
const std::vector<unsigned char>& BytesFor(const char* name);

}  // namespace doubles
