// Checking a FileResult in a test: the failure's description goes into the
// test's message.
#pragma once

#include <gtest/gtest.h>

#include "jww/Drawing.h"

namespace morvane {

inline ::testing::AssertionResult Succeeded(const FileResult& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.Describe();
}

}  // namespace morvane
