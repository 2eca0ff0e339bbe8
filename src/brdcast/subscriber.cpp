#include "brdcast/subscriber.h"

#include <algorithm>

namespace {
std::uint64_t nextSerial = 1;
}

Subscriber::~Subscriber() {
  subscriberDestroy();
  if (alive_) *alive_ = false;
}

void Subscriber::notify(Subscriber*, int) {}

bool Subscriber::isSubscribedTo(const Subscriber* publisher) const {
  return std::any_of(publications_.begin(), publications_.end(),
                     [&](const SubscriptionRecord& r) { return r.peer() == publisher; });
}

void Subscriber::addSubscriber(Subscriber* s, int mask) { subscribers_.emplace_back(s, mask, nextSerial++); }

// Removals take effect even while dying: a subscriber destroyed during the farewell broadcast
// must not be left behind as a record that is still to be delivered to.
void Subscriber::removeSubscriber(Subscriber* s) {
  auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                         [&](const SubscriptionRecord& r) { return r.peer() == s; });
  if (it != subscribers_.end()) subscribers_.erase(it);
}

void Subscriber::removePublication(Subscriber* p) {
  auto it = std::find_if(publications_.begin(), publications_.end(),
                         [&](const SubscriptionRecord& r) { return r.peer() == p; });
  if (it != publications_.end()) publications_.erase(it);
}

void Subscriber::subscribeTo(Subscriber* publisher, int mask) {
  // A dying object's lists no longer grow: a record naming it would outlive it.
  if (!publisher || publisher->dying_ || dying_) return;
  publisher->addSubscriber(this, mask);
  publications_.emplace_back(publisher, mask, nextSerial++);
}

void Subscriber::unsubscribe(Subscriber* publisher) {
  if (!publisher) return;
  publisher->removeSubscriber(this);
  removePublication(publisher);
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
    auto it = std::upper_bound(subscribers_.begin(), subscribers_.end(), handled,
                               [](std::uint64_t h, const SubscriptionRecord& r) { return h < r.serial(); });
    if (it == subscribers_.end()) return;
    handled = it->serial();
    const int delivered = bits & (it->mask() | kPublisherGone);
    if (delivered) {
      deliver(it->peer(), this, delivered);
      if (!*alive) return;  // notify destroyed this publisher
    }
  }
}

void Subscriber::subscriberDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  dying_ = true;
  broadcast(kPublisherGone);
  while (!publications_.empty()) {
    Subscriber* p = publications_.front().peer();
    publications_.pop_front();
    p->removeSubscriber(this);
  }
  subscribers_.clear();
  subscribers_.shrink_to_fit();
}
