// Tests of the database id set: ordered insertion, the all state, the size limit and
// filling from section INDEX.
#include "common/dbid.h"

#include <gtest/gtest.h>

#include "common/ini.h"

using qm::DatabaseIdSet;

// A new set starts in the all state with no ids, and the first accepted add ends that state. Ids
// are kept in ascending order, so a slot is a position in that order. After adding 7, 3 and 5, id
// 3 is in slot 0 and id 7 is in slot 2, so active(0) gives the false flag passed with 3. Adding 7
// a second time returns false and keeps its first flag. slot_of gives -1 for any id that is not
// held, id 0 included.
TEST(DatabaseIdSet, AddKeepsIdsSortedAndUnique) {
  DatabaseIdSet set;
  EXPECT_TRUE(set.is_all());
  EXPECT_EQ(set.count(), 0u);
  EXPECT_TRUE(set.add(7, true));
  EXPECT_FALSE(set.is_all());
  EXPECT_TRUE(set.add(3, false));
  EXPECT_FALSE(set.add(7, false));  // duplicate refused, flag unchanged
  EXPECT_TRUE(set.add(5, true));
  EXPECT_EQ(set.ids(), (std::vector<uint16_t>{3, 5, 7}));
  EXPECT_FALSE(set.active(0));
  EXPECT_TRUE(set.active(2));
  EXPECT_EQ(set.slot_of(5), 1);
  EXPECT_EQ(set.slot_of(4), -1);
  EXPECT_EQ(set.slot_of(0), -1);
}

TEST(DatabaseIdSet, IdZeroStartsAnEmptySet) {
  DatabaseIdSet set;
  // Id 0 is refused, yet the call still leaves the all state and gives an explicit empty set.
  EXPECT_FALSE(set.add(0, true));
  EXPECT_FALSE(set.is_all());
  EXPECT_EQ(set.count(), 0u);
  set.add(4, true);
  // reset(true) drops the id 4 added above, brings back the all state and turns on
  // include_inactive.
  set.reset(true);
  EXPECT_TRUE(set.is_all());
  EXPECT_TRUE(set.include_inactive());
  EXPECT_EQ(set.count(), 0u);
}

TEST(DatabaseIdSet, AThousandIdsAreNotTakenForAll) {
  DatabaseIdSet set;
  // Adding from 1000 down to 1 puts each new id at the front, yet the checks below find them
  // sorted from 1 to 1000. A full set of 1000 ids stays an explicit list.
  for (uint16_t id = 1000; id >= 1; --id) ASSERT_TRUE(set.add(id, true)) << id;
  EXPECT_EQ(set.count(), 1000u);
  EXPECT_FALSE(set.is_all());
  // Once 1000 ids are held, every further id is refused, the next one in line as well as one far
  // out.
  EXPECT_FALSE(set.add(1001, true));  // past the limit
  EXPECT_FALSE(set.add(5000, true));
  EXPECT_EQ(set.count(), 1000u);
  EXPECT_EQ(set.id(0), 1);
  EXPECT_EQ(set.id(999), 1000);
}

TEST(DatabaseIdSet, FillsFromIndex) {
  struct Case {
    const char* what;
    const char* ini;
    bool include_inactive;
    std::vector<uint16_t> ids;
    std::vector<bool> active;
  };
  // The value decides the active flag: "1x" counts as active and "yes" does not. Only keys that
  // are plain numbers from 1 to 65535 with no leading blank become ids. The section name is
  // matched without regard to case.
  const Case cases[] = {
      {"inactive left out", "[INDEX]\n9=1\n2=1\n4=0\n", false, {2, 9}, {true, true}},
      {"inactive taken", "[INDEX]\n9=1\n2=1\n4=0\n", true, {2, 4, 9}, {true, false, true}},
      {"odd values are inactive", "[INDEX]\n3=yes\n5=1x\n", true, {3, 5}, {false, true}},
      {"keys that are no id skipped", "[INDEX]\nabc=1\n0=1\n-3=1\n70000=1\n65535=1\n 8=1\n", false,
       {8, 65535}, {true, true}},
      {"missing section: empty, not all", "[VESPRIN]\nx=1\n", true, {}, {}},
      {"empty section", "[INDEX]\n[DB-1]\n", true, {}, {}},
      {"only inactive ones, left out", "[INDEX]\n1=0\n", false, {}, {}},
      // A second INDEX section (a database appended to the file) adds to the first; an id
      // listed twice keeps its first value, as a look-up of INDEX/<id> finds it.
      {"every INDEX section", "[index]\n1=1\n[DB-1]\nHtmlDir=/d\n[INDEX]\n2=1\n", false, {1, 2}, {true, true}},
      {"first value of an id, left out", "[INDEX]\n1=0\n2=1\n[INDEX]\n1=1\n3=1\n2=0\n", false, {2, 3},
       {true, true}},
      {"first value of an id, taken", "[INDEX]\n1=0\n2=1\n[INDEX]\n1=1\n3=1\n2=0\n", true, {1, 2, 3},
       {false, true, true}},
  };
  for (const Case& c : cases) {
    qm::IniTree tree;
    tree.parse(c.ini);
    DatabaseIdSet set;
    set.reset(c.include_inactive);
    set.load_index(tree);
    // A loaded set is never in the all state, even when INDEX is missing or gives no ids.
    EXPECT_FALSE(set.is_all()) << c.what;
    EXPECT_EQ(set.ids(), c.ids) << c.what;
    std::vector<bool> active;
    // The flags are gathered by slot so that they line up with ids().
    for (size_t i = 0; i < set.count(); ++i) active.push_back(set.active(i));
    EXPECT_EQ(active, c.active) << c.what;
  }
}

TEST(DatabaseIdSet, LoadsFromATree) {
  qm::IniTree tree;
  tree.parse("[INDEX]\n2=1\n1=0\n");
  qm::DatabaseIdSet set;
  set.reset(false);
  set.load_index(tree);
  EXPECT_EQ(set.ids(), (std::vector<uint16_t>{2}));
  // After a load, reset(false) brings back the all state. The next add then starts a fresh list
  // that holds only that id.
  set.reset(false);
  EXPECT_TRUE(set.is_all());
  EXPECT_TRUE(set.add(6, true));
  EXPECT_EQ(set.ids(), (std::vector<uint16_t>{6}));
}
