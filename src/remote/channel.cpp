/*
 * Turns a byte stream into length-prefixed messages and builds such messages for sending.
 * readFrom() takes blocks off a socket and hands them to feed(), a state machine over haveLength_,
 * headerBytes_ and body_ that passes completed texts to the handler. A refusal is final: once
 * refused_ is set, later calls answer Refused and take nothing.
 */
#include "remote/channel.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "kit/exception.h"
#include "remote/remote.h"

namespace sondrx::remote {

std::uint32_t ServerChannel::decodeLength(const unsigned char header[4]) {
  // Bytes 0, 0, 1, 2 give 258. Widening each byte first keeps a high top byte out of int's sign
  // bit.
  return (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) | (std::uint32_t{header[2]} << 8) |
         std::uint32_t{header[3]};
}

ServerChannel::Status ServerChannel::feed(std::string_view bytes, const Handler& onMessage) {
  if (refused_) return Status::Refused;
  while (!bytes.empty()) {
    if (!haveLength_) {
      // A header may arrive split: with 3 bytes held, at most 1 more is taken.
      std::size_t take = std::min<std::size_t>(4 - headerBytes_, bytes.size());
      std::memcpy(header_ + headerBytes_, bytes.data(), take);
      headerBytes_ += take;
      bytes.remove_prefix(take);
      if (headerBytes_ < 4) break;
      length_ = decodeLength(header_);
      if (length_ > max_) {
        refused_ = true;
        error_ = "Remote message of " + std::to_string(length_) + " bytes is longer than the limit of " +
                 std::to_string(max_) + " bytes.";
        return Status::Refused;
      }
      haveLength_ = true;
      body_.clear();
      body_.reserve(length_);
    }
    std::size_t take = std::min<std::size_t>(length_ - body_.size(), bytes.size());
    body_.append(bytes.data(), take);
    bytes.remove_prefix(take);
    if (body_.size() == length_) {
      // The state is reset before the handler runs, so a handler that asks for bufferedBytes()
      // sees 0.
      std::string text;
      text.swap(body_);
      haveLength_ = false;
      headerBytes_ = 0;
      length_ = 0;
      if (onMessage) onMessage(text);
    }
  }
  return Status::Open;
}

ServerChannel::Status ServerChannel::readFrom(int fd, const Handler& onMessage) {
  if (refused_) return Status::Refused;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      Status s = feed(std::string_view(buf, static_cast<std::size_t>(n)), onMessage);
      if (s != Status::Open) return s;
      continue;
    }
    if (n == 0) {
      // length_ may keep its old value, since pendingLength() answers 0 while haveLength_ is
      // false.
      haveLength_ = false;
      headerBytes_ = 0;
      body_.clear();
      return Status::Closed;
    }
    if (errno == EINTR) continue;
    // The socket is drained; a partial message stays held for the next call.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::Open;
    error_ = std::string("Remote connection read failed: ") + std::strerror(errno);
    refused_ = true;
    return Status::Refused;
  }
}

std::string frameRemoteMessage(std::string_view text) {
  // Tested before the cast, which would keep just the low 32 bits. A channel's own, smaller limit
  // is not applied here.
  if (text.size() > 0xffffffffu) throw kit::Limit("Remote message too long");
  auto n = static_cast<std::uint32_t>(text.size());
  std::string out;
  out.reserve(4 + text.size());
  out.push_back(static_cast<char>(n >> 24));
  out.push_back(static_cast<char>((n >> 16) & 0xff));
  out.push_back(static_cast<char>((n >> 8) & 0xff));
  out.push_back(static_cast<char>(n & 0xff));
  out.append(text);
  return out;
}

ServerChannel::Status serveRemoteCommands(ServerChannel& channel, int fd) {
  // The command's answer is dropped; nothing is sent back to the peer.
  return channel.readFrom(fd, [](const std::string& text) { remoteParseExec(text); });
}

}  // namespace sondrx::remote
