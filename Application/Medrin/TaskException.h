// The node-command failure that test stages and the wizard catch; its text is shown to the user.
#pragma once
#include <stdexcept>
#include <string>

namespace medrin {

class CTaskException : public std::runtime_error {
public:
    explicit CTaskException(const std::string& text) : std::runtime_error(text) {}
    std::string GetErrorMessage() const { return what(); }
};

}  // namespace medrin
