// Export and numbered-entry conventions shared by every library of the program directory.
#pragma once

#define OV_EXPORT __attribute__((visibility("default")))
#define OV_EXTERN_C_EXPORT extern "C" OV_EXPORT

// ELF has no ordinals: a numbered entry point N is exported under the one symbol
// "ovEntry_<N>". Define it with OV_NUMBERED_ENTRY(N) and bind it with win::GetProcByNumber.
#define OV_NUMBERED_ENTRY_PREFIX "ovEntry_"
#define OV_NUMBERED_ENTRY(n) ovEntry_##n
