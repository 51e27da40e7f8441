#include "eprom/image_report.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The check value that the CRC-32's definition gives for the nine digits "123456789".
TEST(Crc32, GivesTheStandardCheckValue) {
  constexpr std::string_view DIGITS = "123456789";
  EXPECT_EQ(crc32_of({reinterpret_cast<const uint8_t*>(DIGITS.data()), DIGITS.size()}), 0xCBF43926u);
  EXPECT_EQ(crc32_of({}), 0u);
}

}  // namespace
