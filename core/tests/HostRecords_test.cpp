#include "core/HostRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/dm_EcMain.h"
#include "foundation/QorExcept.h"

namespace {

TEST(HostRecords, TextFieldsStayInsideTheirWidth) {
  HostEmployee e{};
  std::memset(&e, 'x', sizeof e);
  ec::SetHostText(e.id, std::string(40, 'A'));
  EXPECT_EQ(std::string(30, 'A'), ec::HostText(e.id));
  EXPECT_EQ('\0', e.id[30]);
  EXPECT_EQ('x', static_cast<char>(e.kind));  // the byte behind the field is not touched
  ec::SetHostText(e.id, "T01");
  for (int i = 3; i < 31; ++i) EXPECT_EQ('\0', e.id[i]) << i;
  // A field without its NUL is read no further than its width.
  std::memset(e.id, 'B', sizeof e.id);
  EXPECT_EQ(std::string(31, 'B'), ec::HostText(e.id));
}

TEST(HostRecords, LengthRule) {
  const HostContact contacts[2] = {};
  struct Case {
    const void* data;
    int length;
    bool passes;
  } cases[] = {
      {nullptr, 5, true},        {contacts, 0, true},   {contacts, 82, true},   {contacts, 164, true},
      {contacts, 83, false},     {contacts, -82, false}, {contacts, 81, false},
      // Negative lengths, also those whose unsigned value is a multiple of the size.
      {contacts, -78, false},    {nullptr, -78, false},  {contacts, INT32_MIN, false}, {nullptr, -1, false},
  };
  for (const Case& c : cases) {
    int code = 0;
    try {
      EcMain::CheckSize(c.data, c.length, sizeof(HostContact));
    } catch (const QorExceptBase& e) {
      code = e.GetCode();
    }
    EXPECT_EQ(c.passes ? 0 : 3, code) << c.length;
  }
  // A record that is read must be there.
  EXPECT_THROW(EcMain::RequireRecord(static_cast<const HostContact*>(nullptr), 0), QorExceptBase);
  EXPECT_THROW(EcMain::RequireRecord(contacts, 0), QorExceptBase);
  EXPECT_EQ(contacts, EcMain::RequireRecord(contacts, 164));
}

}  // namespace
