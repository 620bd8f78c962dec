#pragma once
#include <stdexcept>
#include <string>

namespace korven {

// A stored text that cannot be converted to the requested kind (hexadecimal or float values).
class TConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A settings write that could not be carried out: invalid section, key or value text, or the
// file could not be replaced. The file on disk is left as it was.
class TIniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace korven
