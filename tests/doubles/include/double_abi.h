// The C interface every module double exports beside the entry points it stands in for.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// One recorded call: the entry point's name, its arguments widened to intptr_t, the text of
// its first text argument (if any) and a copy of the array it was given (if its element size
// was set with doubleSetElementSize).
struct DoubleCall {
    const char* name;
    intptr_t args[8];
    int argCount;
    const char* text;
    const unsigned char* bytes;
    size_t byteCount;
};

typedef int (*DoubleCallCountFn)();
typedef const DoubleCall* (*DoubleCallAtFn)(int index);
typedef void (*DoubleResetFn)();
// What an entry point returns from now on.
typedef void (*DoubleSetReturnFn)(const char* name, intptr_t value);
// What an entry point returns once it has been called `calls` times (a cancel after n updates).
typedef void (*DoubleSetReturnAfterFn)(const char* name, int calls, intptr_t value);
// Bytes per array element an entry point copies into its call record.
typedef void (*DoubleSetElementSizeFn)(const char* name, size_t bytes);
// The text an entry point that returns texts gives for a key (ovStringTranslate: the id).
typedef void (*DoubleSetTextFn)(const char* name, intptr_t key, const char* text);
// Bytes an entry point that fills an array hands out (the colour editor's result).
typedef void (*DoubleSetBytesFn)(const char* name, const void* data, size_t size);
}
