// The threads of this process as the system lists them. A library that runs detached
// threads (Qt's thread pool) can stop them but not join them: a stopped thread may still be
// on its way out, running its clean-up, when the program ends, and what that clean-up frees
// is then reported as leaked. A program sees such threads out before it ends.
#pragma once
#include <string>
#include <vector>

namespace win {

// The system's ids of the threads of this process that carry the name (the name a thread
// gave itself, which the system keeps cut to 15 bytes).
std::vector<int> ThreadsNamed(const std::string &name);

// Waits until no thread of this process carries the name; false when timeoutMs passed
// first. The calling thread is not waited for.
bool WaitForThreadsToEnd(const std::string &name, int timeoutMs);

} // namespace win
