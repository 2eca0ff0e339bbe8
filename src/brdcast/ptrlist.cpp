/*
 * Keeps a singly linked list of untyped pointers usable while several iterators walk it and nodes
 * come and go. The list owns its nodes but not what the values point to. Attached iterators are
 * registered in iters_, and unlink, append and insertAt adjust them through it. An iterator whose
 * node is removed holds the successor in pending_ until next() steps there. List and iterator may
 * be destroyed in either order, since each cuts its link to the other.
 */
#include "brdcast/ptrlist.h"

#include <algorithm>

// Every node is cut off before its delete, so the nested destructor finds no chain and the
// recursion stays one level deep.
PtrListNode::~PtrListNode() {
  PtrListNode* n = next_;
  while (n) {
    PtrListNode* after = n->next_;
    n->next_ = nullptr;
    delete n;
    n = after;
  }
}

PtrList::PtrList(const PtrList& other) {
  for (PtrListNode* n = other.head_; n; n = n->next_) append(n->value_);
}

// Iterators attached to this list stay attached, but clear() takes their position; they answer
// null until first(), last() or seek().
PtrList& PtrList::operator=(const PtrList& other) {
  if (this != &other) {
    PtrList copy(other);
    clear();
    for (PtrListNode* n = copy.head_; n; n = n->next_) append(n->value_);
  }
  return *this;
}

PtrList::~PtrList() {
  // clear() frees the nodes; the loop then drops list_, so an iterator that outlives the list does
  // not touch iters_ when it detaches.
  clear();
  for (PtrListIter* it : iters_) {
    it->list_ = nullptr;
    it->pos_ = it->pending_ = nullptr;
    it->removed_ = false;
  }
}

PtrListNode* PtrList::prepend(void* value) {
  auto* n = new PtrListNode(value);
  n->next_ = head_;
  head_ = n;
  if (!tail_) tail_ = n;
  return n;
}

PtrListNode* PtrList::append(void* value) {
  auto* n = new PtrListNode(value);
  if (tail_)
    tail_->next_ = n;
  else
    head_ = n;
  tail_ = n;
  // An iterator that ran off the end of a removed tail continues into the new node.
  for (PtrListIter* it : iters_)
    if (it->removed_ && !it->pending_) it->pending_ = n;
  return n;
}

PtrListNode* PtrList::insert(void* value, int end) {
  if (end == Head) return prepend(value);
  if (end == Tail) return append(value);
  return nullptr;
}

PtrListNode* PtrList::insertAt(void* existing, void* value, int side) {
  if (side != Before && side != After) return nullptr;
  PtrListNode* prev = nullptr;
  PtrListNode* n = head_;
  while (n && n->value_ != existing) {
    prev = n;
    n = n->next_;
  }
  if (!n) return nullptr;
  if (side == Before) {
    if (!prev) return prepend(value);
    auto* m = new PtrListNode(value);
    m->next_ = n;
    prev->next_ = m;
    // An iterator waiting to step to n must meet the new node first. With A, B, C and B removed
    // under an iterator, pending_ is C; inserting X before C makes next() answer X.
    for (PtrListIter* it : iters_)
      if (it->removed_ && it->pending_ == n) it->pending_ = m;
    return m;
  }
  // append() moves tail_ and also serves iterators whose removed node was the last.
  if (n == tail_) return append(value);
  auto* m = new PtrListNode(value);
  m->next_ = n->next_;
  n->next_ = m;
  return m;
}

void PtrList::detachIterators() {
  for (PtrListIter* it : iters_) {
    it->pos_ = it->pending_ = nullptr;
    it->removed_ = false;
  }
}

void PtrList::clear() {
  // Positions go first, as they would otherwise point at freed nodes.
  detachIterators();
  PtrListNode* n = head_;
  head_ = tail_ = nullptr;
  delete n;  // deletes the whole chain
}

