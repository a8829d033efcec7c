#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <streambuf>

// Catches what the handles write to std::cout while a test runs.
class CoutCapture : public testing::Test {
protected:
    void SetUp() override { saved = std::cout.rdbuf(captured.rdbuf()); }
    void TearDown() override { std::cout.rdbuf(saved); }

    std::ostringstream captured;
    std::streambuf* saved = nullptr;
};
