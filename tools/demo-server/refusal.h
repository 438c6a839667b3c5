#pragma once

#include <stdexcept>
#include <string>

namespace demo {

// A request the server turns down: the HTTP status and the German text that
// goes into the answer's "error" member.
class Refusal : public std::runtime_error {
public:
    Refusal(int status, const std::string &message) : std::runtime_error(message), m_status(status)
    {}
    int status() const { return m_status; }

private:
    int m_status;
};

} // namespace demo
