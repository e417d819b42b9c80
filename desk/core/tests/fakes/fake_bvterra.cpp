// A spatial library for ovdesk's start tests, placed in a test program directory as
// bvterra.so: the names ovdesk binds from bvterra, and the start and stop that ovgate
// forwards to it. Calls are recorded; the start result and the table check are set by the
// test through the fake's own exports.
#include <cstdint>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string calls;
int32_t initResult = 0;
uint32_t canOpenResult = 0;
} // namespace

FAKE_EXPORT const char *fakeTerraCalls() {
    return calls.c_str();
}
FAKE_EXPORT void fakeTerraClearCalls() {
    calls.clear();
}
FAKE_EXPORT void fakeTerraSetInitResult(int32_t result) {
    initResult = result;
}
FAKE_EXPORT void fakeTerraSetCanOpenResult(uint32_t result) {
    canOpenResult = result;
}

FAKE_EXPORT int32_t ovInit(const char *charSet, int32_t edition) {
    calls +=
        "ovInit(" + std::string(charSet ? charSet : "null") + "," + std::to_string(edition) + ");";
    return initResult;
}

FAKE_EXPORT int32_t ovTerm() {
    calls += "ovTerm();";
    return 0;
}

FAKE_EXPORT uint32_t ovCanTablesOpenTable(const char *path) {
    calls += "ovCanTablesOpenTable(" + std::string(path ? path : "null") + ");";
    return canOpenResult;
}

// The display switches, called through the entries' own types.
FAKE_EXPORT uint32_t ovSetHillShadeDisplay(void *, int32_t) {
    return 0;
}
FAKE_EXPORT uint32_t ovSetColorDisplay(void *, int32_t) {
    return 0;
}

// Bound at start, never called by the core.
FAKE_EXPORT void ovGetRowID3DPointFile() {}
FAKE_EXPORT void GetLinearSpacedColorsFromGradient() {}
FAKE_EXPORT void ovPoly2PntVarA() {}
FAKE_EXPORT void ovDoCoordSysMatch() {}
FAKE_EXPORT void ovRegionToGridVarA() {}
