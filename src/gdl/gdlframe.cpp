// Binary record framing: plain records (16-byte header, body, 4-byte trailer) in either
// byte order, and the byte-marked framing of files that begin with "K" (pieces of at
// most 128 bytes). Readers see the bodies as one stream of bytes.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "gdl/gdlreader.h"

namespace {

constexpr int64_t kWindow = 64 * 1024;

enum class Header { Ok, End, Bad };

uint32_t le32(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
uint32_t be32(const unsigned char* b) {
  return b[3] | (b[2] << 8) | (b[1] << 16) | (static_cast<uint32_t>(b[0]) << 24);
}

int readByte(GdlObject* obj) {
  unsigned char c;
  return obj->stream.read(&c, 1) == 1 ? c : -1;
}

Header readHeader(GdlObject* obj, int64_t& length) {
  length = 0;
  if (!obj->stream.isOpen()) return Header::Bad;
  if (obj->framing == -1) {
    int c = readByte(obj);
    if (c == 'K') {
      obj->framing = 1;
      obj->framingState = 0;
    } else {
      obj->stream.seek(0);
      obj->framing = 0;
    }
  }
  if (obj->framing == 1) {
    int c = readByte(obj);
    if (c < 0) return Header::Bad;
    if (c == 130) return Header::End;
    if (obj->framingState == 2) {
      if (c == 129) {
        length = 128;
        return Header::Ok;
      }
      obj->framingState = 0;
      if (c > 128) return Header::Bad;
      length = c;  // a last piece may be empty when the record is a multiple of 128
      return Header::Ok;
    }
    unsigned char h[6];
    if (c != 4 || obj->stream.read(h, 6) != 6 || h[4] != 4) return Header::Bad;
    int n = h[5];
    if (n == 129) {
      obj->framingState = 2;
      length = 128;
      return Header::Ok;
    }
    if (n > 128) return Header::Bad;
    length = n;
    return Header::Ok;
  }
  unsigned char h[16];
  if (obj->stream.read(h, 16) != 16) return Header::Bad;
  uint32_t marker = static_cast<uint32_t>(gdlFrameMarker(obj));
  int64_t len;
  if (le32(h) == marker && le32(h + 8) == marker) {
    len = static_cast<int32_t>(le32(h + 12));
  } else if (be32(h) == marker && be32(h + 8) == marker) {
    obj->mode |= GDL_SWAPPED;
    len = static_cast<int32_t>(be32(h + 12));
  } else {
    return Header::Bad;
  }
  if (len < 0) return Header::Bad;
  length = len;
  obj->recordLength = len;
  return Header::Ok;
}

// Makes at least one body byte available in the window; false at the end of the
// records or on a framing fault (the caller reports).
bool fillWindow(GdlObject* obj) {
  for (;;) {
    if (obj->bufPos < obj->bufFill) return true;
    if (obj->inRecord && obj->recordLeft > 0) {
      int64_t chunk = std::min(obj->recordLeft, kWindow);
      if (static_cast<int64_t>(obj->buffer.size()) < chunk) obj->buffer.resize(static_cast<size_t>(chunk));
      int64_t got = obj->stream.read(obj->buffer.data(), chunk);
      if (got <= 0) return false;  // the body was cut short
      obj->bufPos = 0;
      obj->bufFill = got;
      obj->recordLeft -= got;
      continue;
    }
    if (obj->inRecord) {
      if (gdlReadRecordTrailer(obj) < 0) return false;
      obj->inRecord = false;
    }
    int64_t len;
    if (readHeader(obj, len) != Header::Ok) return false;
    // A length beyond the file is no length inside the header; behind it (dataStart is
    // set once the header is read) it is a data record cut by the end of the file, which
    // still holds its bytes, as the whole-file walks read them.
    int64_t left = obj->stream.size() - obj->stream.tell();
    if (len > left) {
      if (obj->dataStart <= 0) return false;
      len = left;
    }
    obj->inRecord = true;
    obj->recordLeft = len;
    obj->bufPos = obj->bufFill = 0;
  }
}

void trimInto(const unsigned char* src, int64_t n, char* dest) {
  int64_t b = 0, e = n;
  while (b < e && (src[b] == ' ' || src[b] == '\t')) ++b;
  while (e > b && (src[e - 1] == ' ' || src[e - 1] == '\t')) --e;
  if (e > b) std::memmove(dest, src + b, static_cast<size_t>(e - b));
  dest[e - b] = 0;
}

}  // namespace

int gdlFrameMarker(const GdlObject* obj) {
  switch (obj->format) {
    case GDL_FMT_WAV:
      return 5;
    case GDL_FMT_CMPCT:
      return 7;
    case GDL_FMT_NW:
      return 9;
    default:
      return 4;
  }
}

int64_t gdlReadRecordLength(GdlObject* obj) {
  int64_t len;
  switch (readHeader(obj, len)) {
    case Header::Ok:
      return len;
    case Header::End:
      return 0;
    default:
      return -1;
  }
}

int gdlReadRecordTrailer(GdlObject* obj) {
  if (obj->framing == 1) {
    unsigned char c;
    return obj->stream.read(&c, 1) == 1 ? 1 : -1;
  }
  // The trailer repeats the header's length: a record whose two lengths disagree is damaged,
  // and its body is not what the file meant.
  unsigned char t[4];
  if (obj->stream.read(t, 4) != 4) return -1;
  uint32_t len = (obj->mode & GDL_SWAPPED) ? be32(t) : le32(t);
  return int64_t(len) == obj->recordLength ? 4 : -1;
}

const unsigned char* gdlReadBlock(GdlObject* obj, void* dest, int64_t n, bool trim, bool peek) {
  static const unsigned char kNothing = 0;
  if (n <= 0) {
    if (trim && dest) static_cast<char*>(dest)[0] = 0;
    return dest ? static_cast<unsigned char*>(dest) : &kNothing;
  }
  const unsigned char* src;
  if (obj->bufFill - obj->bufPos >= n) {
    src = obj->buffer.data() + obj->bufPos;
    obj->bufPos += n;
  } else {
    // A value that spans records is assembled; its length must fit in what is left.
    int64_t have = obj->bufFill - obj->bufPos;
    if (n - have > obj->stream.size() - obj->stream.tell()) {
      gdlBadData(obj);
      return nullptr;
    }
    try {
      if (static_cast<int64_t>(obj->assembly.size()) < n) obj->assembly.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      gdlSetNoMemory(obj);
      return nullptr;
    }
    int64_t got = 0;
    while (got < n) {
      if (!fillWindow(obj)) {
        gdlBadData(obj);
        return nullptr;
      }
      int64_t take = std::min(obj->bufFill - obj->bufPos, n - got);
      std::memcpy(obj->assembly.data() + got, obj->buffer.data() + obj->bufPos, static_cast<size_t>(take));
      obj->bufPos += take;
      got += take;
    }
    src = obj->assembly.data();
  }
  if (peek && !trim) return src;
  if (trim) {
    if (!dest) return src;
    trimInto(src, n, static_cast<char*>(dest));
    return static_cast<unsigned char*>(dest);
  }
  if (dest) {
    std::memmove(dest, src, static_cast<size_t>(n));
    return static_cast<unsigned char*>(dest);
  }
  return src;
}

bool gdlReadText(GdlObject* obj, int64_t n, std::string& text) {
  const unsigned char* p = gdlReadBlock(obj, nullptr, n, false, true);
  if (!p) return false;
  text = std::string(gdlTrim(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n))));
  return true;
}

