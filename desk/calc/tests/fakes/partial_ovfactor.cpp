// An ovfactor.so of an older build: the correlation and grouping entries without the
// significance entry, so that the significance dialog meets a library that lacks it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t ovCorrelationGRD(int32_t, void **,
                                                                            const void *,
                                                                            const char *, int32_t,
                                                                            uint32_t, uint32_t,
                                                                            void *) {
    return 911;
}

extern "C" __attribute__((visibility("default"))) int32_t ovGroupGRD(const char *, double,
                                                                      const char *) {
    return 924;
}
