#include "brdcast/subscriber.h"

#include <algorithm>

namespace {
std::uint64_t nextSerial = 1;
}

// ---- SubscriptionList ------------------------------------------------------------------

void SubscriptionList::append(Subscriber* peer, int mask, std::uint64_t serial) {
  if (live_ == 0) {
    recs_.clear();
    first_ = 0;
  }
  recs_.emplace_back(peer, mask, serial);
  ++live_;
}

std::size_t SubscriptionList::after(std::uint64_t s) const {
  if (live_ == 0) return npos;
  auto it = std::upper_bound(recs_.begin() + first_, recs_.end(), s,
                             [](std::uint64_t v, const SubscriptionRecord& r) { return v < r.serial(); });
  while (it != recs_.end() && !it->peer()) ++it;
  return it == recs_.end() ? npos : static_cast<std::size_t>(it - recs_.begin());
}

std::size_t SubscriptionList::findPeer(const Subscriber* peer) const {
  if (live_ == 0 || !peer) return npos;
  for (std::size_t i = first_; i < recs_.size(); ++i)
    if (recs_[i].peer() == peer) return i;
  return npos;
}

void SubscriptionList::remove(std::size_t i) {
  if (i >= recs_.size() || !recs_[i].peer()) return;
  recs_[i].setPeer(nullptr);
  if (--live_ == 0) {
    clear();
    return;
  }
  while (!recs_.back().peer()) recs_.pop_back();
  while (!recs_[first_].peer()) ++first_;
  if (recs_.size() >= 16 && recs_.size() - live_ > live_) compact();
}

void SubscriptionList::removeFor(std::uint64_t serial, const Subscriber* peer) {
  if (live_ == 0) return;
  auto it = std::lower_bound(recs_.begin() + first_, recs_.end(), serial,
                             [](const SubscriptionRecord& r, std::uint64_t v) { return r.serial() < v; });
  if (it != recs_.end() && it->serial() == serial && it->peer() == peer) {
    remove(static_cast<std::size_t>(it - recs_.begin()));
    return;
  }
  remove(findPeer(peer));
}

void SubscriptionList::clear() {
  std::vector<SubscriptionRecord>().swap(recs_);
  live_ = 0;
  first_ = 0;
}

void SubscriptionList::compact() {
  std::erase_if(recs_, [](const SubscriptionRecord& r) { return !r.peer(); });
  first_ = 0;
}

// ---- Subscriber ------------------------------------------------------------------------

Subscriber::~Subscriber() {
  subscriberDestroy();
  if (alive_) *alive_ = false;
}

void Subscriber::notify(Subscriber*, int) {}

bool Subscriber::isSubscribedTo(const Subscriber* publisher) const {
  return publisher && publications_.findPeer(publisher) != SubscriptionList::npos;
}

void Subscriber::subscribeTo(Subscriber* publisher, int mask) {
  // A dying object's lists no longer grow: a record naming it would outlive it.
  if (!publisher || publisher->dying_ || dying_) return;
  const std::uint64_t serial = nextSerial;
  nextSerial += 2;
  publisher->subscribers_.append(this, mask, serial);
  publications_.append(publisher, mask, serial + 1);
}

// Removals take effect even while dying: a subscriber destroyed during the farewell broadcast
// must not be left behind as a record that is still to be delivered to. Records come in pairs,
// so a subscriber with no record naming the publisher has none on the publisher's side either:
// a second unsubscribe (a notify that leaves after the farewell already took it off) costs
// nothing.
void Subscriber::unsubscribe(Subscriber* publisher) {
  const std::size_t i = publications_.findPeer(publisher);
  if (i == SubscriptionList::npos) return;
  const std::uint64_t serial = publications_.at(i).serial();
  publications_.remove(i);
  publisher->subscribers_.removeFor(serial - 1, this);
}

void Subscriber::deliver(Subscriber* subscriber, Subscriber* publisher, int bits) {
  if (bits & kPublisherGone) subscriber->unsubscribe(publisher);
  subscriber->notify(publisher, bits);
}

void Subscriber::broadcast(int bits) {
  if (subscribers_.empty()) return;
  if (!alive_) alive_ = std::make_shared<bool>(true);
  std::shared_ptr<bool> alive = alive_;
  // Records are only ever appended, so the list is in serial order and the first record
  // not yet handled is the first one past the last serial handled.
  std::uint64_t handled = 0;
  for (;;) {
    // Found by serial, not by position: deliveries may add or drop records anywhere.
    const std::size_t i = subscribers_.after(handled);
    if (i == SubscriptionList::npos) return;
    const SubscriptionRecord& r = subscribers_.at(i);
    handled = r.serial();
    const int delivered = bits & (r.mask() | kPublisherGone);
    if (delivered) {
      deliver(r.peer(), this, delivered);
      if (!*alive) return;  // notify destroyed this publisher
    }
  }
}

void Subscriber::subscriberDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  dying_ = true;
  broadcast(kPublisherGone);
  for (std::size_t i; (i = publications_.first()) != SubscriptionList::npos;) {
    const SubscriptionRecord r = publications_.at(i);
    publications_.remove(i);
    r.peer()->subscribers_.removeFor(r.serial() - 1, this);
  }
  // The farewell took every subscriber off; should one remain, it must not keep a record of us.
  for (std::size_t i; (i = subscribers_.first()) != SubscriptionList::npos;) {
    const SubscriptionRecord r = subscribers_.at(i);
    subscribers_.remove(i);
    r.peer()->publications_.removeFor(r.serial() + 1, this);
  }
}
