// TObjectList, a growable array of object references that may own its items (at most
// 65,520 of them unless the list is given a higher limit), and TSortedObjectList, which keeps them ordered for binary search.
#pragma once

#include "platform/sys/Classes.h"

#include <cstdint>
#include <string>
#include <vector>

using TObject = TPersistent;

// The class registry through which object lists are written and read: per class name
// a routine that creates an item from a stream and one that writes an item.
using TReadItemFunc = TObject* (*)(TStream& Stream);
using TWriteItemFunc = void (*)(const TObject& Item, TStream& Stream);
struct tRegisterRec {
  std::string ClassName; // at most 63 characters
  TReadItemFunc Reader;
  TWriteItemFunc Writer;
};
// A second registration of a name is ignored.
void RegisterObjectClass(const std::string& ClassName, TReadItemFunc Reader, TWriteItemFunc Writer);
const tRegisterRec* FindObjectClass(const std::string& ClassName);

class TObjectList : public TPersistent {
public:
  TObjectList() = default;
  ~TObjectList() override;
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  const char* ClassName() const noexcept override { return "TObjectList"; }

  virtual void Error(int32_t Value) const; // EListError "List index out of bounds (%d)"
  virtual void Grow();
  virtual void Put(int32_t Index, TObject* Item);
  virtual void FreeItem(TObject* Item);
  virtual int32_t Add(TObject* Item);
  virtual void Clear();
  virtual int32_t IndexOf(TObject* Item) const;
  virtual void Insert(int32_t Index, TObject* Item);
  virtual TObject* First() const { return Get(0); }
  virtual TObject* Last() const { return Get(FCount - 1); }
  // Direction 0: the previous item, 1: the next one; with no item First or Last.
  virtual TObject* Neighbour(TObject* Item, int32_t Direction) const;

  // The list's contents ("ObjectContainer"): owns flag, count, then per item its class
  // name and the data its registered writer produces.
  virtual void ReadData(TStream& Stream);
  virtual void WriteData(TStream& Stream) const;

  TObject* Get(int32_t Index) const {
    if (Index < 0 || Index >= FCount) Error(Index);
    return FItems[static_cast<size_t>(Index)];
  }
  TObject* operator[](int32_t Index) const { return Get(Index); }
  void SetCapacity(int32_t N);
  void SetCount(int32_t N);
  void FreeAll();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  bool OwnsItems = true;
  // Capacities from this one on are refused. The default is the classic list's: it grows
  // in steps of 16 up to 65,520 items.
  static constexpr int32_t kClassicCapacityLimit = 65535;
  int32_t CapacityLimit = kClassicCapacityLimit;

protected:
  // Unchecked access for the sorted lists' searches.
  TObject* At(int32_t Index) const { return FItems[static_cast<size_t>(Index)]; }
  void InsertAt(int32_t Index, TObject* Item);

private:
  std::vector<TObject*> FItems; // at least Capacity slots
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

enum TDuplicates : uint8_t { IgnoreDuplicates, AcceptDuplicates, RejectDuplicates };

class TSortedObjectList : public TObjectList {
public:
  explicit TSortedObjectList(TDuplicates Duplicates) : Duplicates(Duplicates) {}
  const char* ClassName() const noexcept override { return "TSortedObjectList"; }

  void Put(int32_t Index, TObject* Item) override;
  int32_t Add(TObject* Item) override; // returns 0, not the position
  int32_t IndexOf(TObject* Item) const override;
  void Insert(int32_t Index, TObject* Item) override; // Index is not used
  // The duplicates rule goes first, then the base layout.
  void ReadData(TStream& Stream) override;
  void WriteData(TStream& Stream) const override;

  virtual TObject* KeyOf(TObject* Item) const { return Item; }
  virtual int32_t Compare(TObject* Key1, TObject* Key2) const = 0;
  virtual bool Find(TObject* Key, int32_t& Index) const;

  TDuplicates Duplicates;

protected:
  // True when Compare is a total order, so that a key behind the last item may go
  // straight to the end: lists built in key order then need no search at all.
  virtual bool CompareIsTotalOrder() const { return true; }
};
