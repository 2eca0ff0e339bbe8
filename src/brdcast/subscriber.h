// Change notification: every Subscriber is both a publisher and a subscriber.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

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
  // Drops one subscription (the first record naming the publisher on each side).
  void unsubscribe(Subscriber* publisher);
  // Calls notify once per subscription record with bits & (mask | 0x1), when not zero.
  // The record list is read again after every delivery, so subscriptions made or dropped
  // inside notify take effect in the same broadcast. Safe when notify destroys this object
  // or any subscriber.
  void broadcast(int bits);

  virtual void notify(Subscriber* publisher, int bits);

  bool dying() const { return dying_; }
  int subscriberCount() const { return static_cast<int>(subscribers_.size()); }
  int publicationCount() const { return static_cast<int>(publications_.size()); }
  bool isSubscribedTo(const Subscriber* publisher) const;
  const std::deque<SubscriptionRecord>& subscriberRecords() const { return subscribers_; }
  const std::deque<SubscriptionRecord>& publicationRecords() const { return publications_; }

 protected:
  // Tells every subscriber that this object goes away and leaves every publisher.
  // Derived publishers call it first thing in their destructor, so notify sees them whole;
  // the base destructor calls it when they did not. Runs once.
  void subscriberDestroy();

 private:
  void addSubscriber(Subscriber* s, int mask);
  void removeSubscriber(Subscriber* s);
  void removePublication(Subscriber* p);
  static void deliver(Subscriber* subscriber, Subscriber* publisher, int bits);

  // In serial order. A farewell broadcast's subscribers leave from the front, one per
  // delivery, so the lists are deques: that costs no shift of the rest.
  std::deque<SubscriptionRecord> subscribers_;   // who listens to me
  std::deque<SubscriptionRecord> publications_;  // whom I listen to
  bool dying_ = false;
  bool destroyed_ = false;
  // Cleared on destruction; a running broadcast holds a reference to see it.
  std::shared_ptr<bool> alive_;
};
