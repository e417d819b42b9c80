// Test access to the module doubles: load one under its system file name so that libraries
// find it among the loaded modules, read what was called, and set what it answers.
//
//   ModuleDouble desk("ovdesk.dll");
//   desk.SetReturnAfter("ovUpdateProgress", 3, 0);   // cancel at the fourth update
//   ... run the code under test ...
//   EXPECT_EQ(desk.Count("ovRefreshMI"), 1);
#pragma once
#include "double_abi.h"

#include "ovwin/module.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef OV_DOUBLES_DIR
#error "OV_DOUBLES_DIR must name the folder of the module doubles"
#endif

// Calls copies each record into this type, strings and arrays included, so it stays usable after
// the double is reset or unloaded, when the pointers in a DoubleCall no longer are.
struct RecordedCall {
    std::string name;
    std::vector<intptr_t> args;
    bool hasText = false;
    std::string text;
    std::vector<unsigned char> bytes;

    // Undoes the bit-pattern recording of a real argument, so it only makes sense for positions
    // recorded that way. For InputInitialColourGradientC those are 1 and 2 (zMin, zMax) and 6 and
    // 7 (the angles). A position past the recorded arguments throws std::out_of_range.
    double RealArg(size_t i) const { return std::bit_cast<double>(static_cast<int64_t>(args.at(i))); }
};

class ModuleDouble {
public:
    // fileName as the system names the module: "ovdesk.dll", "ovraster.rhl", "ovhue.dll".
    explicit ModuleDouble(const std::string& fileName)
        : ModuleDouble(fileName, OV_DOUBLES_DIR) {}
    // The same from a copy of the double in another folder.
    ModuleDouble(const std::string& fileName, const std::string& folder)
        : module_(win::LoadLibrary(folder + "/" + win::MapModuleFileName(fileName))) {
        if (!module_)
            throw std::runtime_error("cannot load the double " + fileName + ": " +
                                     win::LastLoaderMessage());
        Bind(count_, "doubleCallCount");
        Bind(at_, "doubleCallAt");
        Bind(reset_, "doubleReset");
        Bind(setReturn_, "doubleSetReturn");
        Bind(setReturnAfter_, "doubleSetReturnAfter");
        Bind(setElementSize_, "doubleSetElementSize");
        Bind(setText_, "doubleSetText");
        Bind(setBytes_, "doubleSetBytes");
        // The log and the scripts are static data of the module, so a double that was already
        // loaded could still hold an earlier user's calls and answers.
        reset_();
    }
    ~ModuleDouble() {
        // The reset must come first, because reset_ points into the module that the next line
        // releases.
        reset_();
        win::FreeLibrary(module_);
    }
    // A copy would release the same module handle a second time in its destructor.
    ModuleDouble(const ModuleDouble&) = delete;
    ModuleDouble& operator=(const ModuleDouble&) = delete;

    win::Module Handle() const { return module_; }

    // Gives the calls in the order they were made; an empty name selects all of them. Everything
    // is copied out, so later calls do not show up in a list already taken.
    std::vector<RecordedCall> Calls(const std::string& name = {}) const {
        std::vector<RecordedCall> calls;
        for (int i = 0, n = count_(); i < n; ++i) {
            const DoubleCall* c = at_(i);
            if (!name.empty() && name != c->name)
                continue;
            RecordedCall call;
            call.name = c->name;
            call.args.assign(c->args, c->args + c->argCount);
            // Keeps a call that had no text argument apart from one whose text was empty.
            call.hasText = c->text != nullptr;
            if (c->text)
                call.text = c->text;
            if (c->bytes)
                call.bytes.assign(c->bytes, c->bytes + c->byteCount);
            calls.push_back(std::move(call));
        }
        return calls;
    }
    int Count(const std::string& name) const { return static_cast<int>(Calls(name).size()); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& call : Calls())
            names.push_back(call.name);
        return names;
    }

    // Forgets the scripted answers, texts, bytes and element sizes along with the calls, so a test
    // has to set them again afterwards.
    void Reset() { reset_(); }
    void SetReturn(const std::string& name, intptr_t value) { setReturn_(name.c_str(), value); }
    void SetReturnAfter(const std::string& name, int calls, intptr_t value) {
        setReturnAfter_(name.c_str(), calls, value);
    }
    // Takes effect for calls made after it; a call already logged gains no bytes.
    void SetElementSize(const std::string& name, size_t bytes) {
        setElementSize_(name.c_str(), bytes);
    }
    void SetText(const std::string& name, intptr_t key, const std::string& text) {
        setText_(name.c_str(), key, text.c_str());
    }
    void SetBytes(const std::string& name, const void* data, size_t size) {
        setBytes_(name.c_str(), data, size);
    }

private:
    // The cast is unchecked: F has to be the double_abi.h typedef that belongs to the export
    // called name.
    template <typename F> void Bind(F& fn, const char* name) {
        fn = reinterpret_cast<F>(win::GetProcAddress(module_, name));
        if (!fn)
            throw std::runtime_error(std::string("double lacks ") + name);
    }

    win::Module module_;
    DoubleCallCountFn count_ = nullptr;
    DoubleCallAtFn at_ = nullptr;
    DoubleResetFn reset_ = nullptr;
    DoubleSetReturnFn setReturn_ = nullptr;
    DoubleSetReturnAfterFn setReturnAfter_ = nullptr;
    DoubleSetElementSizeFn setElementSize_ = nullptr;
    DoubleSetTextFn setText_ = nullptr;
    DoubleSetBytesFn setBytes_ = nullptr;
};
