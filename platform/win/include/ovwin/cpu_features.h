// What the processor offers beyond the baseline the code is built for, asked once: code with
// wider vectors, chosen at run time, gives the same results as the portable code beside it.
#pragma once

namespace win {

// 256-bit integer and float vectors (AVX2).
inline bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        // Static initialisation may come before the run-time's own.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// 512-bit vectors (AVX-512 foundation).
inline bool HasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return has;
#else
    return false;
#endif
}

} // namespace win
