// Singly linked list of pointer-size values, and its iterator.
#pragma once

#include <cstdint>
#include <vector>

class PtrListIter;

class PtrListNode {
 public:
  explicit PtrListNode(void* value) : value_(value) {}
  PtrListNode(const PtrListNode&) = delete;
  PtrListNode& operator=(const PtrListNode&) = delete;
  // Destroys the rest of the chain after this node too (iteratively: lists can be long).
  virtual ~PtrListNode();

  void* value() const { return value_; }
  PtrListNode* next() const { return next_; }

 private:
  friend class PtrList;
  friend class PtrListIter;
  void* value_;
  PtrListNode* next_ = nullptr;
};

class PtrList {
 public:
  enum End { Head = 0, Tail = 1 };
  enum Side { Before = 0, After = 1 };

  PtrList() = default;
  PtrList(const PtrList& other);  // copies the nodes, not what the values point to
  PtrList& operator=(const PtrList& other);
  virtual ~PtrList();

  PtrListNode* prepend(void* value);
  PtrListNode* append(void* value);
  // end 0 prepends, 1 appends; any other end does nothing and answers null.
  PtrListNode* insert(void* value, int end);
  // Inserts beside the first node holding `existing`; nothing when it is absent or side is neither.
  PtrListNode* insertAt(void* existing, void* value, int side);
  void clear();
  bool remove(void* value);
  // Answers the removed value, null for an empty list or an end that is neither.
  void* removeEnd(int end);

  PtrListNode* head() const { return head_; }
  PtrListNode* tail() const { return tail_; }
  bool empty() const { return head_ == nullptr; }
  int count() const;

 private:
  friend class PtrListIter;
  void unlink(PtrListNode* prev, PtrListNode* node);
  void detachIterators();

  PtrListNode* head_ = nullptr;
  PtrListNode* tail_ = nullptr;
  // Iterators attached to this list: told when a node they stand on goes away.
  std::vector<PtrListIter*> iters_;
};

// An iterator walks the nodes themselves. When the node it stands on is removed it keeps
// that node's successor, so next() goes on from there and the removed node is never seen again.
class PtrListIter {
 public:
  PtrListIter() = default;
  explicit PtrListIter(PtrList& list) { attach(list); }
  PtrListIter(const PtrListIter&) = delete;
  PtrListIter& operator=(const PtrListIter&) = delete;
  virtual ~PtrListIter();

  void attach(PtrList& list);  // positions at the head
  void detach();
  void* first();
  void* last();
  void* next();
  void* current() const;
  void* seek(int index);
  void* replace(void* value);
  int count() const;
  int index() const;

 private:
  friend class PtrList;
  PtrList* list_ = nullptr;
  PtrListNode* pos_ = nullptr;
  // Set when pos_ was removed: where next() continues.
  PtrListNode* pending_ = nullptr;
  bool removed_ = false;
};
