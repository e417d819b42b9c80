// Stands as the contour engine in a test's program directory: ovGRCContour writes the start
// of the table it was asked for (as a run that fails half-way leaves it) and answers the
// result named in OV_FAKE_ISOLINE_RESULT (hexadecimal; 0 without it).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT uint32_t ovGRCContour(const void *grid, const char *outTab,
                                  int32_t (*progress)(int32_t)) {
    if (!grid || !outTab)
        return 0x2000016E;
    const std::string tab = outTab;
    const std::string base = tab.size() > 4 ? tab.substr(0, tab.size() - 4) : tab;
    for (const char *extension : {".tab", ".map", ".dat"})
        std::ofstream(base + extension) << "half";
    if (progress)
        progress(50);
    const char *result = std::getenv("OV_FAKE_ISOLINE_RESULT");
    return result ? uint32_t(std::strtoul(result, nullptr, 16)) : 0;
}
