/*
 * Keeps one log of calls and one set of scripted answers for the module it is built into. An entry
 * point calls Record, which stores the call, counts it and picks the answer; TextFor and BytesFor
 * hand out scripted texts and bytes. The exported functions at the end let a test read the log and
 * set the scripts. All of them share one state behind a mutex that is not recursive, so none may
 * call another while holding it.
 */
#include "recorder.h"

#include "ovwin/export.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace doubles {

namespace {

// Owns the data of one call; view holds pointers into the other members, so an element must not be
// moved or changed once view is filled.
struct StoredCall {
    std::string name;
    std::vector<intptr_t> args;
    bool hasText = false;
    std::string text;
    std::vector<unsigned char> bytes;
    DoubleCall view{};
};

// set tells a scripted 0 from no script at all, and a negative afterCalls means that no switch of
// answer is planned.
struct Plan {
    intptr_t value = 0;
    bool set = false;
    int afterCalls = -1;
    intptr_t afterValue = 0;
};

struct State {
    std::mutex mutex;
    std::deque<StoredCall> calls;  // a deque keeps the views' pointers valid as it grows
    std::map<std::string, Plan> plans;
    std::map<std::string, size_t> elementSizes;
    std::map<std::string, int> callCounts;
    std::map<std::pair<std::string, intptr_t>, std::string> texts;
    std::map<std::string, std::vector<unsigned char>> bytes;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

intptr_t Record(const char* name, std::initializer_list<intptr_t> args, const char* text,
                const void* array, size_t elements, intptr_t fallback) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    StoredCall& call = s.calls.emplace_back();
    call.name = name;
    call.args.assign(args.begin(), args.end());
    if (text) {
        call.hasText = true;
        call.text = text;
    }
    // Without an element size the array is not read at all. With size 8 and 3 elements, 24 bytes
    // are copied.
    auto size = s.elementSizes.find(name);
    if (array && size != s.elementSizes.end()) {
        auto* first = static_cast<const unsigned char*>(array);
        call.bytes.assign(first, first + size->second * elements);
    }
    // Filled last, because assigning to the strings or vectors afterwards could move the memory
    // these pointers refer to. Arguments past the eighth stay in args but do not reach the view.
    call.view.name = call.name.c_str();
    call.view.argCount = static_cast<int>(call.args.size() > 8 ? 8 : call.args.size());
    for (int i = 0; i < call.view.argCount; ++i)
        call.view.args[i] = call.args[i];
    call.view.text = call.hasText ? call.text.c_str() : nullptr;
    call.view.bytes = call.bytes.empty() ? nullptr : call.bytes.data();
    call.view.byteCount = call.bytes.size();

    int made = ++s.callCounts[name];
    auto plan = s.plans.find(name);
    if (plan == s.plans.end())
        return fallback;
    // The planned switch wins over the plain answer. With afterCalls 3, calls one to three get the
    // set value or the fallback, and the fourth, where made is 4, gets afterValue; with 0 the
    // first call already does.
    if (plan->second.afterCalls >= 0 && made > plan->second.afterCalls)
        return plan->second.afterValue;
    return plan->second.set ? plan->second.value : fallback;
}

// The pointer refers to the stored string, so it lasts until that text is set again or the double
// is reset.
const char* TextFor(const char* name, intptr_t key) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.texts.find({name, key});
    return found == s.texts.end() ? nullptr : found->second.c_str();
}

// Looking up a name with no bytes adds an empty entry, which gives the reference something to
// refer to. It stays valid until doubleReset.
const std::vector<unsigned char>& BytesFor(const char* name) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.bytes[name];
}

}  // namespace doubles

using doubles::state;

extern "C" {

OV_EXPORT int doubleCallCount() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return static_cast<int>(state().calls.size());
}

OV_EXPORT const DoubleCall* doubleCallAt(int index) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (index < 0 || static_cast<size_t>(index) >= state().calls.size())
        return nullptr;
    return &state().calls[static_cast<size_t>(index)].view;
}

// Call counts restart too, so a later doubleSetReturnAfter counts from zero. Every pointer
// obtained from doubleCallAt, TextFor or BytesFor is invalid after this.
OV_EXPORT void doubleReset() {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
    s.plans.clear();
    s.elementSizes.clear();
    s.callCounts.clear();
    s.texts.clear();
    s.bytes.clear();
}

// Leaves a switch set by doubleSetReturnAfter in place, so the two can be combined in either
// order.
OV_EXPORT void doubleSetReturn(const char* name, intptr_t value) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto& plan = state().plans[name];
    plan.value = value;
    plan.set = true;
}

OV_EXPORT void doubleSetReturnAfter(const char* name, int calls, intptr_t value) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto& plan = state().plans[name];
    plan.afterCalls = calls;
    plan.afterValue = value;
}

OV_EXPORT void doubleSetElementSize(const char* name, size_t bytes) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().elementSizes[name] = bytes;
}

OV_EXPORT void doubleSetText(const char* name, intptr_t key, const char* text) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().texts[{name, key}] = text ? text : "";
}

OV_EXPORT void doubleSetBytes(const char* name, const void* data, size_t size) {
    std::lock_guard<std::mutex> lock(state().mutex);
    auto* first = static_cast<const unsigned char*>(data);
    state().bytes[name].assign(first, first + size);
}
}
