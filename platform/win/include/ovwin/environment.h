// Environment values the system reads.
#pragma once
#include <string>

namespace win {

// The value of an environment variable; empty when unset.
std::string GetEnvironmentVariable(const std::string& name);

// The user's name as "\Ov\Created By" records it: USERNAME, else USER; empty when neither.
std::string UserName();

}  // namespace win
