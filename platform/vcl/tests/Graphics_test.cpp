/*
 * Checks the conversion between a font's point size and its height, at four height units to three
 * points.
 */
#include "platform/vcl/Graphics.h"

#include <gtest/gtest.h>

TEST(TFont, SizeInPointsRoundTripsThroughHeight) {
  TFont font;
  for (int points : {6, 7, 8, 9, 10, 11, 12, 14, 16, 20}) {
    font.SetSize(points);
    EXPECT_EQ(font.Size(), points);
  }
  font.SetSize(10);
  EXPECT_EQ(font.Height, -13);
  font.Height = 16;  // a positive height counts the same
  EXPECT_EQ(font.Size(), 12);
}
