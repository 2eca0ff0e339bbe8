// The framing of remote messages on one connection: a 4-byte length, most
// significant byte first, read as an unsigned number, then that many bytes of
// text (no terminator). A ServerChannel keeps the receive state of one
// connection and accumulates partial headers and bodies over read events.
//
// A peer's length is never trusted: a message longer than the channel's limit
// is refused before anything is allocated for it, and the connection is to be
// closed (the stream cannot be resynchronised).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sondrx::remote {

// Commands are one short line; this is ample and bounds what a peer can make us hold.
inline constexpr std::size_t kMaxRemoteMessage = 64 * 1024;

class ServerChannel {
 public:
  enum class Status {
    Open,     // everything available was taken; more may follow
    Closed,   // the peer closed the connection (a partial message is dropped)
    Refused,  // a length over the limit, or a read error: close the connection
  };
  using Handler = std::function<void(const std::string& text)>;

  explicit ServerChannel(std::size_t maxLength = kMaxRemoteMessage) : max_(maxLength) {}

  // Takes bytes of the stream; every message they complete goes to `onMessage`.
  Status feed(std::string_view bytes, const Handler& onMessage);
  // Reads what the socket holds now without waiting and feeds it.
  Status readFrom(int fd, const Handler& onMessage);

  // The length the header announces (0 while the header is incomplete).
  std::uint32_t pendingLength() const { return haveLength_ ? length_ : 0; }
  std::size_t bufferedBytes() const { return headerBytes_ + body_.size(); }
  const std::string& error() const { return error_; }

  static std::uint32_t decodeLength(const unsigned char header[4]);

 private:
  std::size_t max_;
  unsigned char header_[4] = {};
  std::size_t headerBytes_ = 0;
  bool haveLength_ = false;
  std::uint32_t length_ = 0;
  std::string body_;
  std::string error_;
  bool refused_ = false;
};

// One message as a peer sends it: header then text. Raises kit::Limit when the
// text does not fit a 32-bit length.
std::string frameRemoteMessage(std::string_view text);

// Runs every complete message read from `fd` through remoteParseExec.
ServerChannel::Status serveRemoteCommands(ServerChannel& channel, int fd);

}  // namespace sondrx::remote
