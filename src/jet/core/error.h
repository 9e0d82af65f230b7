// The one exception type of the engine. The code lets callers tell a wrong
// password from a damaged file without parsing text.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace jet {

enum class ErrorCode {
    Io,             // the operating system refused a read, write or lock
    NotADatabase,   // the file is not an Access database at all
    Corrupt,        // a structure inside the file contradicts itself
    Unsupported,    // a valid file uses something this engine cannot handle
    WrongPassword,  // the password is missing or does not match
    NotFound,       // a table or column that was asked for does not exist
    InUse,          // another writer holds the file
    Full,           // the file would grow past what its format allows
    ReadOnly,       // a write was attempted on a read-only database
    Constraint,     // a row breaks a rule of its table (key, required, size)
    Conversion,     // a value cannot be stored in a column of that type
    Usage,          // the caller used the API out of order
};

class Error : public std::runtime_error {
public:
    Error(ErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // A row refused for a rule of one of its fields also names the field,
    // for callers that keep the refused rows.
    Error(ErrorCode code, const std::string& message, std::string field)
        : std::runtime_error(message), code_(code), field_(std::move(field)) {}
    ErrorCode code() const noexcept { return code_; }
    // The field the refusal is about; empty when it is about no one field.
    const std::string& field() const noexcept { return field_; }

private:
    ErrorCode code_;
    std::string field_;
};

}  // namespace jet
