// The second export name of an entry point: host languages bind the ...StdCall name, which on
// this platform is the same function.
#pragma once

#define BVCELLS_TWIN(twin, target)                                                                 \
    extern "C" BVCELLS_API decltype(target) twin __attribute__((alias(#target)));
