// The one error type of the data layer: a description and a negative
// number, the way the database providers report their failures.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "jet/core/error.h"

namespace db {

// Error numbers, chosen to match what the Access providers report for the
// same situations so that messages read as users know them.
namespace error_number {
constexpr std::int32_t kGeneral = -2147467259;           // unspecified provider error
constexpr std::int32_t kNoSuchTable = -2147217865;       // input table or query not found
constexpr std::int32_t kSyntax = -2147217900;            // the command text is not understood
constexpr std::int32_t kAuthentication = -2147217843;    // not a valid password
constexpr std::int32_t kConversion = -2147217913;        // data type mismatch
constexpr std::int32_t kIntegrity = -2147467259;         // a row breaks a rule of its table
constexpr std::int32_t kNoCurrentRecord = -2146825267;   // at the end or before the start
constexpr std::int32_t kObjectClosed = -2146824584;      // the object is closed
constexpr std::int32_t kObjectOpen = -2146824583;        // the object is already open
constexpr std::int32_t kArgument = -2146825287;          // an argument is out of range
constexpr std::int32_t kNotSupported = -2146825037;      // the operation is not allowed here
constexpr std::int32_t kProviderNotFound = -2146824582;  // the provider cannot be found
}  // namespace error_number

class Error : public std::runtime_error {
public:
    Error(std::string description, std::int32_t number, bool rowRefusal = false, std::string field = {})
        : std::runtime_error(description),
          description_(std::move(description)),
          number_(number),
          rowRefusal_(rowRefusal),
          field_(std::move(field)) {}
    const std::string& description() const { return description_; }
    std::int32_t number() const { return number_; }
    // True when only the row or value at hand was refused (a rule of the
    // table, a value a field cannot hold), so that later rows may go in.
    bool rowRefusal() const { return rowRefusal_; }
    // The field a row was refused for; empty when the rule is about no one
    // field.
    const std::string& field() const { return field_; }
    // What the engine failed for, when it did: lets a program tell a wrong
    // password, a damaged file and a file in use apart without the text.
    std::optional<jet::ErrorCode> cause() const { return cause_; }
    Error& because(jet::ErrorCode cause) {
        cause_ = cause;
        return *this;
    }

private:
    std::string description_;
    std::int32_t number_;
    bool rowRefusal_;
    std::string field_;
    std::optional<jet::ErrorCode> cause_;
};

// Translates an engine failure into the data layer's error.
Error fromEngine(const jet::Error& e);

// Runs `work` and returns what it returns; an engine failure is thrown as
// the data layer's error.
template <typename Work>
decltype(auto) throughEngine(Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const jet::Error& e) {
        throw fromEngine(e);
    }
}

// What a connection or recordset says when it is used while closed.
Error objectClosed();

}  // namespace db
