// Modules: loading by path, finding a loaded module by file name, binding by name or number.
//
// The code keeps the Windows file names of the modules ("ovdesk.dll", "ovraster.rhl",
// "Kestrane.exe"); every call here maps them with MapModuleFileName first.
#pragma once
#include <string>

namespace win {

using Module = void*;  // a dlopen handle; nullptr is no module

// "x.dll" -> "x.so", "x.exe" -> "x"; every other name stays as it is. Case of the extension
// is ignored; directories are kept.
std::string MapModuleFileName(const std::string& name);

// Loads a module by path (a name without a folder is looked for in the program directory,
// the folder of platform/win itself, then in the current folder, then by the loader's rules).
// As on Windows, a file whose name differs only in case is taken when the exact name is
// absent ("vectorize.DLL" loads Vectorize.so). RTLD_LOCAL. nullptr and last error
// kErrorModNotFound (or kErrorBadExeFormat) on failure.
Module LoadLibrary(const std::string& path);

// Drops one reference taken by LoadLibrary. Returns false for a null module.
bool FreeLibrary(Module module);

// Finds a module that is already loaded in the process by its file name (without folder,
// compared without regard to case, after MapModuleFileName) or by its full path. Never loads.
// An empty name gives the main program. The handle holds no reference.
Module GetModuleHandle(const std::string& fileName);

// Binds an exported entry point by name; nullptr and kErrorProcNotFound when absent.
void* GetProcAddress(Module module, const char* name);

// Binds the numbered entry point (see OV_NUMBERED_ENTRY in export.h).
void* GetProcByNumber(Module module, int number);

// The full path of the module that holds the given address (pass the address of a function
// or variable of the calling library); empty when unknown.
std::string ModulePathOf(const void* address);

// The full path of a loaded module; empty when unknown.
std::string ModuleFileName(Module module);

// The program directory: the folder of platform/win's own library, with a trailing "/".
std::string ProgramDirectory();

// The loader's text for the last failed LoadLibrary of this thread.
std::string LastLoaderMessage();

// "/a/b/c.so" -> "/a/b/"; a name without "/" gives "".
std::string DirectoryOf(const std::string& path);

}  // namespace win
