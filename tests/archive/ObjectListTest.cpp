// Object lists: growth and its limit, sorted insertion with the duplicate rules.
#include "archive/ObjectList.h"
#include "archive/SortedZip.h"

#include <gtest/gtest.h>

namespace {

// Exercises the object lists with TKey, a small item whose constructor and destructor keep gAlive
// equal to the number of living keys. TKeyList orders such items by value, which makes insertion
// points and duplicates easy to predict. Tests that check ownership set gAlive to 0, let their
// lists die in an inner block and expect 0 again afterwards. Lists that hold stack objects have
// OwnsItems switched off, since an owning list would delete them. The remaining tests cover the
// sort modes of TSortedZip and the stream format of the lists.
int gAlive = 0;

class TKey : public TPersistent {
public:
  explicit TKey(int v) : Value(v) { ++gAlive; }
  ~TKey() override { --gAlive; }
  // This name shows up in the error text of Neighbour and is the key under which the class is
  // registered for streaming.
  const char* ClassName() const noexcept override { return "TKey"; }
  int Value;
};

class TKeyList : public TSortedObjectList {
public:
  using TSortedObjectList::TSortedObjectList;
  // The sign gives the order and 0 marks a duplicate. The subtraction needs keys whose difference
  // fits an int, as the small ones here do.
  int32_t Compare(TObject* a, TObject* b) const override {
    return static_cast<TKey*>(a)->Value - static_cast<TKey*>(b)->Value;
  }
};

// Catches EListError alone; another exception type passes through and fails the test. "no error"
// matches none of the expected texts.
std::string ErrorText(const std::function<void()>& f) {
  try {
    f();
  } catch (const EListError& e) {
    return e.Message();
  }
  return "no error";
}

} // namespace

TEST(ObjectList, GrowsBy4Then8Then16UpTo65520Items) {
  TObjectList list;
  // The same stack item is added again and again, so the list must not own it.
  list.OwnsItems = false;
  TKey k(0);
  list.Add(&k);
  EXPECT_EQ(list.Capacity(), 4);
  for (int i = 1; i < 9; ++i)
    list.Add(&k);
  EXPECT_EQ(list.Capacity(), 16);
  while (list.Count() < 65520)
    list.Add(&k);
  // 65520 is 4095 * 16, so steps of 16 land exactly on the limit.
  EXPECT_EQ(list.Capacity(), 65520);
  // The number is 65520 + 16, the next capacity step, not the index 65520 of the refused item. The
  // count stays as it was.
  EXPECT_EQ(ErrorText([&] { list.Add(&k); }), "List index out of bounds (65536)");
  EXPECT_EQ(list.Count(), 65520);
}

