// An importer for the dialog's tests: identification and the import types are the real
// importer's (loaded from the build's program directory); the first import answers "failed"
// without writing anything, later imports are the real importer's. ImportCalls tells how many
// imports were asked for.
#include "ovingest/ovingest.h"

#include <dlfcn.h>

namespace {

void *RealImporter() {
    static void *module = dlopen(OV_BIN_DIR "/ovingest.so", RTLD_NOW | RTLD_LOCAL);
    return module;
}

template <typename Fn> Fn Real(const char *name) {
    void *module = RealImporter();
    return module ? reinterpret_cast<Fn>(dlsym(module, name)) : nullptr;
}

int importCalls = 0;

} // namespace

extern "C" {

OVINGEST_API int32_t ovGetImpTypeCnt(void) {
    auto fn = Real<ovGetImpTypeCntFn>("ovGetImpTypeCnt");
    return fn ? fn() : 0;
}

OVINGEST_API int32_t ovGetImpTypes(uint32_t *ids) {
    auto fn = Real<ovGetImpTypesFn>("ovGetImpTypes");
    return fn ? fn(ids) : 0;
}

OVINGEST_API uint32_t ovImportVarA(uint16_t mode, IMPORTINFO *info, const char *inputPath,
                                   const char *outputName, ProgressCallback progress,
                                   MessageCallback message) {
    auto fn = Real<ovImportVarAFn>("ovImportVarA");
    if (!fn)
        return IMPORT_NO_READER;
    if (mode != 1 && importCalls++ == 0)
        return IMPORT_FAILED;
    return fn(mode, info, inputPath, outputName, progress, message);
}

OVINGEST_API int32_t ImportCalls(void) {
    return importCalls;
}
}
