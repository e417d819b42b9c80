// Host statements into the host stand-in's interpreter: the input run as statements through
// the automation object's `do`, then each of its lines evaluated as an expression, in a fresh
// host per input.
//
// Statements create, write and delete files. So that nothing outside this process's folder
// is touched, the host's directories, its temporary folder and the working folder all lie in
// that folder, and inputs that could name a path elsewhere are left out: any "/" or "\", and
// the text functions that could cut a leading "/" out of a directory name. "Save Window" is
// left out too: it may ask for a picture of 20000 x 20000 pixels, which is the host's limit,
// not a fault. The target changes the working folder, so give libFuzzer absolute paths.
#include "fuzz_support.h"
#include "ovhost/host.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unistd.h>

namespace {

bool Admitted(const std::string &text) {
    if (text.find_first_of("/\\") != std::string::npos)
        return false;
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char *word : {"mid$", "left$", "right$", "save"})
        if (lower.find(word) != std::string::npos)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ovfuzz::Scratch &scratch = ovfuzz::Scratch::Get();
    const std::string text = ovfuzz::AsText(data, size);
    if (!Admitted(text))
        return 0;
    ovfuzz::InputFolder folder;
    if (chdir(folder.Dir().c_str()) != 0)
        return 0;

    ovhost::HostOptions options;
    options.programDirectory = folder.Dir() + "/";
    options.applicationDirectory = folder.Dir() + "/";
    options.rasterHandlers = {OV_BIN_DIR "/ovraster.rhl"};
    options.registerRunningObject = false;
    // Redraws paint the windows at their size (up to 1000 inches across); drawing is not what
    // this target reads.
    options.redrawAfterStatements = false;
    {
        std::unique_ptr<ovhost::Host> host = ovhost::Host::Create(options);
        ovhost::HostApplication &app = host->Application();
        std::string error;
        app.Do(text, &error);
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = std::min(text.find('\n', start), text.size());
            ovhost::Variant value;
            app.Eval(std::string_view(text).substr(start, end - start), &value, &error);
            start = end + 1;
        }
    }
    if (chdir(scratch.Dir().c_str()) != 0)
        return 0;
    scratch.TakeTempLeftovers();
    return 0;
}
