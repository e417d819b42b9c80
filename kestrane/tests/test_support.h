// Shared pieces of the viewer's tests: the Qt application, a temporary folder, documents
// with ovgate from the program directory, and grids loaded from written files.
#pragma once
#include <memory>
#include <string>

#include "grid_fixture.h"
#include "ks_doc.h"

namespace kestrane_test {

// A fresh temporary folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &Path() const { return path_; }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A document that loads ovgate from the build's program directory.
std::unique_ptr<kestrane::CKsDoc> MakeDocument();

// Writes the grid and loads it into doc: 0 or the message id.
int LoadSpec(kestrane::CKsDoc &doc, const TempDir &dir, const std::string &name,
             const GridSpec &spec);

// The master of the camera checks: 101 x 51 nodes over 0..1000 x 0..500, z 0..100, every
// code 1000, one inflection of colour (200, 100, 0).
GridSpec CameraMaster();

} // namespace kestrane_test
