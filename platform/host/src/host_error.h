// A statement or expression the host refuses or cannot carry out. Thrown inside the host
// library only; the automation members turn it into a failed call with its text.
#pragma once
#include <stdexcept>
#include <string>

namespace ovhost {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string &text) : std::runtime_error(text) {}
};

} // namespace ovhost
