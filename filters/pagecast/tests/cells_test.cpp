// Tests of the cell lookups over an in-memory item source: section parameters, widths and
// names with a capacity, cells found ascending, descending and inside runs, cell ends past
// skipped groups, cell tags, database field blocks and cell formats, and damaged sections.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "filters/pagecast/sheet_cells.h"

namespace {

// Fields left out of a brace list default to zero, so {70} is an item of kind 70 with zero fields.
struct Item {
  uint32_t kind, f1 = 0, f2 = 0, f3 = 0;
};

// Sections live in stream 0, looked up by the section in an id's upper 16 bits and the index in
// its lower 16. Every other stream is a plain vector indexed by id.
class MemorySource : public pc::SheetItemSource {
 public:
  std::map<uint32_t, std::vector<Item>> streams;  // stream 0 ids: section << 16 | index
  std::map<uint32_t, std::vector<Item>> sections;

  // Fails with 9 for an id that names no item. Otherwise it copies the kind and the three fields
  // into w in order.
  KVXSTATUS item(uint32_t stream, uint32_t id, uint32_t w[4]) override {
    const Item* it = find(stream, id);
    if (!it) return 9;
    w[0] = it->kind;
    w[1] = it->f1;
    w[2] = it->f2;
    w[3] = it->f3;
    return 0;
  }
  // For streams other than 0 an item's id equals its index. Indexing with streams[stream] makes an
  // empty vector for an unknown stream, so that stream then reports 9.
  KVXSTATUS itemId(uint32_t stream, uint32_t index, uint32_t* id) override {
    if (stream == 0 || index >= streams[stream].size()) return 9;
    *id = index;
    return 0;
  }
  // In stream 0 this always answers id + 1, with no bounds check. A walk past a section's end
  // stops only when item() fails on the next id. Other streams fail at their last item.
  KVXSTATUS nextId(uint32_t stream, uint32_t id, uint32_t* next) override {
    if (stream != 0 && id + 1 >= streams[stream].size()) return 9;
    *next = id + 1;
    return 0;
  }
  // Section 1 with 18 items gives first 0x10000 and last 0x10011. An empty or unknown section
  // fails.
  KVXSTATUS sectionInfo(uint32_t section, uint32_t* first, uint32_t* last) override {
    auto it = sections.find(section);
    if (it == sections.end() || it->second.empty()) return 9;
    *first = section << 16;
    *last = (section << 16) + uint32_t(it->second.size()) - 1;
    return 0;
  }
  // A section's items; its entry in stream 1 points at its first item.
  void addSection(uint32_t section, std::vector<Item> items) {
    // Replaces any earlier items of this section; its stream 1 entry is then rewritten.
    sections[section] = items;
    auto& s1 = streams[1];
    // Pads stream 1 with kind-0 items so that the entry for a higher section can be set by index.
    if (s1.size() <= section) s1.resize(section + 1, Item{0});
    s1[section] = Item{0, 0, 0, section << 16};
  }
  // Range entries go to stream 15 as {0, first item, cell count}.
  void addRange(uint32_t firstItem, uint32_t cells) { streams[15].push_back(Item{0, firstItem, cells}); }