TEST(ObjectList, IndexErrorsNameTheIndex) {
  TObjectList list;
  list.OwnsItems = false;
  TKey a(1), b(2);
  list.Add(&a);
  list.Add(&b);
  EXPECT_EQ(ErrorText([&] { list.Get(2); }), "List index out of bounds (2)");
  EXPECT_EQ(ErrorText([&] { list.Get(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorText([&] { list.Insert(3, &a); }), "List index out of bounds (3)");
  // A second argument of 1 steps forward and 0 steps back. Nothing lies before a, hence null;
  // going back from a null item starts at the end and gives b.
  EXPECT_EQ(list.Neighbour(&a, 1), &b);
  EXPECT_EQ(list.Neighbour(&a, 0), nullptr);
  EXPECT_EQ(list.Neighbour(nullptr, 0), &b);
  TKey c(3);
  EXPECT_EQ(ErrorText([&] { list.Neighbour(&c, 1); }), "tObject TKey not in item list");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear gives up the storage too, not just the items.
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(ObjectList, OwningListsReleaseItemsOnceAndViewsNone) {
  gAlive = 0;
  {
    TObjectList owner;
    TObjectList view;
    // Both lists hold the same pointers, so just one may own them, or each key would be deleted
    // twice.
    view.OwnsItems = false;
    for (int i = 0; i < 5; ++i) {
      auto* k = new TKey(i);
      owner.Add(k);
      view.Add(k);
    }
    EXPECT_EQ(gAlive, 5);
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(SortedObjectList, DuplicateRules) {
  gAlive = 0;
  {
    TKeyList reject(RejectDuplicates);
    reject.Add(new TKey(5));
    // Kept in a variable because a rejected item stays with the caller, who deletes it below;
    // otherwise gAlive would end at 1.
    TKey* second = new TKey(5);
    EXPECT_EQ(ErrorText([&] { reject.Add(second); }), "Duplicate Object index");
    EXPECT_EQ(reject.Count(), 1);
    delete second;

    TKeyList accept(AcceptDuplicates);
    accept.OwnsItems = false;
    TKey a(5), b(5), c(5), low(1);
    // An equal item goes in front of those already there: {a}, {low, a}, {low, b, a}, {low, c, b,
    // a}.
    accept.Add(&a);
    accept.Add(&low);
    accept.Add(&b);
    accept.Add(&c);
    EXPECT_EQ(accept.Get(0), &low);
    EXPECT_EQ(accept.Get(1), &c); // reverse of insertion order
    EXPECT_EQ(accept.Get(2), &b);
    EXPECT_EQ(accept.Get(3), &a);

    TKeyList ignore(IgnoreDuplicates);
    ignore.OwnsItems = false;
    ignore.Add(&a);
    // The second equal key is dropped without an error and the first one stays.
    ignore.Add(&b);
    EXPECT_EQ(ignore.Count(), 1);
    EXPECT_EQ(ignore.Get(0), &a);
    EXPECT_EQ(ErrorText([&] { ignore.Put(0, &b); }), "Cannot <Put> an Object in a sorted list!");
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(SortedObjectList, FindGivesTheInsertionPoint) {
  TKeyList list(RejectDuplicates);
  // A start value Find cannot return, so the 0 below proves that index is set even when nothing is
  // found.
  int32_t index = -5;
  TKey probe(25);
  EXPECT_FALSE(list.Find(&probe, index));
  EXPECT_EQ(index, 0);
  for (int v : {30, 10, 20})
    list.Add(new TKey(v));
  EXPECT_FALSE(list.Find(&probe, index));
  // In 10, 20, 30 the key 25 belongs before 30, at index 2. A key above all others gives the
  // count, 3.
  EXPECT_EQ(index, 2);
  TKey twenty(20), big(99), small(0);
  EXPECT_TRUE(list.Find(&twenty, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(&big, index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find(&small, index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(list.IndexOf(&twenty), 1); // an equal key, not this very item
}

TEST(SortedZip, ComparisonsOfTheSortModes) {
  TZipHeaderInfo a, b;
  a.SetFileName("Alpha.txt");
  a.SetDirectory("zeta");
  b.SetFileName("beta.txt");
  b.SetDirectory("ALPHA");
  TSortedZip z(AcceptDuplicates);
  z.SortMode = ByName;
  // The directory decides before the file name: by file name alone a would come first, as the next
  // mode shows.
  EXPECT_GT(z.Compare(&a, &b), 0);
  z.SortMode = ByFileName;
  EXPECT_LT(z.Compare(&a, &b), 0);
  z.SortMode = ByDirectoryName;
  EXPECT_GT(z.Compare(&a, &b), 0);
  b.SetDirectory("Zeta");
  // "zeta" and "Zeta" are equal, so letter case does not count, and the differing file names play
  // no part in this mode.
  EXPECT_EQ(z.Compare(&a, &b), 0);

  // Sizes: B - A with wrap-around, never equal.
  z.SortMode = ByCompressedSize;
  a.CompressedSize = 5;
  b.CompressedSize = 5;
  // Ties give -1 rather than 0, so entries of equal size are never taken for duplicates.
  EXPECT_EQ(z.Compare(&a, &b), -1);
  b.CompressedSize = 6;
  EXPECT_EQ(z.Compare(&a, &b), 1);
  a.CompressedSize = 0x80000001u; // 0 - a wraps to 0x7FFFFFFF: b counts as larger
  b.CompressedSize = 0;
  EXPECT_EQ(z.Compare(&a, &b), 1);

  // Rates: rounded half to even, capped at 100, 0 for an empty entry.
  a.CompressedSize = 1, a.UncompressedSize = 8; // 12.5 -> 12
  // The rate is the compressed size as a percentage of the uncompressed size, so a lower value
  // means better compression.
  EXPECT_EQ(CompressionRate(a), 12);
  a.CompressedSize = 3, a.UncompressedSize = 8; // 37.5 -> 38
  EXPECT_EQ(CompressionRate(a), 38);
  a.CompressedSize = 30, a.UncompressedSize = 8;
  EXPECT_EQ(CompressionRate(a), 100);
  a.UncompressedSize = 0;
  // The compressed size is still 30 here; the empty entry must be handled before dividing by its
  // size.
  EXPECT_EQ(CompressionRate(a), 0);

  // Dates: newest first; an invalid date counts as 0.
  z.SortMode = ByDate;
  a.FileDateTime = 0x52226A63;
  b.FileDateTime = 0x52226A64;
  EXPECT_EQ(z.Compare(&a, &b), 1);
  EXPECT_EQ(z.Compare(&b, &a), -1);
  EXPECT_EQ(z.Compare(&a, &a), -1);

  z.SortMode = ByNone;
  a.DiskNumberStart = 1, b.DiskNumberStart = 0;
  // Archive order compares the disk number first; the offset decides only on the same disk.
  EXPECT_GT(z.Compare(&a, &b), 0);
  b.DiskNumberStart = 1;
  // Unsigned: an offset past 2 GiB (or a crafted 0xFFFFFFFF) lies behind the others.
  a.LocalHeaderOffset = 0x90000000u, b.LocalHeaderOffset = 5;
  EXPECT_EQ(z.Compare(&a, &b), 1);
  EXPECT_EQ(z.Compare(&b, &a), -1);
  b.LocalHeaderOffset = 0x90000000u;
  // Unlike sizes and dates, the same position does compare as equal.
  EXPECT_EQ(z.Compare(&a, &b), 0);
}

TEST(ObjectListData, ListsWriteAndReadThroughTheClassRegistry) {
  // Reader and writer must agree on the item's 4 bytes. The reader returns a new object, which the
  // list being read then owns.
  RegisterObjectClass(
      "TKey",
      [](TStream& s) -> TObject* {
        int32_t v = 0;
        s.ReadBuffer(&v, 4);
        return new TKey(v);
      },
      [](const TObject& item, TStream& s) {
        const int32_t v = static_cast<const TKey&>(item).Value;
        s.WriteBuffer(&v, 4);
      });
  gAlive = 0;
  {
    TKeyList list(AcceptDuplicates);
    for (int v : {3, 1, 2})
      list.Add(new TKey(v));
    TMemoryStream data;
    list.WriteData(data);
    // 33 bytes: a 6-byte head with the duplicate rule first and a 4-byte count last, then for each
    // key a length byte, the 4 letters of "TKey" and its 4-byte value.
    EXPECT_EQ(data.Data().size(), 1 + 1 + 4 + 3 * (1 + 4 + 4));
    EXPECT_EQ(data.Data()[0], AcceptDuplicates);

    data.Seek(0, soFromBeginning);
    TKeyList copy(RejectDuplicates);
    copy.ReadData(data);
    ASSERT_EQ(copy.Count(), 3);
    // The rule stored in the data replaces the one given to the constructor.
    EXPECT_EQ(copy.Duplicates, AcceptDuplicates);
    EXPECT_EQ(static_cast<TKey*>(copy.Get(0))->Value, 1);
    EXPECT_EQ(static_cast<TKey*>(copy.Get(2))->Value, 3);

    class TOther : public TPersistent {
      const char* ClassName() const noexcept override { return "TOther"; }
    } other;
    TObjectList unknown;
    unknown.OwnsItems = false;
    unknown.Add(&other);
    TMemoryStream out;
    try {
      unknown.WriteData(out);
      FAIL();
    } catch (const EClassNotFound& e) {
      EXPECT_EQ(e.Message(), "Source Class <TOther> not registered");
    }
    // One flag byte, the count 1 as four bytes with the lowest first, then the name length 6 and
    // "TOther". The unsorted list has no byte for a duplicate rule.
    TMemoryStream bad(std::vector<uint8_t>{1, 1, 0, 0, 0, 6, 'T', 'O', 't', 'h', 'e', 'r'});
    TObjectList target;
    try {
      target.ReadData(bad);
      FAIL();
    } catch (const EClassNotFound& e) {
      EXPECT_EQ(e.Message(), "Class <TOther> not registered");
    }
  }
  EXPECT_EQ(gAlive, 0);
}
