/*
 * Checks that Windows-1250 bytes become UTF-8 and that an undefined byte becomes the replacement
 * character U+FFFD.
 */
#include "platform/report/QRText.h"

#include <gtest/gtest.h>

TEST(QRText, Cp1250BecomesUtf8) {
  EXPECT_EQ(qr::Cp1250ToUtf8("Árvíztűrő tükörfúrógép ŐŰ"),
            "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p \xC5\x90\xC5\xB0");
  EXPECT_EQ(qr::Cp1250ToUtf8(std::string("a\x98z", 3)), "a\xEF\xBF\xBDz");  // 0x98 is undefined
}