 private:
  const Item* find(uint32_t stream, uint32_t id) {
    if (stream == 0) {
      auto it = sections.find(id >> 16);
      if (it == sections.end() || (id & 0xFFFF) >= it->second.size()) return nullptr;
      return &it->second[id & 0xFFFF];
    }
    auto& s = streams[stream];
    return id < s.size() ? &s[id] : nullptr;
  }
};

// The id of item 0 of section 1.
constexpr uint32_t S1 = 1u << 16;

MemorySource Sheet() {
  MemorySource m;
  m.addSection(0, {{70}, {0}});
  // Section 1 gives dimensions 3 and 2 in its kind 84 item. A kind 76..78 block holds two kind 77
  // items, and the cells follow. Group 8..10 has bit 29 set and is skipped. Item 12 is a tag
  // inside cell 2. Item 15's kind 87 run stands for cells 5 to 9.
  m.addSection(1, {
                      {84, 3, 2},        // 0
                      {76},              // 1
                      {77, 10, 100, 1},  // 2: ten characters
                      {77, 500, 101, 2}, // 3
                      {78},              // 4
                      {70},              // 5 cell 0
                      {7},               // 6
                      {70},              // 7 cell 1
                      {67, 1u << 29},    // 8 skipped group
                      {7},               // 9
                      {68},              // 10
                      {71},              // 11 cell 2
                      {67, 0x20130000},  // 12 cell tag
                      {72},              // 13 cell 3
                      {72},              // 14 cell 4
                      {87, 5u << 16},    // 15 cells 5-9
                      {45},              // 16
                      {0},               // 17
                  });
  // Three range entries: one at item 0 of section 0, and two inside section 1 at items 5 and 13.
  m.addRange(0, 1);
  m.addRange(S1 | 5, 3);
  m.addRange(S1 | 13, 7);
  return m;
}

TEST(PagecastCells, SectionParamsWidthsAndNames) {
  MemorySource m = Sheet();
  pc::SheetSectionParams p;
  ASSERT_EQ(pc::CUGetSSSectionParams(1, &p, m), 0);
  EXPECT_EQ(p.dim1, 3u);
  EXPECT_EQ(p.dim2, 2u);
  EXPECT_EQ(p.columns, 2u);
  EXPECT_EQ(p.blockStart, S1 | 1);
  EXPECT_EQ(p.countGiven, 0u);
  // The test expects the ten-character item to come back as width 1200 and the 500 item as 500.
  // The name id is taken from the second field.
  uint32_t widths[3] = {}, names[3] = {};
  size_t n = 0;
  ASSERT_EQ(pc::CUGatherSSDBCellWidths(S1, widths, 3, &n, m), 0);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(widths[0], 1200u);
  EXPECT_EQ(widths[1], 500u);
  ASSERT_EQ(pc::CUGatherSSDBCellWidths(S1, widths, 1, &n, m), 0);  // stops at the capacity
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(pc::CUFindSSDBCellNameIds(S1, names, 3, &n, m), 0);
  EXPECT_EQ(names[1], 101u);
  // Id 0 is in section 0, whose two items hold no kind 76 block.
  EXPECT_EQ(pc::CUGatherSSDBCellWidths(0, widths, 3, &n, m), pc::kCellNotFound);  // no block
  EXPECT_NE(pc::CUGetSSSectionParams(7, &p, m), 0);
}

// Cells are numbered row by row over two columns, so cell 7 is row 3, column 1.
TEST(PagecastCells, CellsAscendingDescendingAndInRuns) {
  MemorySource m = Sheet();
  const uint32_t expected[10] = {5, 7, 11, 13, 14, 15, 15, 15, 15, 15};
  pc::SheetCellCursor cursor;
  // One cursor serves the ascending walk and then the descending one, so a lookup must work
  // whichever way it last moved. Cells 5 to 9 all land on item 15, the run that holds them.
  for (uint32_t cell = 0; cell < 10; ++cell)
    EXPECT_EQ(pc::CUGetSSCellBeginId(&cursor, 1, cell / 2, cell % 2, m), S1 | expected[cell]) << cell;
  for (uint32_t cell = 10; cell-- > 0;)
    EXPECT_EQ(pc::CUGetSSCellBeginId(&cursor, 1, cell / 2, cell % 2, m), S1 | expected[cell]) << cell;
  EXPECT_EQ(pc::CUGetSSCellBeginId(&cursor, 1, 5, 0, m), pc::kNoItem);  // past the last range
  EXPECT_EQ(pc::CUGetSSCellBeginId(&cursor, 1, 0, 2, m), pc::kNoItem);  // column = count
  EXPECT_EQ(pc::CUGetSSCellBeginId(&cursor, 1, 1, 1, m), S1 | 13);     // still usable
  pc::SheetCellCursor fresh;
  EXPECT_EQ(pc::CUGetSSCellBeginId(&fresh, 9, 0, 0, m), pc::kNoItem);   // no such section
}

// A kind 75 item with 3 in its second field gives 3 columns and sets countGiven.
TEST(PagecastCells, CountGivenPutsTheFirstIndexSecond) {
  MemorySource m;
  m.addSection(0, {{75, 0, 3}, {76}, {77}, {77}, {78}, {70}, {70}, {70}, {70}, {70}, {70}, {0}});
  m.addRange(5, 6);
  pc::SheetSectionParams p;
  ASSERT_EQ(pc::CUGetSSSectionParams(0, &p, m), 0);
  EXPECT_EQ(p.columns, 3u);
  EXPECT_EQ(p.countGiven, 1u);
  pc::SheetCellCursor c;
  // With countGiven the first index is the offset and the second the row: (2, 1) traces to 5 + 1 *
  // 3 + 2 = 10.
  EXPECT_EQ(pc::CUGetSSCellBeginId(&c, 0, 2, 1, m), 5u + 1 * 3 + 2);
  // A first index of 3 reaches the column count of 3, so no cell is found even though the range
  // holds six.
  EXPECT_EQ(pc::CUGetSSCellBeginId(&c, 0, 3, 0, m), pc::kNoItem);
}

TEST(PagecastCells, CellEndsAndTags) {
  MemorySource m = Sheet();
  // Pairs of cell start and expected end. The cell at 7 ends at 11, past the group 8..10 whose
  // first field has bit 29 set. Starts 13, 15 and 16 end on themselves.
  const std::pair<uint32_t, uint32_t> ends[] = {
      {5, 6}, {7, 11}, {13, 13}, {15, 15}, {16, 16},
  };
  for (const auto& [first, end] : ends) EXPECT_EQ(pc::CUFindSSDBCellEndId(S1 | first, m), S1 | end) << first;
  EXPECT_EQ(pc::CUFindSSDBCellEndId(S1 | 99, m), pc::kNoItem);
  EXPECT_EQ(pc::CUFindSSCellTagInLineId(S1 | 11, m), pc::kNoItem);  // the cell start itself is a boundary
  EXPECT_EQ(pc::CUFindSSCellTagInLineId(S1 | 12, m), S1 | 12);
  EXPECT_EQ(pc::CUFindSSCellTagInLineId(S1 | 6, m), pc::kNoItem);
}

// A database section: a kind 80 start, three kind 82 fields of width 10, a kind 81 item, three
// kind 83 cell formats and a kind 74 item.
TEST(PagecastCells, DatabaseFields) {
  MemorySource m;
  m.addSection(2, {{80}, {82, 10, 7, 1}, {82, 10, 8, 1}, {82, 10, 9, 1}, {81}, {83}, {83}, {83}, {74}, {0}});
  const uint32_t s2 = 2u << 16;
  pc::SheetSectionParams p;
  ASSERT_EQ(pc::CUGetSSSectionParams(2, &p, m), 0);
  EXPECT_EQ(p.columns, 3u);
  uint32_t widths[3];
  size_t n;
  ASSERT_EQ(pc::CUGatherSSDBCellWidths(s2, widths, 3, &n, m), 0);
  ASSERT_EQ(n, 3u);
  for (uint32_t w : widths) EXPECT_EQ(w, 1200u);
  // Only the kind 80 item itself is a field-info start; from item 1 onwards none is found before
  // the given last id.
  EXPECT_EQ(pc::CUFindDBStartFieldInfoId(s2, s2 | 9, m), s2);
  EXPECT_EQ(pc::CUFindDBStartFieldInfoId(s2 | 1, s2 | 9, m), pc::kNoItem);
  // Format index 2 is the third kind 83 item, at 7. Index 3 has no fourth format.
  EXPECT_EQ(pc::CUGetDBCellFormatId(s2, 2, m), s2 | 7);
  EXPECT_EQ(pc::CUGetDBCellFormatId(s2, 3, m), pc::kNoItem);
}

}  // namespace

