/*
 * Follows a remote command from bytes to call: a ServerChannel gathers a 4-byte length and the
 * body it announces, then hands the body to a callback, or through serveRemoteCommands to the
 * process's command table, where it is split into a name and arguments. The table tests cover
 * ownership and unique names, the channel tests cut, joined, empty and oversized messages.
 * Commands made here write to a vector owned by the test, so they must be gone from any
 * longer-lived table before it ends.
 */
#include "remote/remote.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/exception.h"
#include "remote/channel.h"
#include "support/param_names.h"

namespace sondrx::remote {
namespace {

// Records every call and answers a fixed value.
class Recorder : public RemoteCommand {
 public:
  // The default answer 7 differs from the 1 of PING and the 0 of a text that ran nothing, so the
  // answer alone tells which command ran. calls is borrowed and must outlive the command.
  Recorder(std::string name, std::vector<std::vector<std::string>>* calls, int answer = 7)
      : RemoteCommand(std::move(name)), calls_(calls), answer_(answer) {}
  // Keeps the arguments only; the command's name is not among them.
  int execute(const std::vector<std::string>& args) override {
    calls_->push_back(args);
    return answer_;
  }

 private:
  std::vector<std::vector<std::string>>* calls_;
  int answer_;
};

TEST(RemoteTable, AddFindRemove) {
  RemoteCommandTable t;
  std::vector<std::vector<std::string>> calls;
  // The table takes ownership below; the plain pointer stays for comparing identities.
  auto* cmd = new Recorder("addcurve", &calls);
  t.add(std::unique_ptr<RemoteCommand>(cmd));
  EXPECT_EQ(t.find("addcurve"), cmd);
  EXPECT_EQ(t.find("ADDCURVE"), nullptr);  // names are exact
  // Caught by hand because the message is checked as well as the type.
  try {
    t.add(std::make_unique<Recorder>("addcurve", &calls));
    FAIL() << "a second command of one name was taken";
  } catch (const kit::State& e) {
    EXPECT_STREQ(e.what(), "Attempting to register non-unique command");
  }
  EXPECT_EQ(t.find("addcurve"), cmd);  // the first stays
  // Removal by name hands the object back, so it stays alive here for the checks and for being
  // added again.
  auto taken = t.removeName("addcurve");
  EXPECT_EQ(taken.get(), cmd);
  EXPECT_EQ(t.size(), 0u);
  try {
    t.removeName("addcurve");
    FAIL();
  } catch (const kit::State& e) {
    EXPECT_STREQ(e.what(), "Attempting to unregister a non-existent command");
  }
  // The object exists but is no longer registered, which is refused like an unknown name.
  EXPECT_THROW(t.remove(*taken), kit::State);
  t.add(std::move(taken));
  // Removes by reference. The table owned the object, so cmd is not followed after this.
  t.remove(*cmd);
  EXPECT_EQ(t.find("addcurve"), nullptr);
}

TEST(RemoteTable, OnlyTheRegisteredObjectIsRemoved) {
  RemoteCommandTable t;
  t.add(std::make_unique<PingCommand>());
  // Has the same name as the registered command but is another object: a removal that matched by
  // name would wrongly succeed.
  PingCommand other;
  EXPECT_THROW(t.remove(other), kit::State);
  EXPECT_NE(t.find("PING"), nullptr);
}

TEST(RemoteTable, ProcessTableStartsEmptyAndBaseCommandAnswersOne) {
  EXPECT_EQ(remoteCommandTable().find("PING"), nullptr);  // dormant: nothing registers
  RemoteCommand base("x");
  EXPECT_EQ(base.execute({}), 1);
}

// One line of text and what must come of it: 7 from the recorder, 1 from PING, 0 when no command
// ran.
struct ParseCase {
  const char* name;
  const char* text;
  int answer;
  std::vector<std::string> args;  // of the one call, when answer is the recorder's
};

class RemoteParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RemoteParse, SplitsAndRuns) {
  const auto& c = GetParam();
  RemoteCommandTable t;
  std::vector<std::vector<std::string>> calls;
  t.add(std::make_unique<Recorder>("cmd", &calls));
  t.add(std::make_unique<PingCommand>());
  EXPECT_EQ(remoteParseExec(c.text, t), c.answer);
  // Only the recorder answers 7. For other answers it must not have been called, so args is not
  // looked at.
  if (c.answer == 7) {
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], c.args);
  } else {
    EXPECT_TRUE(calls.empty());
  }
}

