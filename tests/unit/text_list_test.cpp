// The packed lists of texts a run keeps per file: every text given back whole,
// in order, across blocks, and still where it was after more are added.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "run/rotation/file_operations.h"
#include "run/rotation/screen_copy.h"
#include "run/rotation/text_list.h"

namespace kestrion {
namespace {

TEST(TextList, GivesBackEveryTextWholeAndInOrderAcrossBlocks) {
  // Short texts that fill several 1 KB blocks, empty ones, one that ends a
  // block exactly, and ones longer than a block.
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) texts.push_back("copy C:\\SETS\\7." + std::to_string(i));
  texts.insert(texts.begin() + 7, "");
  texts.push_back(std::string(1024, 'b'));
  texts.push_back("");
  texts.push_back(std::string(3000, 'c'));
  texts.push_back("after the long ones");
  TextList list;
  list.Reserve(10);
  std::vector<std::string_view> first_views;
  for (const std::string& text : texts) {
    list.Add(text);
    first_views.push_back(list[list.size() - 1]);
  }
  ASSERT_EQ(list.size(), texts.size());
  std::vector<std::string> back;
  for (std::size_t i = 0; i < list.size(); ++i) back.emplace_back(list[i]);
  EXPECT_EQ(back, texts);
  // A text handed out stays where it was while the list grows (an empty one
  // has no bytes to stay anywhere).
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i].empty()) {
      EXPECT_EQ(first_views[i].data(), list[i].data()) << i;
    }
    EXPECT_EQ(first_views[i], texts[i]) << i;
  }
}

// A list looks for a text from the block it read last: reads in any order
// give the same texts, across blocks and past texts longer than a block.
TEST(TextList, GivesTheSameTextsReadInAnyOrder) {
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back("C:\\NOW\\S." + std::to_string(i) + ".OLD");
  texts.insert(texts.begin() + 50, std::string(2000, 'x'));
  texts.insert(texts.begin() + 120, "");
  TextList list;
  for (const std::string& text : texts) list.Add(text);
  const std::size_t n = texts.size();
  std::vector<std::size_t> forward, backward, scattered, pairs;
  for (std::size_t i = 0; i < n; ++i) {
    forward.push_back(i);
    backward.push_back(n - 1 - i);
    scattered.push_back((i * 97) % n);
    pairs.push_back(i % 2 == 0 ? i / 2 : n - 1 - i / 2);
  }
  for (const std::vector<std::size_t>* order : {&backward, &scattered, &forward, &pairs}) {
    for (std::size_t i : *order) EXPECT_EQ(list[i], texts[i]) << i;
  }
}

TEST(TextList, ANewListIsEmpty) {
  TextList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.size(), 0u);
  list.Add("");
  EXPECT_FALSE(list.empty());
  EXPECT_EQ(list[0], "");
}

TEST(TextList, CopiesAndSetAsideFilesKeepTheirPairs) {
  CopyList copies;
  copies.Reserve(2);
  EXPECT_TRUE(copies.empty());
  copies.Add("copy C:\\SETS\\7.000 C:\\NOW\\S.000 > nul", "C:\\NOW\\S.000");
  copies.Add("copy C:\\SETS\\7.ANS C:\\NOW\\S.ANS > nul", "C:\\NOW\\S.ANS");
  std::string seen;
  for (const CopyStep& copy : copies) {
    seen += std::string(copy.command) + " | " + std::string(copy.target) + "\n";
  }
  EXPECT_EQ(seen,
            "copy C:\\SETS\\7.000 C:\\NOW\\S.000 > nul | C:\\NOW\\S.000\n"
            "copy C:\\SETS\\7.ANS C:\\NOW\\S.ANS > nul | C:\\NOW\\S.ANS\n");
  EXPECT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1].target, "C:\\NOW\\S.ANS");

  SetAsideList aside;
  aside.Reserve(1);
  aside.Add("C:\\NOW\\S.000", "C:\\NOW\\~KS00000.OLD");
  aside.Add("C:\\NOW\\S.ANS", "C:\\NOW\\~KS00001.OLD");
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_EQ(std::string(aside.Path(0)) + " " + std::string(aside.AsidePath(0)) + " " +
                std::string(aside.Path(1)) + " " + std::string(aside.AsidePath(1)),
            "C:\\NOW\\S.000 C:\\NOW\\~KS00000.OLD C:\\NOW\\S.ANS C:\\NOW\\~KS00001.OLD");
}

// Texts written in the room that Append gives, among texts added, across a
// block's end and past a block's size: each read back where it was written,
// in order, by index and by a walk of the list.
TEST(TextList, KeepsTextsWrittenInPlace) {
  TextList list;
  std::vector<std::string> texts;
  std::vector<const char*> places;
  for (int i = 0; i < 120; ++i) {
    std::string text = "C:\\NOW\\S." + std::to_string(i);
    if (i == 60) text = std::string(1500, 'w');
    if (i % 3 == 0) {
      char* place = list.Append(text.size());
      std::copy(text.begin(), text.end(), place);
      places.push_back(place);
    } else {
      list.Add(text);
      places.push_back(list[list.size() - 1].data());
    }
    texts.push_back(text);
  }
  list.Append(0);
  texts.push_back("");
  std::vector<std::string> walked;
  for (std::string_view text : list) walked.emplace_back(text);
  EXPECT_EQ(walked, texts);
  for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
    EXPECT_EQ(list[i].data(), places[i]) << i;
  }

  CopyList copies;
  auto [command, target] = copies.Append(5, 3);
  std::copy_n("copy ", 5, command);
  std::copy_n("S.1", 3, target);
  EXPECT_EQ(copies[0].command, "copy ");
  EXPECT_EQ(copies[0].target, "S.1");
}

}  // namespace
}  // namespace kestrion