namespace {

// Damaged sections: random kinds, run lengths, counts and range entries. Every answer is
// an item of the section or no item, and every walk ends.
TEST(PagecastCells, DamagedSectionsStayInside) {
  // A fixed seed keeps every round the same from run to run.
  std::mt19937 rng(28);
  const uint32_t kinds[] = {0, 45, 67, 68, 70, 72, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84, 87, 110, 7};
  for (int round = 0; round < 300; ++round) {
    MemorySource m;
    std::vector<Item> items;
    size_t n = 1 + rng() % 40;
    for (size_t i = 0; i < n; ++i) {
      Item it{kinds[rng() % std::size(kinds)], uint32_t(rng()), uint32_t(rng() % 8), uint32_t(rng() % 4)};
      // Half of the kind 67 groups get bit 29, so skipped groups appear, some of them never closed
      // by a 68.
      if (it.kind == 67 && rng() % 2) it.f1 |= 1u << 29;
      items.push_back(it);
    }
    // One section in four has no closing kind 0 item.
    if (rng() % 4) items.push_back(Item{0});
    m.addSection(1, items);
    // Range entries may point up to three items past the section, with any cell count.
    for (int r = 0, ranges = int(rng() % 4); r < ranges; ++r) m.addRange(S1 | uint32_t(rng() % (n + 3)), uint32_t(rng()));
    const uint32_t last = S1 + uint32_t(items.size()) - 1;
    auto inside = [&](uint32_t id) { return id == pc::kNoItem || (id >= S1 && id <= last); };
    pc::SheetSectionParams p;
    // Results are ignored; these calls need only return.
    pc::CUGetSSSectionParams(1, &p, m);
    uint32_t widths[4];
    size_t count;
    pc::CUGatherSSDBCellWidths(S1, widths, 4, &count, m);
    EXPECT_LE(count, 4u);
    pc::SheetCellCursor cursor;
    // Rows and columns up to 5 go through one cursor in random order.
    for (int q = 0; q < 20; ++q) EXPECT_TRUE(inside(pc::CUGetSSCellBeginId(&cursor, 1, rng() % 6, rng() % 6, m)));
    for (uint32_t id = S1; id <= last; ++id) {
      EXPECT_TRUE(inside(pc::CUFindSSDBCellEndId(id, m)));
      EXPECT_TRUE(inside(pc::CUFindSSCellTagInLineId(id, m)));
      EXPECT_TRUE(inside(pc::CUGetDBCellFormatId(id, rng() % 3, m)));
      EXPECT_TRUE(inside(pc::CUFindDBStartFieldInfoId(id, last, m)));
    }
  }
}

}  // namespace
