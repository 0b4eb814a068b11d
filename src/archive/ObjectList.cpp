/*
 * Keeps object pointers in a vector whose length may exceed the capacity callers see. Add and
 * InsertAt call Grow when the list is full, and capacity changes go through SetCapacity, which
 * enforces the limit. The sorted list overrides Insert and IndexOf to take the position from Find,
 * a binary search over Compare. Clear, Put and SetCount drop pointers without deleting the
 * objects; FreeAll is what deletes them, through FreeItem, when OwnsItems is set.
 */
#include "archive/ObjectList.h"

#include <algorithm>
#include <cstring>

// Virtual calls made here reach this class's own FreeItem and Clear, since the derived parts are
// already gone.
TObjectList::~TObjectList() {
  FreeAll();
  Clear();
}

void TObjectList::Error(int32_t Value) const {
  throw EListError(Format("List index out of bounds (%d)", Value));
}

// From empty the capacity runs 4, 8, 16, 32, 48 and on by 16.
void TObjectList::Grow() {
  int32_t delta = 16;
  if (FCapacity <= 4)
    delta = 4;
  else if (FCapacity <= 8)
    delta = 8;
  SetCapacity(FCapacity + delta);
}

void TObjectList::Put(int32_t Index, TObject* Item) {
  if (Index < 0 || Index >= FCount) Error(Index);
  FItems[static_cast<size_t>(Index)] = Item;
}

void TObjectList::FreeItem(TObject* Item) {
  if (OwnsItems) delete Item;
}

int32_t TObjectList::Add(TObject* Item) {
  if (FCount == FCapacity) Grow();
  FItems[static_cast<size_t>(FCount)] = Item;
  return FCount++;
}

// The count goes first, as SetCapacity refuses a capacity below it.
void TObjectList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

int32_t TObjectList::IndexOf(TObject* Item) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (FItems[static_cast<size_t>(i)] == Item) return i;
  return -1;
}

void TObjectList::Insert(int32_t Index, TObject* Item) {
  if (Index < 0 || Index > FCount) Error(Index);
  InsertAt(Index, Item);
}

void TObjectList::InsertAt(int32_t Index, TObject* Item) {
  if (FCount == FCapacity) Grow();
  TObject** base = FItems.data();
  if (Index < FCount)
    std::memmove(base + Index + 1, base + Index,
                 static_cast<size_t>(FCount - Index) * sizeof(TObject*));
  base[Index] = Item;
  ++FCount;
}

// On an empty list a null Item ends in EListError from Get; a step past either end gives null.
TObject* TObjectList::Neighbour(TObject* Item, int32_t Direction) const {
  if (Item == nullptr) return Direction == 1 ? First() : Last();
  const int32_t i = IndexOf(Item);
  if (i < 0) throw EListError(Format("tObject %s not in item list", Item->ClassName()));
  const int32_t j = Direction == 0 ? i - 1 : i + 1;
  if (j < 0 || j >= FCount) return nullptr;
  return FItems[static_cast<size_t>(j)];
}

void TObjectList::SetCapacity(int32_t N) {
  if (N == FCapacity) return;
  if (N < FCount || N >= CapacityLimit) Error(N);
  // The slots grow geometrically underneath, so that a list of many thousand entries
  // is not copied (and its fresh pages touched) anew every 16 items; the capacity
  // callers see keeps its small steps and its limit.
  if (N == 0) {
    std::vector<TObject*>().swap(FItems);
  } else if (static_cast<size_t>(N) > FItems.size() || static_cast<size_t>(N) * 4 < FItems.size()) {
    // Going from 16 to 32 takes 32 slots, 48 then takes 64, and after that 64 needs only FCapacity
    // changed.
    size_t slots = static_cast<size_t>(N);
    if (slots > FItems.size())
      slots = std::max(slots, std::min<size_t>(FItems.size() * 2, static_cast<size_t>(CapacityLimit)));
    std::vector<TObject*> items(slots, nullptr);
    if (FCount > 0)
      std::memcpy(items.data(), FItems.data(), static_cast<size_t>(FCount) * sizeof(TObject*));
    FItems.swap(items);
  }
  FCapacity = N;
}

void TObjectList::SetCount(int32_t N) {
  if (N < 0 || N >= CapacityLimit) Error(N);
  if (N > FCapacity) SetCapacity(N);
  // Slots past the old count may still hold dropped pointers.
  for (int32_t i = FCount; i < N; ++i)
    FItems[static_cast<size_t>(i)] = nullptr;
  FCount = N;
}

void TObjectList::FreeAll() {
  for (int32_t i = 0; i < FCount; ++i)
    FreeItem(FItems[static_cast<size_t>(i)]);
  Clear();
}

void TSortedObjectList::Put(int32_t, TObject*) {
  throw EListError("Cannot <Put> an Object in a sorted list!");
}

int32_t TSortedObjectList::Add(TObject* Item) {
  Insert(0, Item);
  return 0;
}

int32_t TSortedObjectList::IndexOf(TObject* Item) const {
  int32_t index = 0;
  return Find(KeyOf(Item), index) ? index : -1;
}

void TSortedObjectList::Insert(int32_t, TObject* Item) {
  int32_t index = 0;
  if (Find(KeyOf(Item), index)) {
    if (Duplicates == IgnoreDuplicates) return;
    if (Duplicates == RejectDuplicates) throw EListError("Duplicate Object index");
  }
  // With accepted duplicates Find gives the first equal item, so the new one lands in front of it.
  InsertAt(index, Item);
}

bool TSortedObjectList::Find(TObject* Key, int32_t& Index) const {
  const int32_t count = Count();
  if (count > 0 && CompareIsTotalOrder() && Compare(KeyOf(At(count - 1)), Key) < 0) {
    Index = count;
    return false;
  }
  int32_t low = 0;
  int32_t high = count - 1;
  bool found = false;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t c = Compare(KeyOf(At(middle)), Key);
    if (c < 0) {
      low = middle + 1;
    } else {
      // Take keys 10, 20, 20, 30 and a search for 20: middle is 1 and matches. When duplicates are
      // accepted, high becomes 0, the 10 moves low to 1 and the search ends at the first 20.
      // Otherwise low = middle ends the loop at once, at whichever equal item was hit.
      high = middle - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != AcceptDuplicates) low = middle;
      }
    }
  }
  Index = low;
  return found;
}
