// The index that finds a text among many at once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run/rotation/text_index.h"

namespace kestrion {
namespace {

TEST(TextIndex, GivesTheFirstPositionOfEachTextAndRefusesRepeats) {
  const std::vector<std::string> texts = {"S.000", "", "s.000", "S.000", ".ANS", "", "C:\\NOW\\S"};
  TextIndex index(texts.size());
  std::vector<bool> added;
  for (const std::string& text : texts) added.push_back(index.Add(text));
  EXPECT_EQ(added, (std::vector<bool>{true, true, true, false, true, false, true}));
  struct Case {
    std::string text;
    std::optional<std::size_t> position;
  } cases[] = {{"S.000", 0}, {"", 1}, {"s.000", 2}, {".ANS", 4}, {"C:\\NOW\\S", 6},
               {"S.00", std::nullopt}, {"S.0000", std::nullopt}, {".ans", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(index.Find(c.text), c.position) << c.text;
}

TEST(TextIndex, HoldsAsManyAsItHasRoomForAndStartsAnewWhenReset) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back(std::to_string(i * 7919));
  TextIndex index(texts.size());
  for (const std::string& text : texts) ASSERT_TRUE(index.Add(text));
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(index.Find(texts[i]), i);
  EXPECT_EQ(index.Find("1"), std::nullopt);
  index.Reset(1);
  EXPECT_EQ(index.Find(texts[0]), std::nullopt);
  EXPECT_TRUE(index.Add(texts[5]));
  EXPECT_EQ(index.Find(texts[5]), 0u);
}

}  // namespace
}  // namespace kestrion
