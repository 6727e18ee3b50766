/*
 * Checks DictionaryValue's typed setters and getters and its key order. A getter succeeds only for
 * the stored kind, with two exceptions: an integer also reads as a double, and a string reads
 * either wide or as UTF-8. A failed read leaves the output untouched. A setter on an existing key
 * replaces both the value and its kind. Iteration visits keys in byte order, so uppercase names
 * come before lowercase ones.
 */
#include "platform/base/dictionary_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::DictionaryValue;
using base::Value;

TEST(DictionaryValueTest, TypedAccessRefusesOtherKinds) {
  DictionaryValue values;
  values.SetBoolean("flag", true);
  values.SetInteger("UpdatePlugin", 17);
  values.SetDouble("ratio", 2.5);
  values.SetString("name", L"\u56fe\u7247");

  EXPECT_EQ(values.Find("flag")->type(), Value::Type::BOOLEAN);
  EXPECT_EQ(static_cast<int>(values.Find("UpdatePlugin")->type()), 2);
  EXPECT_EQ(static_cast<int>(values.Find("ratio")->type()), 3);
  EXPECT_EQ(static_cast<int>(values.Find("name")->type()), 4);

  int number = -1;
  EXPECT_TRUE(values.GetInteger("UpdatePlugin", &number));
  EXPECT_EQ(number, 17);
  number = -1;
  EXPECT_FALSE(values.GetInteger("ratio", &number));
  EXPECT_FALSE(values.GetInteger("flag", &number));
  EXPECT_FALSE(values.GetInteger("missing", &number));
  EXPECT_EQ(number, -1);

  bool flag = false;
  EXPECT_FALSE(values.GetBoolean("UpdatePlugin", &flag));
  EXPECT_TRUE(values.GetBoolean("flag", &flag));
  EXPECT_TRUE(flag);

  double ratio = 0;
  EXPECT_TRUE(values.GetDouble("UpdatePlugin", &ratio));  // an integer reads as a double
  EXPECT_EQ(ratio, 17.0);

  std::wstring wide;
  std::string narrow;
  EXPECT_TRUE(values.GetString("name", &wide));
  EXPECT_EQ(wide, L"\u56fe\u7247");
  EXPECT_TRUE(values.GetString("name", &narrow));
  // The narrow form is the UTF-8 encoding of the stored wide string.
  EXPECT_EQ(narrow, "\xe5\x9b\xbe\xe7\x89\x87");
  EXPECT_FALSE(values.GetString("UpdatePlugin", &narrow));

  values.SetString("UpdatePlugin", std::string_view("text"));  // replaces, kind and all
  EXPECT_FALSE(values.GetInteger("UpdatePlugin", &number));
  // Four keys remain, so replacing a value did not add a fifth entry.
  EXPECT_EQ(values.size(), 4u);
  EXPECT_TRUE(values.Remove("UpdatePlugin"));
  EXPECT_FALSE(values.Remove("UpdatePlugin"));
  EXPECT_FALSE(values.HasKey("UpdatePlugin"));
}

TEST(DictionaryValueTest, WalksKeysInByteOrder) {
  DictionaryValue values;
  for (const char* key : {"UpdateRedbar", "LanguagerID", "UpdatePlugin", "a", "Z", "a.b"})
    values.SetInteger(key, 0);
  std::vector<std::string> keys;
  for (const auto& [key, value] : values) keys.push_back(key);
  // 'Z' (0x5A) sorts before 'a' (0x61), and "a" comes before "a.b" because it is a prefix of it.
  EXPECT_EQ(keys, (std::vector<std::string>{"LanguagerID", "UpdatePlugin", "UpdateRedbar", "Z",
                                            "a", "a.b"}));
}

}  // namespace
