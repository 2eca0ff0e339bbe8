// Change notification: every Subscriber is both a publisher and a subscriber.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Subscriber;

// Bit 0x1 of every broadcast means "the publisher is being destroyed".
constexpr int kPublisherGone = 0x1;
constexpr int kDefaultEventMask = 0xffff;

class SubscriptionRecord {
 public:
  SubscriptionRecord() = default;
  SubscriptionRecord(Subscriber* peer, int mask, std::uint64_t serial) : peer_(peer), mask_(mask), serial_(serial) {}

  Subscriber* peer() const { return peer_; }
  void setPeer(Subscriber* p) { peer_ = p; }
  int mask() const { return mask_; }
  void setMask(int m) { mask_ = m; }
  // Records are told apart by serial, not by address: a broadcast remembers what it handled.
  std::uint64_t serial() const { return serial_; }

 private:
  Subscriber* peer_ = nullptr;
  int mask_ = kDefaultEventMask;
  std::uint64_t serial_ = 0;
};

// One side's records in serial order. A record that goes leaves a hole (no peer) and the list
// is compacted once holes outnumber records, so leaving from the front (a farewell broadcast),
// the back or the middle costs a constant on average. An empty list holds no memory: most
// publishers (every signal node) are never subscribed to.
class SubscriptionList {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  int size() const { return static_cast<int>(live_); }
  bool empty() const { return live_ == 0; }
  const SubscriptionRecord& at(std::size_t i) const { return recs_[i]; }
  void append(Subscriber* peer, int mask, std::uint64_t serial);
  // The first record with a serial past s; npos when none.
  std::size_t after(std::uint64_t s) const;
  // The first record naming the peer; npos when none.
  std::size_t findPeer(const Subscriber* peer) const;
  // The first live record, npos when empty.
  std::size_t first() const { return live_ ? first_ : npos; }
  void remove(std::size_t i);
  // Removes the record of that serial if it names the peer, else the first naming the peer.
  void removeFor(std::uint64_t serial, const Subscriber* peer);
  void clear();

 private:
  void compact();

  std::vector<SubscriptionRecord> recs_;
  std::uint32_t live_ = 0;
  std::uint32_t first_ = 0;  // no record before it is live
};

class Subscriber {
 public:
  Subscriber() = default;
  // Subscribers have identity (others hold pointers to them): no copies.
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;
  virtual ~Subscriber();

  // Listens to `publisher`; subscribing twice gives two records and two deliveries.
  // Does nothing when either side is being destroyed.
  void subscribeTo(Subscriber* publisher, int mask = kDefaultEventMask);
  // Drops one subscription (the first record naming the publisher on each side); nothing when
  // there is none.
  void unsubscribe(Subscriber* publisher);
  // Calls notify once per subscription record with bits & (mask | 0x1), when not zero.
  // The record list is read again after every delivery, so subscriptions made or dropped
  // inside notify take effect in the same broadcast. Safe when notify destroys this object
  // or any subscriber.
  void broadcast(int bits);

  virtual void notify(Subscriber* publisher, int bits);

  bool dying() const { return dying_; }
  int subscriberCount() const { return subscribers_.size(); }
  int publicationCount() const { return publications_.size(); }
  bool isSubscribedTo(const Subscriber* publisher) const;

 protected:
  // Tells every subscriber that this object goes away and leaves every publisher.
  // Derived publishers call it first thing in their destructor, so notify sees them whole;
  // the base destructor calls it when they did not. Runs once.
  void subscriberDestroy();

 private:
  static void deliver(Subscriber* subscriber, Subscriber* publisher, int bits);

  // A subscription is a pair of records made together: the publisher's (serial s) naming the
  // subscriber and the subscriber's (serial s + 1) naming the publisher, so either side finds
  // its partner by serial without a scan of the other's list, however long.
  SubscriptionList subscribers_;   // who listens to me
  SubscriptionList publications_;  // whom I listen to
  bool dying_ = false;
  bool destroyed_ = false;
  // Cleared on destruction; a running broadcast holds a reference to see it.
  std::shared_ptr<bool> alive_;
};
