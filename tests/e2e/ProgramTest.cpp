#include <gtest/gtest.h>

#include <filesystem>

TEST(Program, IsBuilt) { EXPECT_TRUE(std::filesystem::exists(MGVL_EXECUTABLE)); }
