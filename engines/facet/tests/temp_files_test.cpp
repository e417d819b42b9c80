// ovfacet's own temporary-name and free-space routines, beside the spatial library's.
#include "facet_test_support.h"

#include <dlfcn.h>

namespace facet_test {
namespace {

using TmpNameFn = uint32_t (*)(char *);
using SpaceFn = int32_t (*)(const char *, uint32_t);

// Looks up routines of the same name in two shared objects, shows that their addresses differ, and
// then calls the ovfacet copies through the pointers found.
class TempFilesTest : public FacetTest {};

TEST_F(TempFilesTest, EachLibraryHasItsOwnCopy) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, and null
    // otherwise. Each handle still adds a reference, which the dlclose calls at the end give back.
    void *facet = dlopen(OV_BIN_DIR "/ovfacet.so", RTLD_NOW | RTLD_NOLOAD);
    void *terra = dlopen(OV_BIN_DIR "/bvterra.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(facet, nullptr);
    ASSERT_NE(terra, nullptr);
    auto facetName = reinterpret_cast<TmpNameFn>(dlsym(facet, "ovGetTmpFileName"));
    auto terraName = reinterpret_cast<TmpNameFn>(dlsym(terra, "ovGetTmpFileName"));
    ASSERT_NE(facetName, nullptr);
    ASSERT_NE(terraName, nullptr);
    EXPECT_NE(reinterpret_cast<void *>(facetName), reinterpret_cast<void *>(terraName));

    char first[260] = "", second[260] = "";
    ASSERT_NE(facetName(first), 0u);
    ASSERT_NE(facetName(second), 0u);
    EXPECT_NE(std::string(first), std::string(second));
    for (const char *name : {first, second}) {
        EXPECT_EQ(fs::path(name).parent_path(), temp_);
        EXPECT_EQ(fs::path(name).filename().string().rfind("~ov", 0), 0u);
        // The routine also creates the file, empty, under the name it returns.
        EXPECT_EQ(fs::file_size(name), 0u);
    }

    auto facetSpace = reinterpret_cast<SpaceFn>(dlsym(facet, "ovCheckForDiskSpace"));
    ASSERT_NE(facetSpace, nullptr);
    // A file that does not exist yet and a relative path both pass; a null path gives 0.
    EXPECT_EQ(facetSpace(Path("future.grd").c_str(), 1), 1);
    EXPECT_EQ(facetSpace("relative.grd", 0), 1);
    EXPECT_EQ(facetSpace(nullptr, 0), 0);
    dlclose(terra);
    dlclose(facet);
}

} // namespace
} // namespace facet_test
