#include "certstore/MuszTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Unsigned bytes ("á" is 0xE1 in code page 1250, after every ASCII letter), a name before its
// extensions, upper and lower case apart.
const std::vector<std::string> kScrambled = {"a", "á", "B", "AB", "A", "", "Z", "Ab"};
const std::vector<std::string> kOrdered = {"", "A", "AB", "Ab", "B", "Z", "a", "á"};

template <class Level>
std::vector<std::string> Names(const Level& level) {
  std::vector<std::string> names;
  for (const auto& [name, value] : level) names.push_back(name);
  return names;
}

TEST(MuszTree, EveryLevelWalksInByteOrder) {
  MuszTree sections, subsections, entries;
  for (const std::string& n : kScrambled) {
    sections[n]["S"]["K"] = n;
    subsections["S"][n]["K"] = n;
    entries["S"]["S"][n] = n;
  }
  EXPECT_EQ(Names(sections), kOrdered);
  EXPECT_EQ(Names(subsections["S"]), kOrdered);
  EXPECT_EQ(Names(entries["S"]["S"]), kOrdered);
  EXPECT_EQ(*entries.Lookup("S", "S", "Ab"), "Ab");  // the case-twins stay apart
}

TEST(MuszTree, LookupLeavesTheTreeAsItIs) {
  MuszTree tree;
  tree["ADATOK"]["ERTEKEK"]["RENDSZAM"] = "ABC123";
  EXPECT_EQ(tree.Lookup("TANUSITVANY_TIPUSA"), nullptr);
  EXPECT_EQ(tree.Lookup("ADATOK", "MEZONEVEK"), nullptr);
  EXPECT_EQ(tree.Lookup("ADATOK", "ERTEKEK", "rendszam"), nullptr);
  EXPECT_EQ(tree.Lookup("SZUBJEKTIV", "ERTEKEK", "RENDSZAM"), nullptr);
  ASSERT_NE(tree.Lookup("ADATOK", "ERTEKEK", "RENDSZAM"), nullptr);
  EXPECT_EQ(*tree.Lookup("ADATOK", "ERTEKEK", "RENDSZAM"), "ABC123");
  EXPECT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.Lookup("ADATOK")->size(), 1u);
  EXPECT_EQ(tree.Lookup("ADATOK", "ERTEKEK")->size(), 1u);
}

TEST(MuszTree, IndexingReadsAbsentAsEmptyAndKeepsTheEntry) {
  MuszTree tree;
  const std::string read = tree["CELLAK"]["CSOPORTOK"]["MMO"];
  EXPECT_EQ(read, "");
  const std::string* kept = tree.Lookup("CELLAK", "CSOPORTOK", "MMO");
  ASSERT_NE(kept, nullptr);  // absent and empty now look alike
  EXPECT_EQ(*kept, "");
  // A walk, as the tree's text form does it, meets the inserted levels.
  std::string walk;
  for (const auto& [section, subsections] : tree)
    for (const auto& [subsection, entries] : subsections)
      for (const auto& [key, value] : entries) walk += section + "/" + subsection + "/" + key + "=" + value + ";";
  EXPECT_EQ(walk, "CELLAK/CSOPORTOK/MMO=;");
}

}  // namespace
