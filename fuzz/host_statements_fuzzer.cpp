// Host statements into the host stand-in's interpreter: the input run as statements through
// the automation object's `do`, then each of its lines evaluated as an expression, in a fresh
// host per input.
//
// Statements create, write and delete files. So that nothing outside this process's folder
// is touched, the host's directories, its temporary folder and the working folder all lie in
// that folder, and inputs that could name a path elsewhere are left out: a string with "/",
// or with "\" unless it is a metadata key, and the text functions that could cut a leading
// "/" out of a directory name. "Save Window" is left out too: it may ask for a picture of
// 20000 x 20000 pixels, which is the host's limit, not a fault. The target changes the
// working folder, so give libFuzzer absolute paths.
#include "fuzz_support.h"
#include "ovhost/host.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether the word before position `at` (blanks skipped) is one of the metadata statements,
// whose string is a key ("\Ov\Grid") and never a path.
bool AfterMetadataWord(const std::string &lower, size_t at) {
    size_t end = lower.find_last_not_of(" \t\r\n", at == 0 ? 0 : at - 1);
    if (at == 0 || end == std::string::npos)
        return false;
    for (const char *word : {"setkey", "dropkey", "settraverse"}) {
        const size_t n = std::strlen(word);
        if (end + 1 >= n && lower.compare(end + 1 - n, n, word) == 0)
            return true;
    }
    return false;
}

bool Admitted(const std::string &text) {
    const std::string lower = Lower(text);
    for (const char *word : {"mid$", "left$", "right$", "save"})
        if (lower.find(word) != std::string::npos)
            return false;
    // Every string literal ("..." with "" for a quote inside): no "/" at all, and "\" only in
    // a metadata key.
    for (size_t at = lower.find('"'); at != std::string::npos;) {
        size_t close = at + 1;
        while ((close = lower.find('"', close)) != std::string::npos && close + 1 < lower.size() &&
               lower[close + 1] == '"')
            close += 2;
        const std::string literal =
            lower.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
        if (literal.find('/') != std::string::npos)
            return false;
        if (literal.find('\\') != std::string::npos && !AfterMetadataWord(lower, at))
            return false;
        if (close == std::string::npos)
            break;
        at = lower.find('"', close + 1);
    }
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