uint32_t gdlSwap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t gdlSwap64(uint64_t v) { return __builtin_bswap64(v); }

bool gdlReadInt32(GdlObject* obj, int32_t& value) {
  const unsigned char* p = gdlReadBlock(obj, nullptr, 4, false, true);
  if (!p) return false;
  uint32_t v;
  std::memcpy(&v, p, 4);
  if (obj->mode & GDL_SWAPPED) v = gdlSwap32(v);
  value = static_cast<int32_t>(v);
  return true;
}

bool gdlReadFloat32(GdlObject* obj, float& value) {
  int32_t v;
  if (!gdlReadInt32(obj, v)) return false;
  std::memcpy(&value, &v, 4);
  return true;
}

bool gdlReadFloat64(GdlObject* obj, double& value) {
  const unsigned char* p = gdlReadBlock(obj, nullptr, 8, false, true);
  if (!p) return false;
  uint64_t v;
  std::memcpy(&v, p, 8);
  if (obj->mode & GDL_SWAPPED) v = gdlSwap64(v);
  std::memcpy(&value, &v, 8);
  return true;
}

void gdlReserveReadBuffers(GdlObject* obj) {
  obj->buffer.reserve(static_cast<size_t>(kWindow));
  obj->savedBuffer.reserve(static_cast<size_t>(kWindow));
}

