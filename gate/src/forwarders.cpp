// ovgate's forwarders. Each export is a small assembly trampoline that jumps to the cached
// address of its target entry; the first call of an export goes through one slow path that
// loads the target library from the facade's own folder, binds the entry by name and caches
// it. Because the trampoline never touches the argument registers or the stack, one
// mechanism forwards every signature unchanged, exactly as the target receives it.
#include "gate_entries.def"

#include "ovwin/export.h"
#include "ovwin/module.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace {

enum Library : int64_t { Cells = 0, Terra = 1 };

}  // namespace

// One descriptor per export; the trampolines address them by symbol, so they have C names.
extern "C" {
struct GateEntry {
    std::atomic<void*> address;  // the bound target entry, null until found
    const char* target;
    int64_t library;
    int64_t missingWhole;
    double missingReal;
};
}
static_assert(offsetof(GateEntry, address) == 0);
static_assert(offsetof(GateEntry, missingWhole) == 24);
static_assert(offsetof(GateEntry, missingReal) == 32);

#define OV_GATE_DESCRIPTOR(name, lib, target, whole, real)                                       \
    __attribute__((visibility("hidden"), used))                                                  \
    GateEntry ovgateEntry_##name = {{nullptr}, target, lib, whole, real};
extern "C" {
OV_GATE_ENTRIES(OV_GATE_DESCRIPTOR)
}

namespace {

struct Libraries {
    std::mutex mutex;
    win::Module modules[2] = {nullptr, nullptr};

    ~Libraries() {
        // bvcells first, then bvterra, as the facade frees them when it is unloaded.
        for (win::Module& module : modules)
            if (module) {
                win::FreeLibrary(module);
                module = nullptr;
            }
    }
};

Libraries& libraries() {
    static Libraries state;
    return state;
}

// The facade's own folder, always absolute: the targets are never searched for elsewhere.
std::string FacadeFolder() {
    return win::DirectoryOf(win::ModulePathOf(reinterpret_cast<const void*>(&FacadeFolder)));
}

}  // namespace

extern "C" __attribute__((visibility("hidden"), used)) void* ovgateResolve(GateEntry* entry) {
    Libraries& libs = libraries();
    std::lock_guard<std::mutex> lock(libs.mutex);
    if (void* known = entry->address.load(std::memory_order_acquire))
        return known;
    win::Module& module = libs.modules[entry->library];
    if (!module) {
        static const char* const kFileNames[2] = {"bvcells.dll", "bvterra.dll"};
        std::string folder = FacadeFolder();
        if (folder.empty() || folder[0] != '/')
            return nullptr;
        module = win::LoadLibrary(folder + win::MapModuleFileName(kFileNames[entry->library]));
        if (!module)
            return nullptr;  // tried again on the next call
    }
    void* address = win::GetProcAddress(module, entry->target);
    if (address)
        entry->address.store(address, std::memory_order_release);
    return address;
}

// The shared slow path. On entry r11 holds the descriptor and every argument register is as
// the caller left it; they are saved around the resolver and restored before the jump.
asm(R"(
    .text
    .p2align 4
    .type ovgateSlowPath,@function
ovgateSlowPath:
    pushq %rbp
    movq %rsp, %rbp
    subq $208, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movq %r11, 56(%rsp)
    movaps %xmm0, 64(%rsp)
    movaps %xmm1, 80(%rsp)
    movaps %xmm2, 96(%rsp)
    movaps %xmm3, 112(%rsp)
    movaps %xmm4, 128(%rsp)
    movaps %xmm5, 144(%rsp)
    movaps %xmm6, 160(%rsp)
    movaps %xmm7, 176(%rsp)
    movq %r11, %rdi
    call ovgateResolve
    movq %rax, %r10
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movq 56(%rsp), %r11
    movaps 64(%rsp), %xmm0
    movaps 80(%rsp), %xmm1
    movaps 96(%rsp), %xmm2
    movaps 112(%rsp), %xmm3
    movaps 128(%rsp), %xmm4
    movaps 144(%rsp), %xmm5
    movaps 160(%rsp), %xmm6
    movaps 176(%rsp), %xmm7
    leave
    testq %r10, %r10
    jz 1f
    jmp *%r10
1:
    movq 24(%r11), %rax
    movsd 32(%r11), %xmm0
    ret
    .size ovgateSlowPath, .-ovgateSlowPath
)");

#define OV_GATE_TRAMPOLINE(name, lib, target, whole, real)                                       \
    asm(".text\n"                                                                                \
        ".p2align 4\n"                                                                           \
        ".globl " #name "\n"                                                                     \
        ".type " #name ",@function\n" #name ":\n"                                                \
        "    movq ovgateEntry_" #name "(%rip), %r11\n"                                           \
        "    testq %r11, %r11\n"                                                                 \
        "    jz 1f\n"                                                                            \
        "    jmp *%r11\n"                                                                        \
        "1:  leaq ovgateEntry_" #name "(%rip), %r11\n"                                           \
        "    jmp ovgateSlowPath\n"                                                               \
        ".size " #name ", .-" #name "\n");
OV_GATE_ENTRIES(OV_GATE_TRAMPOLINE)
