// A reader cut off at its budget. (What a header's budget adds up to:
// platform/picture_header/tests/file_budget_test.cpp; every decoder's refusal
// of a file past it: load_failure_test.cpp.)

#include <QBuffer>
#include <gtest/gtest.h>

#include "render/decode/decode_budget.h"

namespace LM {
namespace {

// Bytes read again after a seek back count too.
TEST(DecodeBudget, TheBudgetedDeviceEndsAtItsBudget) {
  QByteArray bytes(100, 'x');
  QBuffer inner(&bytes);
  ASSERT_TRUE(inner.open(QIODevice::ReadOnly));
  CBudgetedDevice device(&inner, 150);
  EXPECT_EQ(device.read(100).size(), 100);
  EXPECT_FALSE(device.Exhausted());
  ASSERT_TRUE(device.seek(0));
  EXPECT_EQ(device.read(100).size(), 50);
  EXPECT_TRUE(device.Exhausted());
  EXPECT_TRUE(device.read(10).isEmpty());
}

}  // namespace
}  // namespace LM