void gdlSaveDataStart(GdlObject* obj) {
  obj->savedBuffer.assign(obj->buffer.begin() + obj->bufPos, obj->buffer.begin() + obj->bufFill);
  obj->savedPos = 0;
  obj->savedFill = static_cast<int64_t>(obj->savedBuffer.size());
  obj->savedRecordLeft = obj->recordLeft;
  obj->savedRecordLength = obj->recordLength;
  obj->savedInRecord = obj->inRecord;
  obj->savedFramingState = obj->framingState;
}

bool gdlRestartData(GdlObject* obj) {
  if (!obj->stream.isOpen() && gdlReopen(obj) != 1) return false;
  if (!obj->stream.seek(obj->dataStart)) return false;
  const GdlReaderOps* ops = gdlReaderFor(obj->format);
  if (!ops || !ops->buffered) return true;
  obj->buffer = obj->savedBuffer;
  obj->bufPos = obj->savedPos;
  obj->bufFill = obj->savedFill;
  obj->recordLeft = obj->savedRecordLeft;
  obj->recordLength = obj->savedRecordLength;
  obj->inRecord = obj->savedInRecord;
  obj->framingState = obj->savedFramingState;
  return true;
}

int gdlRecordPeek(GdlObject* obj) {
  for (;;) {
    if (obj->bufPos < obj->bufFill) return obj->buffer[obj->bufPos];
    if (!obj->inRecord || obj->recordLeft > 0) break;
    // A byte-marked record goes on in its next piece; only its last piece ends it.
    if (obj->framing != 1 || obj->framingState != 2) return -1;
    if (gdlReadRecordTrailer(obj) < 0) return -2;
    obj->inRecord = false;
    int64_t len;
    if (readHeader(obj, len) != Header::Ok) return -2;
    if (len > obj->stream.size() - obj->stream.tell()) return -2;
    obj->inRecord = true;
    obj->recordLeft = len;
    obj->bufPos = obj->bufFill = 0;
  }
  if (!fillWindow(obj)) return -2;
  return obj->buffer[obj->bufPos];
}

void gdlRecordSkip(GdlObject* obj) {
  if (obj->bufPos < obj->bufFill) ++obj->bufPos;
}

bool gdlNextRecord(GdlObject* obj) {
  obj->bufPos = obj->bufFill;
  if (obj->recordLeft > 0) obj->stream.seek(obj->stream.tell() + obj->recordLeft);  // the rest is skipped
  obj->recordLeft = 0;
  if (obj->inRecord) {
    if (gdlReadRecordTrailer(obj) < 0) return false;
    obj->inRecord = false;
  }
  return fillWindow(obj);
}

// ---- large sequential walks -------------------------------------------------------------

namespace {
constexpr size_t kBlock = 256 << 10;  // stays in the cache while it is walked
constexpr size_t kHeadroom = 64;      // room for the bytes kept from the block before
constexpr int kBlocksAhead = 8;
constexpr unsigned kReaders = 3;
constexpr int64_t kThreadFrom = 8 << 20;  // smaller files are read in the caller's thread
}  // namespace