// Blanks and tabs separate in runs of any length and give no empty words, even at the ends: the
// mixed line yields the name cmd and exactly three arguments. Brackets do not split, so v(out)
// stays whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, RemoteParse,
    ::testing::Values(ParseCase{"empty", "", 0, {}}, ParseCase{"blanks", " \t  \t", 0, {}},
                      ParseCase{"unknown", "nosuch a b", 0, {}}, ParseCase{"ping", "PING", 1, {}},
                      ParseCase{"noArgs", "cmd", 7, {}},
                      ParseCase{"argsSplitAtBlanksAndTabs", "  cmd\tv(out)  x \t y ", 7, {"v(out)", "x", "y"}},
                      ParseCase{"caseMatters", "Cmd x", 0, {}}),
    sondrx::test::ByName{});

TEST(RemoteParseLong, WordsHaveNoLengthLimit) {
  RemoteCommandTable t;
  std::vector<std::vector<std::string>> calls;
  t.add(std::make_unique<Recorder>("cmd", &calls));
  // One word of 10000 characters has to arrive whole.
  std::string word(10000, 'a');
  EXPECT_EQ(remoteParseExec("cmd " + word, t), 7);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{word});
}

// A connected pair of stream sockets, closed at the end.
struct SocketPair {
  // -1 marks an end that is not open, so the destructor passes over it.
  int fd[2] = {-1, -1};
  // An ASSERT returns from its function, which a constructor does not allow, so this is an EXPECT.
  SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  // Writes to the peer's end, and expects these short messages to go out in one write.
  void send(const std::string& bytes) const {
    ASSERT_EQ(::write(fd[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(RemoteChannel, HeaderThenBodyRunsTheCommand) {
  SocketPair s;
  ServerChannel ch;
  std::vector<std::string> got;
  auto collect = [&](const std::string& t) { got.push_back(t); };
  // The size 8 is given because the header begins with zero bytes, where a plain C string would
  // end. The header says 4, the length of PING.
  s.send(std::string("\0\0\0\4PING", 8));
  EXPECT_EQ(ch.readFrom(s.fd[1], collect), ServerChannel::Status::Open);
  EXPECT_EQ(got, std::vector<std::string>{"PING"});
  EXPECT_EQ(ch.bufferedBytes(), 0u);
}

TEST(RemoteChannel, PartialHeaderAndBodyAccumulateOverReads) {
  SocketPair s;
  ServerChannel ch;
  std::vector<std::string> got;
  auto collect = [&](const std::string& t) { got.push_back(t); };
  // 4 header bytes and 15 of text, so the loop makes 19 reads.
  std::string msg = frameRemoteMessage("addcurve v(out)");
  // Every split point: the header cut, the body cut, one byte at a time.
  for (std::size_t i = 0; i < msg.size(); ++i) {
    s.send(msg.substr(i, 1));
    EXPECT_EQ(ch.readFrom(s.fd[1], collect), ServerChannel::Status::Open);
    // Nothing may be handed on before the last byte; only then is the announced length reached.
    if (i + 1 < msg.size()) {
      EXPECT_TRUE(got.empty()) << "after byte " << i;
    }
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "addcurve v(out)");
  // Back to 0, so the next bytes are taken as a new header.
  EXPECT_EQ(ch.pendingLength(), 0u);
}

TEST(RemoteChannel, SeveralMessagesInOneReadAndAnEmptyOne) {
  SocketPair s;
  ServerChannel ch;
  std::vector<std::string> got;
  // Frames of 7, 4 and 8 bytes in one write. A length of 0 is a whole message and gives a call
  // with an empty text.
  s.send(frameRemoteMessage("a b") + frameRemoteMessage("") + frameRemoteMessage("PING"));
  ch.readFrom(s.fd[1], [&](const std::string& t) { got.push_back(t); });
  EXPECT_EQ(got, (std::vector<std::string>{"a b", "", "PING"}));
}

TEST(RemoteChannel, LengthIsUnsignedBigEndian) {
  // The top bit is set: read as a signed number this length would be negative and could slip under
  // a limit.
  const unsigned char h[4] = {0x80, 0x00, 0x01, 0x02};
  EXPECT_EQ(ServerChannel::decodeLength(h), 0x80000102u);
  // 1 * 256 + 0; the opposite byte order would give 65536.
  const unsigned char small[4] = {0, 0, 1, 0};
  EXPECT_EQ(ServerChannel::decodeLength(small), 256u);
}

TEST(RemoteChannel, LengthOverTheCapIsRefusedWithoutAllocating) {
  SocketPair s;
  ServerChannel ch(1024);
  bool called = false;
  // Announces 0x80000000 = 2147483648 bytes against a cap of 1024. The refusal must come from the
  // header alone, and the error names that length.
  s.send(std::string("\x80\0\0\0", 4) + "xxxx");
  EXPECT_EQ(ch.readFrom(s.fd[1], [&](const std::string&) { called = true; }), ServerChannel::Status::Refused);
  EXPECT_FALSE(called);
  EXPECT_NE(ch.error().find("2147483648"), std::string::npos);
  // At most the header is kept, none of the body.
  EXPECT_LE(ch.bufferedBytes(), 4u);
  // Once refused, the stream is not read again.
  s.send(frameRemoteMessage("PING"));
  // With the body skipped there is no telling where the next message starts, so even a well-formed
  // one is not run.
  EXPECT_EQ(ch.readFrom(s.fd[1], [&](const std::string&) { called = true; }), ServerChannel::Status::Refused);
  EXPECT_FALSE(called);
}

TEST(RemoteChannel, ExactlyTheCapIsTaken) {
  ServerChannel ch(8);
  std::string got;
  // The cap itself is allowed: 8 bytes pass, 9 are refused.
  EXPECT_EQ(ch.feed(frameRemoteMessage("12345678"), [&](const std::string& t) { got = t; }),
            ServerChannel::Status::Open);
  EXPECT_EQ(got, "12345678");
  // The refusal comes before any call, so no function is needed.
  EXPECT_EQ(ch.feed(frameRemoteMessage("123456789"), nullptr), ServerChannel::Status::Refused);
}

TEST(RemoteChannel, PeerClosingMidMessageDropsIt) {
  SocketPair s;
  ServerChannel ch;
  bool called = false;
  // Announces 16 bytes but sends 4. The escape \x10 ends before the h, which is not a hex digit.
  s.send(std::string("\0\0\0\x10half", 8));
  ::close(s.fd[0]);
  // Already closed, so the destructor must not close that number again.
  s.fd[0] = -1;
  // One call takes the bytes and meets the end of the stream; the unfinished message is dropped,
  // not run.
  EXPECT_EQ(ch.readFrom(s.fd[1], [&](const std::string&) { called = true; }), ServerChannel::Status::Closed);
  EXPECT_FALSE(called);
  EXPECT_EQ(ch.bufferedBytes(), 0u);
}

TEST(RemoteChannel, ServedMessagesRunThroughTheTable) {
  SocketPair s;
  ServerChannel ch;
  std::vector<std::vector<std::string>> calls;
  // This table lasts as long as the process, while calls is a local the command points to.
  remoteCommandTable().add(std::make_unique<Recorder>("rec", &calls));
  s.send(frameRemoteMessage("rec one two"));
  EXPECT_EQ(serveRemoteCommands(ch, s.fd[1]), ServerChannel::Status::Open);
  // Taken out before the ASSERT, which could leave the test early with the command still
  // registered.
  remoteCommandTable().removeName("rec");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace sondrx::remote
