/*
 * Turns an engine failure into the data layer's Error. worded picks a message prefix and an error
 * number from the engine's code, and fromEngine records that code as the cause so callers can tell
 * failures apart without reading the text.
 */
#include "db/error.h"

#include "jet/core/error.h"

namespace db {

namespace {

Error worded(const jet::Error& e) {
    using jet::ErrorCode;
    switch (e.code()) {
        case ErrorCode::WrongPassword:
            return Error(std::string("Not a valid password: ") + e.what() + ".", error_number::kAuthentication);
        case ErrorCode::NotFound: return Error(std::string(e.what()) + ".", error_number::kGeneral);
        case ErrorCode::NotADatabase:
            return Error(std::string("Unrecognized database format: ") + e.what() + ".", error_number::kGeneral);
        // Only conversion and constraint failures are marked as row refusals, so a loader may keep
        // going after them; a constraint also carries the engine's field name along.
        case ErrorCode::Conversion: return Error(std::string(e.what()) + ".", error_number::kConversion, true);
        case ErrorCode::Constraint:
            return Error(std::string(e.what()) + ".", error_number::kIntegrity, true, e.field());
        case ErrorCode::InUse:
            return Error(std::string("Could not use the database: ") + e.what() + ".", error_number::kGeneral);
        default: return Error(std::string(e.what()) + ".", error_number::kGeneral);
    }
}

}  // namespace

Error fromEngine(const jet::Error& e) { return worded(e).because(e.code()); }

Error objectClosed() {
    return Error("Operation is not allowed when the object is closed.", error_number::kObjectClosed);
}

}  // namespace db
