/*
 * Carries Windows-style module calls over to the dlopen family. Names are first mapped from .dll
 * and .exe to their local form, then matched without regard to case, either among files on disk or
 * among the modules already loaded. Failures are reported through the thread's last error, and a
 * failed load also leaves the loader's own text in a per-thread string.
 */
#include "ovwin/export.h"
#include "ovwin/last_error.h"
#include "ovwin/module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace win {

namespace {

thread_local std::string loaderMessage;

bool EndsWithNoCase(const std::string& text, const char* suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    // The size test comes first, so the pointer to the tail does not fall before the start of a
    // short text.
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file in folder (empty: the current one) whose name equals name without regard to case,
// as the Windows loader finds it; the exact name first, then the first in name order.
std::string FileNoCase(const std::string& folder, const std::string& name) {
    // The folder is joined as it stands, so it must be empty or end in a slash, as DirectoryOf
    // returns it.
    const std::string exact = folder + name;
    if (IsFile(exact))
        return exact;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::string();
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0 || !IsFile(folder + entry->d_name))
            continue;
        // readdir has no fixed order; keeping the smallest name makes the choice repeatable. With
        // FOO.so and Foo.so present, foo.so finds FOO.so.
        if (best.empty() || std::string(entry->d_name) < best)
            best = entry->d_name;
    }
    ::closedir(dir);
    return best.empty() ? std::string() : folder + best;
}

struct Search {
    const std::string* wanted;  // file name or full path
    bool byPath;
    std::string found;
};

// Callback of dl_iterate_phdr: a nonzero result stops the walk, so the first match wins. Entries
// without a name, such as the main program, are passed over.
int VisitModule(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    if (!info->dlpi_name || !*info->dlpi_name)
        return 0;
    std::string name = info->dlpi_name;
    bool match = search->byPath ? name == *search->wanted
                                : strcasecmp(BaseName(name).c_str(), search->wanted->c_str()) == 0;
    if (match) {
        search->found = name;
        return 1;
    }
    return 0;
}

}  // namespace

OV_EXPORT std::string MapModuleFileName(const std::string& name) {
    if (EndsWithNoCase(name, ".dll"))
        return name.substr(0, name.size() - 4) + ".so";
    if (EndsWithNoCase(name, ".exe"))
        return name.substr(0, name.size() - 4);
    return name;
}

OV_EXPORT std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

OV_EXPORT std::string ModulePathOf(const void* address) {
    Dl_info info;
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

OV_EXPORT std::string ProgramDirectory() {
    // The function looks up its own address, so the answer is the folder of the binary this code
    // is linked into.
    return DirectoryOf(ModulePathOf(reinterpret_cast<const void*>(&ProgramDirectory)));
}

OV_EXPORT std::string LastLoaderMessage() { return loaderMessage; }

OV_EXPORT Module LoadLibrary(const std::string& path) {
    std::string mapped = MapModuleFileName(path);
    if (mapped.empty()) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    std::string candidate = mapped;
    // A bare name is tried beside this binary, then in the current folder, then through the
    // loader's search path. A name with a slash is looked for in its own folder only.
    if (mapped.find('/') == std::string::npos) {
        candidate = FileNoCase(ProgramDirectory(), mapped);
        if (candidate.empty())
            candidate = FileNoCase("./", mapped);
        if (candidate.empty())
            candidate = mapped;  // leave it to the loader's search path
    } else if (std::string found = FileNoCase(DirectoryOf(mapped), BaseName(mapped)); !found.empty()) {
        candidate = found;
    }
    // Clears an older error, so the text read after a failure belongs to this dlopen.
    dlerror();
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        loaderMessage = message ? message : "";
        // A file that is there but does not load is a bad module, not a missing one.
        SetLastError(IsFile(candidate) ? kErrorBadExeFormat : kErrorModNotFound);
        return nullptr;
    }
    loaderMessage.clear();
    return handle;
}

OV_EXPORT bool FreeLibrary(Module module) {
    if (!module) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    return dlclose(module) == 0;
}

// A module found by name is borrowed: no reference is added for the caller, so it must not be
// released with FreeLibrary.
OV_EXPORT Module GetModuleHandle(const std::string& fileName) {
    if (fileName.empty())
        return dlopen(nullptr, RTLD_LAZY);
    std::string mapped = MapModuleFileName(fileName);
    // With a slash the whole path must match exactly; without one only the file name counts, in
    // any case.
    Search search{&mapped, mapped.find('/') != std::string::npos, {}};
    dl_iterate_phdr(VisitModule, &search);
    if (search.found.empty()) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    // RTLD_NOLOAD hands out the loaded module and counts one reference; give it back at once
    // so that finding a module never keeps it loaded.
    void* handle = dlopen(search.found.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    dlclose(handle);
    return handle;
}

OV_EXPORT void* GetProcAddress(Module module, const char* name) {
    if (!module || !name) {
        SetLastError(kErrorInvalidHandle);
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module, name);
    // A symbol whose address is null is reported like a missing one.
    if (!symbol)
        SetLastError(kErrorProcNotFound);
    return symbol;
}

OV_EXPORT void* GetProcByNumber(Module module, int number) {
    char name[32];
    std::snprintf(name, sizeof name, OV_NUMBERED_ENTRY_PREFIX "%d", number);
    return GetProcAddress(module, name);
}

OV_EXPORT std::string ModuleFileName(Module module) {
    if (!module)
        return std::string();
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return std::string();
    // The main program has an empty name in the link map and so yields an empty text.
    if (!*map->l_name)
        return std::string();
    char resolved[PATH_MAX];
    return realpath(map->l_name, resolved) ? std::string(resolved) : std::string(map->l_name);
}

}  // namespace win