// Reads the file from an offset on in blocks, in order. For big files worker threads
// read the blocks ahead (several at once, so the copying from the page cache runs on
// several cores) while the caller walks them.
struct GdlPrefetch {
  struct Block {
    std::vector<unsigned char> mem;
    size_t n = 0;
    int64_t offset = 0;
    bool ready = false;
  };
  const GdlStream& stream;
  int64_t start;
  bool threaded;
  size_t block;              // bytes per block (small files get small blocks)
  std::vector<Block> slots;  // block i lives in slot i % slots.size()
  int64_t claimed = 0;       // next block index a worker takes
  int64_t taken = 0;         // next block index the caller takes
  bool stop = false;
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::thread> workers;

  GdlPrefetch(const GdlStream& s, int64_t from, int64_t size) : stream(s), start(from) {
    threaded = size - from >= kThreadFrom;
    block = threaded ? kBlock : static_cast<size_t>(std::clamp<int64_t>(size - from + 64, 4096, kBlock));
    unsigned cores = gdlCpuCount();
    int count = threaded ? static_cast<int>(std::min<unsigned>(kReaders, cores)) : 0;
    slots.resize(threaded ? kBlocksAhead : 1);
    for (Block& b : slots) b.mem.resize(kHeadroom + block);
    for (int k = 0; k < count; ++k) {
      try {
        workers.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (workers.empty()) threaded = false;
  }
  ~GdlPrefetch() {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    cv.notify_all();
    for (std::thread& t : workers) t.join();
  }
  void read(Block& b, int64_t index) {
    b.offset = start + index * static_cast<int64_t>(block);
    int64_t got = stream.readAt(b.mem.data() + kHeadroom, static_cast<int64_t>(block), b.offset);
    b.n = got > 0 ? static_cast<size_t>(got) : 0;
  }
  void run() {
    size_t k = slots.size();
    for (;;) {
      int64_t index;
      {
        std::unique_lock<std::mutex> lock(m);
        // Block i may use its slot once the caller has moved past block i - k: the
        // caller holds block taken - 1.
        cv.wait(lock, [&] { return stop || claimed < taken + static_cast<int64_t>(k) - 1; });
        if (stop) return;
        index = claimed++;
      }
      Block& b = slots[static_cast<size_t>(index) % k];
      read(b, index);
      {
        std::lock_guard<std::mutex> lock(m);
        b.ready = true;
      }
      cv.notify_all();
      if (b.n < block) return;  // the end of the file
    }
  }
  // The next block (the one before it is given back), or null at the end.
  Block* take() {
    if (!threaded) {
      Block& b = slots[0];
      if (taken > 0 && b.n < block) return nullptr;
      read(b, taken++);
      return b.n > 0 ? &b : nullptr;
    }
    std::unique_lock<std::mutex> lock(m);
    if (taken > 0) {
      Block& before = slots[static_cast<size_t>(taken - 1) % slots.size()];
      before.ready = false;
      if (before.n < block) return nullptr;  // the last block was short: the end
      cv.notify_all();
    }
    Block& b = slots[static_cast<size_t>(taken) % slots.size()];
    cv.wait(lock, [&] { return b.ready; });
    ++taken;
    cv.notify_all();
    return b.n > 0 ? &b : nullptr;
  }
};

GdlBodySpans::GdlBodySpans(GdlObject* obj)
    : obj_(obj),
      binary_((obj->mode & GDL_BINARY) != 0),
      framing_(obj->framing),
      framingState_(obj->savedFramingState),
      inRecord_(obj->savedInRecord),
      recordLeft_(obj->savedRecordLeft),
      recordLength_(obj->savedRecordLength),
      filePos_(obj->dataStart),
      fileSize_(obj->stream.size()) {
  if (binary_) saved_.assign(obj->savedBuffer.begin() + obj->savedPos, obj->savedBuffer.begin() + obj->savedFill);
  savedDone_ = saved_.empty();
}

GdlBodySpans::~GdlBodySpans() = default;

// Makes at least need bytes (at most kHeadroom) available at at_; fewer only at the end.
bool GdlBodySpans::refill(size_t need) {
  if (fill_ - at_ >= need) return true;
  if (eof_) return false;
  if (!prefetch_)
    prefetch_ = std::make_unique<GdlPrefetch>(obj_->stream, filePos_ + static_cast<int64_t>(at_), fileSize_);
  unsigned char keepBytes[kHeadroom];
  size_t keep = fill_ - at_;
  for (;;) {
    if (keep > 0) std::memcpy(keepBytes, raw_ + at_, keep);
    GdlPrefetch::Block* b = prefetch_->take();
    if (!b) {
      eof_ = true;
      // What was kept stays readable.
      return false;
    }
    unsigned char* start = b->mem.data() + kHeadroom - keep;
    std::memcpy(start, keepBytes, keep);
    raw_ = start;
    at_ = 0;
    fill_ = keep + b->n;
    filePos_ = b->offset - static_cast<int64_t>(keep);
    if (fill_ >= need) return true;
    keep = fill_;
  }
}

bool GdlBodySpans::next(const unsigned char*& data, size_t& size) {
  if (failed_ || endMarked_) return false;
  if (!savedDone_) {
    savedDone_ = true;
    data = saved_.data();
    size = saved_.size();
    return true;
  }
  if (!binary_) {
    if (at_ >= fill_ && !refill(1)) return false;
    data = raw_ + at_;
    size = fill_ - at_;
    at_ = fill_;
    return true;
  }
  for (;;) {
    if (inRecord_ && recordLeft_ > 0) {
      if (at_ >= fill_ && !refill(1)) {
        failed_ = true;  // the body was cut short
        return false;
      }
      size_t take = std::min<int64_t>(recordLeft_, static_cast<int64_t>(fill_ - at_));
      data = raw_ + at_;
      size = take;
      at_ += take;
      recordLeft_ -= static_cast<int64_t>(take);
      return true;
    }
    if (inRecord_) {
      size_t t = framing_ == 1 ? 1 : 4;
      if (!refill(t)) {
        // A file cut right behind its last body still holds every value.
        return false;
      }
      if (framing_ != 1) {
        const unsigned char* p = raw_ + at_;
        uint32_t len = (obj_->mode & GDL_SWAPPED) ? be32(p) : le32(p);
        if (int64_t(len) != recordLength_) {
          failed_ = damaged_ = true;  // the lengths disagree: the body just handed out is suspect
          return false;
        }
      }
      at_ += t;
      inRecord_ = false;
    }
    // The next header.
    if (framing_ == 1) {
      if (!refill(1)) return false;
      int c = raw_[at_];
      if (c == 130) {
        ++at_;
        endMarked_ = true;
        return false;
      }
      if (framingState_ == 2) {
        ++at_;
        if (c == 129) {
          recordLeft_ = 128;
        } else if (c <= 128) {
          framingState_ = 0;
          recordLeft_ = c;
        } else {
          failed_ = true;
          return false;
        }
        inRecord_ = true;
        continue;
      }
      if (!refill(8)) {
        if (fill_ - at_ > 0) failed_ = true;
        return false;
      }
      const unsigned char* h = raw_ + at_;
      if (h[0] != 4 || h[5] != 4 || (h[6] > 129)) {
        failed_ = true;
        return false;
      }
      at_ += 7;
      int n = h[6];
      if (n == 129) {
        framingState_ = 2;
        recordLeft_ = 128;
      } else {
        recordLeft_ = n;
      }
      inRecord_ = true;
      continue;
    }
    if (!refill(16)) {
      if (fill_ - at_ > 0) failed_ = true;
      return false;
    }
    const unsigned char* h = raw_ + at_;
    uint32_t marker = static_cast<uint32_t>(gdlFrameMarker(obj_));
    int64_t len;
    if (le32(h) == marker && le32(h + 8) == marker)
      len = static_cast<int32_t>(le32(h + 12));
    else if (be32(h) == marker && be32(h + 8) == marker)
      len = static_cast<int32_t>(be32(h + 12));
    else {
      failed_ = true;
      return false;
    }
    at_ += 16;
    if (len < 0 || len > fileSize_ - position()) {
      // A length beyond the file: what the file holds is still read.
      if (len < 0) {
        failed_ = true;
        return false;
      }
      len = fileSize_ - position();
    }
    recordLeft_ = recordLength_ = len;
    inRecord_ = true;
  }
}
