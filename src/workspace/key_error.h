// Thrown by lookups that find nothing; its message is the text form of the
// key. The binding layer turns it into Python's KeyError.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvanel {

class key_error : public std::runtime_error {
public:
    explicit key_error(const std::string& key_text) : std::runtime_error(key_text) {}
};

}  // namespace dorvanel
