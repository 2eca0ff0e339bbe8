/*
 * Checks a publish and subscribe class in which one type plays both roles: a subscriber registers
 * with a publisher under a bit mask, and broadcast calls notify with the bits that pass. Probes
 * write each delivery to a shared log, and the tests compare that log with the expected order,
 * bits and subscription state. Bit 0x1 passes whatever the mask and ends the subscription before
 * notify runs; a destroyed publisher sends it as its farewell. The later tests unsubscribe,
 * subscribe, broadcast or destroy objects from inside notify, and repeat this with thousands of
 * subscribers.
 */
#include "brdcast/subscriber.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Delivery {
  std::string who;
  // Compared as an address only, since in several tests the publisher is already destroyed when
  // the log is checked.
  Subscriber* publisher;
  int bits;
  bool stillSubscribed;  // whether the subscriber still listened when notify ran
  bool operator==(const Delivery&) const = default;
};

using Log = std::vector<Delivery>;

// A subscriber that records each delivery and then runs an optional hook. It holds the log by
// reference, so each test declares the log before its probes and thereby destroys it after them.
class Probe : public Subscriber {
 public:
  Probe(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
  void notify(Subscriber* publisher, int bits) override {
    // Logged before the hook runs, because the hook may destroy this probe, and a broadcast nested
    // in the hook has to appear after this entry.
    log_.push_back({name_, publisher, bits, isSubscribedTo(publisher)});
    if (onNotify) onNotify(publisher, bits);
  }
  std::function<void(Subscriber*, int)> onNotify;

 private:
  std::string name_;
  Log& log_;
};

// Mask filtering: what one subscriber with a mask receives from one broadcast.
struct MaskCase {
  int mask;
  int bits;
  int delivered;  // 0: no delivery
  bool unsubscribed;
};

class SubscriberMask : public ::testing::TestWithParam<MaskCase> {};

// The expected value is bits & (mask | 1). Mask 0x1000 with bits 0x3000 gives 0x1000; mask 0x2000
// with bits 0x1 still gives 0x1, and that delivery also ends the subscription.
TEST_P(SubscriberMask, DeliversBitsMaskedByRecordMaskPlusBitOne) {
  const MaskCase c = GetParam();
  Log log;
  Subscriber pub;
  Probe s("s", log);
  s.subscribeTo(&pub, c.mask);
  pub.broadcast(c.bits);
  if (c.delivered == 0) {
    // When no bit passes, notify is not called at all, rather than called with 0.
    EXPECT_TRUE(log.empty());
  } else {
    // ASSERT rather than EXPECT, so that log[0] is not read from an empty log.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].bits, c.delivered);
    EXPECT_EQ(log[0].publisher, &pub);
    // Bit 0x1 unsubscribes before notify runs.
    EXPECT_EQ(log[0].stillSubscribed, !c.unsubscribed);
  }
  // Both sides must agree: the subscriber no longer lists the publisher, and the publisher's count
  // falls to 0.
  EXPECT_EQ(s.isSubscribedTo(&pub), !c.unsubscribed);
  EXPECT_EQ(pub.subscriberCount(), c.unsubscribed ? 0 : 1);
}

// The masks 0xffff and 0x1000000 show that bits above the low 16 are filtered like the others. In
// the last case 0x7fffffff & (0 | 1) leaves just 0x1.
INSTANTIATE_TEST_SUITE_P(Masks, SubscriberMask,
                         ::testing::Values(MaskCase{0x2000, 0x1000, 0, false}, MaskCase{0x1000, 0x1000, 0x1000, false},
                                           MaskCase{0x1000, 0x3000, 0x1000, false},
                                           MaskCase{0x1000, 0x1001, 0x1001, true}, MaskCase{0x2000, 0x1, 0x1, true},
                                           MaskCase{0xffff, 0x1000000, 0, false},
                                           MaskCase{0x1000000, 0x1000000, 0x1000000, false},
                                           MaskCase{0, 0x7fffffff, 0x1, true}),
                         [](const ::testing::TestParamInfo<MaskCase>& i) {
                           // The longest name takes 4 + 8 + 5 + 8 characters and the terminator,
                           // 26 bytes. GoogleTest needs unique names of letters, digits and
                           // underscores, such as mask0_bits7fffffff.
                           char name[48];
                           std::snprintf(name, sizeof name, "mask%x_bits%x", static_cast<unsigned>(i.param.mask),
                                         static_cast<unsigned>(i.param.bits));
                           return std::string(name);
                         });

TEST(Subscriber, DestroyedPublisherSendsOnlyBitOneWhateverTheMask) {
  Log log;
  Probe a("a", log), b("b", log);
  auto pub = std::make_unique<Subscriber>();
  // Keeps the address for the comparison after reset; it is not dereferenced once the publisher is
  // gone.
  Subscriber* p = pub.get();
  a.subscribeTo(p, 0x2000);
  b.subscribeTo(p, 0);
  pub.reset();
  // Neither mask, 0x2000 nor 0, contains bit 0x1, yet both are told, in subscription order and
  // with their subscription already ended.
  EXPECT_EQ(log, (Log{{"a", p, 0x1, false}, {"b", p, 0x1, false}}));
  EXPECT_EQ(a.publicationCount(), 0);
  EXPECT_EQ(b.publicationCount(), 0);
}

TEST(Subscriber, PublisherWithNoSubscribersDeliversNothing) {
  Log log;
  Probe other("other", log);
  {
    // The inner block makes the destructor run before the check, so both the broadcast and the
    // farewell are covered. The other probe never subscribes and must stay silent.
    Subscriber lonely;
    lonely.broadcast(0xffff);
  }
  EXPECT_TRUE(log.empty());
}

TEST(Subscriber, DoubleSubscriptionDeliversTwiceAndUnsubscribesOnePair) {
  Log log;
  Subscriber pub;
  Probe s("s", log);
  s.subscribeTo(&pub, 0x10);
  s.subscribeTo(&pub, 0x30);
  pub.broadcast(0x30);
  // Each subscription is a record with its own mask: 0x30 & 0x11 gives 0x10 for the first, 0x30 &
  // 0x31 gives 0x30 for the second.
  EXPECT_EQ(log, (Log{{"s", &pub, 0x10, true}, {"s", &pub, 0x30, true}}));
  // One call drops one of the two records, on both sides, so the next broadcast is delivered once.
  s.unsubscribe(&pub);
  EXPECT_EQ(pub.subscriberCount(), 1);
  EXPECT_EQ(s.publicationCount(), 1);
  log.clear();
  pub.broadcast(0x30);
  EXPECT_EQ(log.size(), 1u);
}

// The probe's destructor has to remove all its records, including both of those with p2, or the
// broadcasts below would call a destroyed object.
TEST(Subscriber, DestroyedSubscriberLeavesEveryPublisher) {
  Log log;
  Subscriber p1, p2;
  {
    Probe s("s", log);
    s.subscribeTo(&p1);
    s.subscribeTo(&p2);
    s.subscribeTo(&p2);
    EXPECT_EQ(p2.subscriberCount(), 2);
  }
  EXPECT_EQ(p1.subscriberCount(), 0);
  EXPECT_EQ(p2.subscriberCount(), 0);
  p1.broadcast(0x2);
  p2.broadcast(0x2);
  EXPECT_TRUE(log.empty());
}

// Changes made inside notify take effect in the same broadcast.
TEST(SubscriberReentrancy, UnsubscribingALaterSubscriberPreventsItsDelivery) {
  Log log;
  Subscriber pub;
  Probe a("a", log), b("b", log);
  a.subscribeTo(&pub);
  b.subscribeTo(&pub);
  // a subscribed first, so it is told first and removes b before b's turn comes.
  a.onNotify = [&](Subscriber* p, int) { b.unsubscribe(p); };
  pub.broadcast(0x4);
  EXPECT_EQ(log, (Log{{"a", &pub, 0x4, true}}));
}

TEST(SubscriberReentrancy, SubscriberAddedInsideNotifyGetsTheSameBroadcast) {
  Log log;
  Subscriber pub;
  Probe a("a", log), late("late", log);
  a.subscribeTo(&pub);
  a.onNotify = [&](Subscriber* p, int) {
    // The new record joins the end and is reached by the running broadcast. Its own mask applies:
    // 0x6 & (0x4 | 1) gives 0x4.
    if (!late.isSubscribedTo(p)) late.subscribeTo(p, 0x4);
  };
  pub.broadcast(0x6);
  EXPECT_EQ(log, (Log{{"a", &pub, 0x6, true}, {"late", &pub, 0x4, true}}));
}

TEST(SubscriberReentrancy, ResubscribingSelfIsDeliveredOnceMore) {
  Log log;
  Subscriber pub;
  Probe a("a", log);
  a.subscribeTo(&pub);
  int rounds = 0;
  a.onNotify = [&](Subscriber* p, int) {
    // Rounds 1 and 2 replace the record and round 3 keeps it, which makes three deliveries and one
    // remaining subscriber. Without the limit each new record would be reached in turn and the
    // broadcast would not end.
    if (++rounds < 3) {
      a.unsubscribe(p);
      a.subscribeTo(p);  // a new record: handled later in this broadcast
    }
  };
  pub.broadcast(0x8);
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(pub.subscriberCount(), 1);
}

TEST(SubscriberReentrancy, NestedBroadcastFromNotify) {
  Log log;
  Subscriber pub;
  Probe a("a", log), b("b", log);
  a.subscribeTo(&pub);
  b.subscribeTo(&pub);
  a.onNotify = [&](Subscriber* p, int bits) {
    // Reacts to 0x2 only; otherwise the nested 0x4 would reach a and start another broadcast
    // without end.
    if (bits == 0x2) p->broadcast(0x4);
  };
  pub.broadcast(0x2);
  // The nested broadcast runs to its end first, so b sees 0x4 before the 0x2 that was sent
  // earlier.
  EXPECT_EQ(log, (Log{{"a", &pub, 0x2, true}, {"a", &pub, 0x4, true}, {"b", &pub, 0x4, true}, {"b", &pub, 0x2, true}}));
}

// Objects destroyed during a broadcast: the sanitizer tree checks there is no use after free.
TEST(SubscriberDestruction, PublisherDestroyedInsideItsOwnBroadcast) {
  Log log;
  auto pub = std::make_unique<Subscriber>();
  Subscriber* p = pub.get();
  Probe a("a", log), b("b", log), c("c", log);
  a.subscribeTo(p);
  b.subscribeTo(p);
  c.subscribeTo(p);
  b.onNotify = [&](Subscriber*, int bits) {
    // The publisher goes while its own broadcast is still running. That broadcast must stop there,
    // so c receives the farewell but never 0x2.
    if (bits == 0x2) pub.reset();
  };
  p->broadcast(0x2);
  EXPECT_EQ(pub, nullptr);
  // a got 0x2; b got 0x2 and then, like every remaining subscriber, the farewell 0x1.
  EXPECT_EQ(
      log,
      (Log{
          {"a", p, 0x2, true}, {"b", p, 0x2, true}, {"a", p, 0x1, false}, {"b", p, 0x1, false}, {"c", p, 0x1, false}}));
  EXPECT_EQ(a.publicationCount() + b.publicationCount() + c.publicationCount(), 0);
}

TEST(SubscriberDestruction, SubscriberDestroyedInsideNotify) {
  Log log;
  Subscriber pub;
  Probe a("a", log);
  auto b = std::make_unique<Probe>("b", log);
  auto c = std::make_unique<Probe>("c", log);
  a.subscribeTo(&pub);
  b->subscribeTo(&pub);
  c->subscribeTo(&pub);
  // b is destroyed before its turn and must be skipped, while c is destroyed inside its own
  // notify, after its delivery was logged. Only a remains subscribed.
  a.onNotify = [&](Subscriber*, int) { b.reset(); };   // a later one
  c->onNotify = [&](Subscriber*, int) { c.reset(); };  // itself
  pub.broadcast(0x2);
  EXPECT_EQ(log, (Log{{"a", &pub, 0x2, true}, {"c", &pub, 0x2, true}}));
  EXPECT_EQ(pub.subscriberCount(), 1);
}

TEST(SubscriberDestruction, SubscriberDestroyedDuringFarewellBroadcast) {
  Log log;
  auto pub = std::make_unique<Subscriber>();
  Subscriber* p = pub.get();
  Probe a("a", log);
  auto b = std::make_unique<Probe>("b", log);
  a.subscribeTo(p);
  b->subscribeTo(p);
  // The first farewell delivery destroys the next subscriber in line, so b must not be told any
  // more and the log holds a's entry alone.
  a.onNotify = [&](Subscriber*, int) { b.reset(); };
  pub.reset();
  EXPECT_EQ(log, (Log{{"a", p, 0x1, false}}));
}

TEST(SubscriberDestruction, NoSubscriptionToADyingPublisher) {
  Log log;
  auto pub = std::make_unique<Subscriber>();
  Subscriber* p = pub.get();
  Probe a("a", log), b("b", log);
  a.subscribeTo(p);
  // Subscribing to a publisher that is sending its farewell leaves no record: b's publication
  // count stays 0 and b is not notified.
  a.onNotify = [&](Subscriber* gone, int) { b.subscribeTo(gone); };
  pub.reset();
  EXPECT_EQ(b.publicationCount(), 0);
  EXPECT_EQ(log.size(), 1u);
}

// A publisher that is also a subscriber, destroyed by a broadcast of its own publisher.
class Chain : public Probe {
 public:
  using Probe::Probe;
  // Called here while the Probe part still exists: its name, log reference and hook are destroyed
  // before the destructor of the Subscriber base runs.
  ~Chain() override { subscriberDestroy(); }
};

TEST(SubscriberDestruction, CascadeOfDestroyedPublishers) {
  Log log;
  Subscriber root;
  auto mid = std::make_unique<Chain>("mid", log);
  Probe leaf("leaf", log);
  mid->subscribeTo(&root);
  leaf.subscribeTo(mid.get());
  // The address is taken now because mid is null by the time the log is compared.
  Subscriber* m = mid.get();
  // root's broadcast reaches mid, whose hook destroys it; that destruction in turn sends leaf the
  // farewell, all within the one broadcast.
  mid->onNotify = [&](Subscriber*, int) { mid.reset(); };
  root.broadcast(0x2);
  EXPECT_EQ(log, (Log{{"mid", &root, 0x2, true}, {"leaf", m, 0x1, false}}));
  EXPECT_EQ(root.subscriberCount(), 0);
}

// Many subscribers of one publisher: every one told once, in subscription order, whether
// they stay, leave in notify, or drop the one after them.
TEST(SubscriberMany, EachToldOnceInOrder) {
  enum class Act { Stay, Leave, DropNext };
  for (Act act : {Act::Stay, Act::Leave, Act::DropNext}) {
    SCOPED_TRACE(static_cast<int>(act));
    Log log;
    Subscriber pub;
    std::vector<std::unique_ptr<Probe>> subs;
    const int n = 20000;
    for (int k = 0; k < n; ++k) subs.push_back(std::make_unique<Probe>(std::to_string(k), log));
    for (auto& p : subs) p->subscribeTo(&pub);
    for (int k = 0; k < n; ++k) {
      Probe* me = subs[static_cast<size_t>(k)].get();
      Probe* after = k + 1 < n ? subs[static_cast<size_t>(k + 1)].get() : nullptr;
      if (act == Act::Leave) me->onNotify = [me](Subscriber* from, int) { me->unsubscribe(from); };
      // The captured raw pointers stay valid because subs owns the probes to the end of the round.
      // The last probe has no successor and gets no hook.
      if (act == Act::DropNext && after) me->onNotify = [after](Subscriber* from, int) { after->unsubscribe(from); };
    }
    pub.broadcast(0x2);
    std::vector<std::string> want;
    // With DropNext, probe 0 removes 1 before it is told, then 2 removes 3, and so on: the even
    // ones are told, and n / 2 = 10000 remain subscribed.
    for (int k = 0; k < n; k += act == Act::DropNext ? 2 : 1) want.push_back(std::to_string(k));
    std::vector<std::string> got;
    for (const Delivery& d : log) got.push_back(d.who);
    EXPECT_EQ(got, want);
    EXPECT_EQ(pub.subscriberCount(), act == Act::Stay ? n : act == Act::Leave ? 0 : n / 2);
  }
}

// The farewell of a publisher held by many: all leave, none is told twice.
TEST(SubscriberMany, FarewellToMany) {
  Log log;
  std::vector<std::unique_ptr<Probe>> subs;
  {
    // Destroyed at the end of this block, which sends the farewell while all the subscribers are
    // alive.
    Subscriber pub;
    for (int k = 0; k < 20000; ++k) {
      subs.push_back(std::make_unique<Probe>(std::to_string(k), log));
      subs.back()->subscribeTo(&pub);
    }
  }
  // ASSERT stops the test on a wrong size, since the loop below indexes log and subs together.
  ASSERT_EQ(log.size(), subs.size());
  for (size_t k = 0; k < subs.size(); ++k) {
    EXPECT_EQ(log[k].who, std::to_string(k));
    EXPECT_FALSE(log[k].stillSubscribed);
    EXPECT_EQ(subs[k]->publicationCount(), 0);
  }
}

// The farewell of a publisher whose subscribers leave again in notify (as script values do):
// a second unsubscribe finds nothing and disturbs no one else's record.
TEST(SubscriberMany, FarewellWithASecondUnsubscribeInNotify) {
  Log log;
  std::vector<std::unique_ptr<Probe>> subs;
  Subscriber other;
  {
    Subscriber pub;
    for (int k = 0; k < 20000; ++k) {
      subs.push_back(std::make_unique<Probe>(std::to_string(k), log));
      Probe* me = subs.back().get();
      me->subscribeTo(&pub);
      // A second publisher, so that an unsubscribe that finds no record of pub can be seen not to
      // remove this one instead.
      me->subscribeTo(&other);
      me->onNotify = [me](Subscriber* from, int bits) {
        if (bits & kPublisherGone) me->unsubscribe(from);
      };
    }
  }
  ASSERT_EQ(log.size(), subs.size());
  for (size_t k = 0; k < subs.size(); ++k) EXPECT_EQ(log[k].who, std::to_string(k));
  EXPECT_EQ(other.subscriberCount(), 20000);
  for (auto& p : subs) EXPECT_EQ(p->publicationCount(), 1);
  log.clear();
  // Confirms that the records with the other publisher still deliver, and not merely that they are
  // counted.
  other.broadcast(0x2);
  EXPECT_EQ(log.size(), subs.size());
}

// Subscribers leaving in any order: the rest are told in subscription order, each once, and
// the counts on both sides agree.
enum class LeaveOrder { FrontFirst, BackFirst, EveryOther, MiddleOut, Resubscribe };

class SubscriberLeaving : public ::testing::TestWithParam<LeaveOrder> {};

TEST_P(SubscriberLeaving, RestToldInOrder) {
  const int n = 3000;
  Log log;
  Subscriber pub;
  std::vector<std::unique_ptr<Probe>> subs;
  for (int k = 0; k < n; ++k) {
    subs.push_back(std::make_unique<Probe>(std::to_string(k), log));
    subs.back()->subscribeTo(&pub);
  }
  std::vector<int> leave;
  // With n = 3000, FrontFirst leaves the last 10 subscribed and BackFirst the first 10. EveryOther
  // keeps the 1500 odd ones. MiddleOut removes 1500, 1499, 1501, 1498 and so on, down to 5 and up
  // to 2994, which keeps five at each end.
  switch (GetParam()) {
    case LeaveOrder::FrontFirst:
      for (int k = 0; k < n - 10; ++k) leave.push_back(k);
      break;
    case LeaveOrder::BackFirst:
      for (int k = n - 1; k >= 10; --k) leave.push_back(k);
      break;
    case LeaveOrder::EveryOther:
      for (int k = 0; k < n; k += 2) leave.push_back(k);
      break;
    case LeaveOrder::MiddleOut:
      for (int d = 0; d < n / 2 - 5; ++d) {
        leave.push_back(n / 2 + d);
        leave.push_back(n / 2 - 1 - d);
      }
      break;
    case LeaveOrder::Resubscribe:
      // Leave and come back: now last in order.
      for (int k = 0; k < n; k += 3) leave.push_back(k);
      break;
  }
  for (int k : leave) subs[static_cast<size_t>(k)]->unsubscribe(&pub);
  std::vector<bool> gone(n, false);
  for (int k : leave) gone[static_cast<size_t>(k)] = true;
  // Built in index order, which is the subscription order, and not in the order of leaving.
  std::vector<std::string> want;
  for (int k = 0; k < n; ++k)
    if (!gone[static_cast<size_t>(k)]) want.push_back(std::to_string(k));
  if (GetParam() == LeaveOrder::Resubscribe)
    for (int k : leave) {
      // Those who return are expected after the 2000 who stayed, in the order of their return, so
      // the total is 3000 again.
      subs[static_cast<size_t>(k)]->subscribeTo(&pub);
      want.push_back(std::to_string(k));
    }
  // Counted from the publisher's side here and from the subscribers' side below; the two must
  // match.
  EXPECT_EQ(pub.subscriberCount(), static_cast<int>(want.size()));
  pub.broadcast(0x2);
  std::vector<std::string> got;
  for (const Delivery& d : log) got.push_back(d.who);
  EXPECT_EQ(got, want);
  int subscribed = 0;
  for (auto& p : subs) subscribed += p->isSubscribedTo(&pub) ? 1 : 0;
  EXPECT_EQ(subscribed, static_cast<int>(want.size()));
  // A second unsubscribe of one that left does nothing.
  if (GetParam() != LeaveOrder::Resubscribe) {
    // Left out for Resubscribe, where leave[0] is subscribed again and this call would remove a
    // real record.
    subs[static_cast<size_t>(leave[0])]->unsubscribe(&pub);
    EXPECT_EQ(pub.subscriberCount(), static_cast<int>(want.size()));
  }
}

// Indexed by the enumerator's value, so the names must keep the order of LeaveOrder.
const char* const kLeaveOrderNames[] = {"FrontFirst", "BackFirst", "EveryOther", "MiddleOut", "Resubscribe"};

INSTANTIATE_TEST_SUITE_P(Orders, SubscriberLeaving,
                         ::testing::Values(LeaveOrder::FrontFirst, LeaveOrder::BackFirst, LeaveOrder::EveryOther,
                                           LeaveOrder::MiddleOut, LeaveOrder::Resubscribe),
                         [](const ::testing::TestParamInfo<LeaveOrder>& i) {
                           return std::string(kLeaveOrderNames[static_cast<int>(i.param)]);
                         });

}  // namespace
