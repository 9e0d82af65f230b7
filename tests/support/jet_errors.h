// What the tests ask of an engine error: that an operation throws one, with
// which code and saying what.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "jet/core/error.h"

namespace testsupport {

// Whether `operation` throws a jet::Error of `code` (any code when none is
// given) whose text holds each of `says`.
template <class Operation>
::testing::AssertionResult throwsJetError(Operation&& operation, std::optional<jet::ErrorCode> code,
                                          std::initializer_list<std::string_view> says = {}) {
    try {
        operation();
    } catch (const jet::Error& e) {
        const std::string_view what = e.what();
        if (code && e.code() != *code)
            return ::testing::AssertionFailure() << "error code " << static_cast<int>(e.code()) << ": " << what;
        for (std::string_view s : says)
            if (what.find(s) == std::string_view::npos)
                return ::testing::AssertionFailure() << "[" << s << "] is not in: " << what;
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "nothing was thrown";
}

}  // namespace testsupport
