// The filter library and the vectoriser for the filter dialog's tests, copied into a program
// directory of the test's own as ClassSieve.so and Vectorize.so (one source, FAKE_VECTORIZE
// chooses). Loading, unloading and every call are appended to the file that
// OV_FAKE_SIEVE_LOG names, so the record outlives the library; OV_FAKE_SIEVE_RESULT is the
// filter's answer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classsieve/classsieve.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const std::string &line) {
    const char *path = std::getenv("OV_FAKE_SIEVE_LOG");
    if (!path)
        return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

#ifdef FAKE_VECTORIZE
constexpr const char *kName = "Vectorize";
#else
constexpr const char *kName = "ClassSieve";
#endif

__attribute__((constructor)) void Loaded() { Log(std::string("+") + kName); }
__attribute__((destructor)) void Freed() { Log(std::string("-") + kName); }

} // namespace

#ifndef FAKE_VECTORIZE
FAKE_EXPORT int32_t ovClassSieve(const GridHeader *grid, const char *outName, int32_t areaCells,
                                 double uniformityPercent, ProgressCallback progress,
                                 ProgressTextCallback progressText) {
    char share[40];
    std::snprintf(share, sizeof share, "%.15g", uniformityPercent);
    Log("ovClassSieve(" + std::string(grid && grid->path ? grid->path : "null") + "|" +
        (outName ? outName : "null") + "|" + std::to_string(areaCells) + "|" + share + "|" +
        (progress ? "progress" : "null") + "|" + (progressText ? "text" : "null") + ")");
    const char *result = std::getenv("OV_FAKE_SIEVE_RESULT");
    return result ? std::atoi(result) : 0;
}
#else
FAKE_EXPORT int Vectorize(int, int, char *, int, int **, int **, int *) { return -10; }
#endif