// prev must be the node directly before, or null when node is the head.
void PtrList::unlink(PtrListNode* prev, PtrListNode* node) {
  if (prev)
    prev->next_ = node->next_;
  else
    head_ = node->next_;
  if (tail_ == node) tail_ = prev;
  for (PtrListIter* it : iters_) {
    if (it->pos_ == node) {
      it->pos_ = nullptr;
      it->pending_ = node->next_;
      it->removed_ = true;
    } else if (it->removed_ && it->pending_ == node) {
      // The successor can go too: in A, B, C an iterator on A moves its pending_ from B to C when
      // A and then B are removed.
      it->pending_ = node->next_;
    }
  }
  // The destructor deletes whatever follows, so the survivors must be cut off first.
  node->next_ = nullptr;
  delete node;
}

bool PtrList::remove(void* value) {
  PtrListNode* prev = nullptr;
  for (PtrListNode* n = head_; n; prev = n, n = n->next_) {
    if (n->value_ == value) {
      unlink(prev, n);
      return true;
    }
  }
  return false;
}

// Removing the tail walks the whole list, because nodes have no link back.
void* PtrList::removeEnd(int end) {
  if (!head_ || (end != Head && end != Tail)) return nullptr;
  PtrListNode* prev = nullptr;
  PtrListNode* n = head_;
  if (end == Tail) {
    while (n->next_) {
      prev = n;
      n = n->next_;
    }
  }
  void* v = n->value_;
  unlink(prev, n);
  return v;
}

int PtrList::count() const {
  int c = 0;
  for (PtrListNode* n = head_; n; n = n->next_) ++c;
  return c;
}

PtrListIter::~PtrListIter() { detach(); }

void PtrListIter::detach() {
  if (list_) {
    auto& v = list_->iters_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  list_ = nullptr;
  pos_ = pending_ = nullptr;
  removed_ = false;
}

void PtrListIter::attach(PtrList& list) {
  // Attaching again to the same list only rewinds, which keeps a single entry in iters_.
  if (list_ != &list) {
    detach();
    list_ = &list;
    list.iters_.push_back(this);
  }
  pos_ = list.head_;
  pending_ = nullptr;
  removed_ = false;
}

void* PtrListIter::first() {
  removed_ = false;
  pending_ = nullptr;
  pos_ = list_ ? list_->head_ : nullptr;
  return pos_ ? pos_->value_ : nullptr;
}

void* PtrListIter::last() {
  removed_ = false;
  pending_ = nullptr;
  pos_ = list_ ? list_->tail_ : nullptr;
  return pos_ ? pos_->value_ : nullptr;
}

void* PtrListIter::next() {
  // After a removal the step was already taken by unlink, so pending_ becomes the position without
  // a further advance.
  if (removed_) {
    pos_ = pending_;
    pending_ = nullptr;
    removed_ = false;
  } else if (pos_) {
    pos_ = pos_->next_;
  }
  return pos_ ? pos_->value_ : nullptr;
}

void* PtrListIter::current() const { return pos_ ? pos_->value_ : nullptr; }

void* PtrListIter::seek(int index) {
  removed_ = false;
  pending_ = nullptr;
  pos_ = nullptr;
  if (!list_ || index < 0) return nullptr;
  PtrListNode* n = list_->head_;
  // Indexes count from 0; in a list of three, seek(3) runs off the end, answers null and leaves no
  // position.
  for (int i = 0; n && i < index; ++i) n = n->next_;
  pos_ = n;
  return pos_ ? pos_->value_ : nullptr;
}

void* PtrListIter::replace(void* value) {
  if (!pos_) return nullptr;
  void* old = pos_->value_;
  pos_->value_ = value;
  return old;
}

int PtrListIter::count() const { return list_ ? list_->count() : 0; }

// Answers -1 also while the iterator stands on a removed node, until next() moves it on.
int PtrListIter::index() const {
  if (!list_ || !pos_) return -1;
  int i = 0;
  for (PtrListNode* n = list_->head_; n; n = n->next_, ++i)
    if (n == pos_) return i;
  return -1;
}
