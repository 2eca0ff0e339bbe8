// Opening, format recognition, and the dispatch of data operations to the readers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "gdl/gdlreader.h"

// Opens a waveform data file, works out its format and text or binary mode, and passes each data
// operation to the reader table picked for that format. gdlOpen builds the object and has the
// reader parse the header; the read, sweep-table and load calls then look the reader up again from
// the stored format and reopen the file if it was closed. Loads depend on the point count of each
// outer sweep, which the sweep-table call caches in the object, so a load makes that call itself
// when the cache is empty. Failures leave a message through gdlSetError in nearly all cases, and
// allocation failures inside a reader are caught here.
const GdlReaderOps* gdlReaderFor(int format) {
  switch (format) {
    case GDL_FMT_POST:
    case GDL_FMT_POST96:
      return &gdlPostOps;
    case GDL_FMT_PSF:
      return &gdlPsfOps;
    case GDL_FMT_MEAS:
      return &gdlMeasOps;
    case GDL_FMT_SDIF:
      return &gdlSdifOps;
    case GDL_FMT_VCD:
      return &gdlVcdOps;
    case GDL_FMT_VEC:
      return &gdlVecOps;
    case GDL_FMT_WAV:
      return &gdlWavOps;
    case GDL_FMT_CMPCT:
      return &gdlCmpctOps;
    case GDL_FMT_NW:
      return &gdlNwOps;
    default:
      return nullptr;
  }
}

namespace {

// Compares raw bytes, so zero bytes in a binary file do not end the search. A buffer shorter than
// the word gives false.
bool contains(const unsigned char* b, int64_t n, const char* word) {
  size_t w = std::strlen(word);
  if (n < static_cast<int64_t>(w)) return false;
  for (int64_t i = 0; i + static_cast<int64_t>(w) <= n; ++i)
    if (std::memcmp(b + i, word, w) == 0) return true;
  return false;
}

// A 32-bit word equal to v in either byte order.
bool wordIs(const unsigned char* b, int64_t n, int64_t at, uint32_t v) {
  if (at + 4 > n) return false;
  // The bytes 05 00 00 00 give le = 5 and 00 00 00 05 give be = 5, so both match v = 5. The top
  // byte is cast before the shift because a promoted signed int could overflow at 24 bits.
  uint32_t le = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
  uint32_t be = b[at + 3] | (b[at + 2] << 8) | (b[at + 1] << 16) | (static_cast<uint32_t>(b[at]) << 24);
  return le == v || be == v;
}

bool versionAt(const unsigned char* b, int64_t n, const char* version) {
  // Offset 16 is the place behind four 4-character count fields, the order in which the post
  // reader's header takes them. A match needs all four version bytes in the buffer, so offset 16
  // needs n of at least 20.
  static const int offsets[] = {16, 32, 24};
  for (int off : offsets)
    if (n > off + 3 && std::memcmp(b + off, version, 4) == 0) return true;
  return false;
}

// A dump whose first keyword is a declaration keyword and whose opening block (a long
// $comment, say) runs past the bytes recognition looks at: its $end is looked for further
// on, within 64 KiB.
bool vcdOpening(const GdlStream& stream, const unsigned char* b, int64_t n) {
  int64_t i = 0;
  while (i < n && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n' || b[i] == '\f' || b[i] == '\v')) ++i;
  static const char* const words[] = {"$date", "$version", "$timescale", "$comment", "$scope", "$var"};
  bool keyword = false;
  for (const char* w : words) {
    int64_t len = static_cast<int64_t>(std::strlen(w));
    // The strict bound keeps b[i + len] inside the buffer. The blank required behind the word
    // stops "$variable" from passing as "$var".
    if (i + len < n && std::memcmp(b + i, w, static_cast<size_t>(len)) == 0 &&
        (b[i + len] == ' ' || b[i + len] == '\t' || b[i + len] == '\r' || b[i + len] == '\n')) {
      keyword = true;
      break;
    }
  }
  // 256 is the size of the caller's buffer. A shorter read is taken as the whole file, and the
  // caller has already searched that for "$end".
  if (!keyword || n < 256) return false;
  constexpr int64_t kReach = 64 * 1024;
  std::vector<unsigned char> more(static_cast<size_t>(kReach));
  int64_t got = stream.readAt(more.data(), kReach, 0);
  return got > 0 && contains(more.data(), got, "$end");
}

// Destroys the half-built object, and with it its stream, so that a caller can fail in one return
// statement. It sets no message: the caller does that first.
GdlObject* failOpen(GdlObject* obj, int* status, int code) {
  if (status) *status = code;
  delete obj;
  return nullptr;
}

}  // namespace

// Returns a format code, or -1 if nothing matches. There is no test for GDL_FMT_MEAS or
// GDL_FMT_SDIF, so the caller has to name those formats.
int gdlGuessFormat(GdlStream& stream) {
  unsigned char b[256];
  int64_t n = stream.readAt(b, sizeof b, 0);
  stream.seek(0);
  if (n <= 0) return -1;
  // The tests run from specific to loose, and the first match wins. "END" may stand anywhere in
  // the buffer: a post file with that word in its title, which follows the version field, would be
  // taken for VCD if the version tests came later.
  if (contains(b, n, "\"PSFversion\"")) return GDL_FMT_PSF;
  // Binary markers are whole words: a text file with a tab near its start is no binary file.
  if (n > 12 && wordIs(b, n, 0, 5) && wordIs(b, n, 8, 5)) return GDL_FMT_WAV;
  if (n > 12 && wordIs(b, n, 0, 7) && wordIs(b, n, 8, 7)) return GDL_FMT_CMPCT;
  if (n > 4 && wordIs(b, n, 0, 9)) return GDL_FMT_NW;
  if (versionAt(b, n, "9007")) return GDL_FMT_POST;
  if (versionAt(b, n, "9601")) return GDL_FMT_POST96;
  if (contains(b, n, "$end") || contains(b, n, "End") || contains(b, n, "END")) return GDL_FMT_VCD;
  if (vcdOpening(stream, b, n)) return GDL_FMT_VCD;
  if (contains(b, n, "radix") || contains(b, n, "Radix") || contains(b, n, "RADIX")) return GDL_FMT_VEC;
  return -1;
}

int gdlGuessFileMode(GdlStream& stream, int format) {
  switch (format) {
    case GDL_FMT_POST:
    case GDL_FMT_POST96: {
      unsigned char b[4];
      int64_t n = stream.readAt(b, 4, 0);
      stream.seek(0);
      if (n < 4) return 255;
      // A text header starts with a count in ASCII, where the digit 4 is byte 0x34. A byte of
      // value 4 at position 0 or 3 is therefore the binary word 4 in little- or big-endian order,
      // and 'K' is the other binary opening.
      if (b[0] == 4 || b[0] == 'K' || b[3] == 4) return GDL_BINARY;
      return GDL_TEXT;
    }
    case GDL_FMT_SDIF:
    case GDL_FMT_WAV:
    case GDL_FMT_CMPCT:
    case GDL_FMT_NW:
      return GDL_BINARY;
    // Unknown format numbers also end up here; gdlOpen rejects them afterwards because they have
    // no reader.
    default:
      return GDL_TEXT;
  }
}

// A format of -1 and a mode of 0 ask for recognition; other values are taken as given. On success
// the caller owns the object and ends it with gdlClose. On failure the result is null and status,
// if given, holds the reason.
GdlObject* gdlOpen(const char* path, int format, int mode, int* status) {
  // The header step below tests for an empty message to learn whether the reader explained its
  // failure. A message left from an earlier call would be mistaken for the reader's own.
  gdlClearError();
  if (status) *status = GDL_STATUS_OK;
  // The object's own tables allocate too: a failure there is the object's failure.
  GdlObject* obj = nullptr;
  // This has its own try block because the outer handler passes obj to failOpen, and here no
  // object exists yet.
  try {
    obj = new GdlObject;
  } catch (const std::bad_alloc&) {
  }
  if (!obj) {
    gdlSetError("Error: Out of memory !!");
    if (status) *status = GDL_STATUS_NO_MEMORY;
    return nullptr;
  }
  try {
    if (!path || !*path) {
      gdlSetError("Error:  Open file %s failed !!", path ? path : "");
      return failOpen(obj, status, GDL_STATUS_OPEN_ERROR);
    }
    if (!obj->stream.open(path)) {
      if (obj->stream.notRegular)
        gdlSetError("Error:  %s is not a regular file !!", path);
      else
        gdlSetError("Error:  Open file %s failed !!", path);
      return failOpen(obj, status, GDL_STATUS_OPEN_ERROR);
    }
    int64_t size = obj->stream.size();
    if (size < 0) {
      gdlSetError("Error:  Open file %s failed !!", path);
      return failOpen(obj, status, GDL_STATUS_OPEN_ERROR);
    }
    if (size == 0) {
      gdlSetError("Error:  Open file %s failed !!", path);
      obj->lastError = GDL_ERR_EMPTY_FILE;
      return failOpen(obj, status, GDL_STATUS_EMPTY_FILE);
    }
    obj->fileSize = size;
    if (format == -1) {
      format = gdlGuessFormat(obj->stream);
      if (format == -1) {
        gdlSetError("Error:  Unknown file format!!");
        return failOpen(obj, status, GDL_STATUS_UNKNOWN);
      }
    }
    if (mode == 0) mode = gdlGuessFileMode(obj->stream, format);
    if (mode != GDL_TEXT && mode != GDL_BINARY) {
      gdlSetError("Error:  Unknown file type %d!!", mode & 0xff);
      return failOpen(obj, status, GDL_STATUS_UNKNOWN);
    }
    obj->path = path;
    obj->mode = mode;
    obj->format = format;
    // The header reader depends on this flag and on starting at offset 0, so both are set after
    // recognition and before readHeader.
    obj->stream.text = mode == GDL_TEXT;
    obj->stream.seek(0);
    const GdlReaderOps* ops = gdlReaderFor(format);
    // Only the record-framed binary files read through the window buffers.
    if (ops && ops->buffered && mode == GDL_BINARY) {
      try {
        gdlReserveReadBuffers(obj);
      } catch (const std::bad_alloc&) {
        gdlSetError("Error: out of memory!!");
        return failOpen(obj, status, GDL_STATUS_NO_MEMORY);
      }
    }
    if (!ops || !ops->readHeader) {
      gdlSetError("Error: Unknown data format %d !!", format);
      return failOpen(obj, status, GDL_STATUS_UNKNOWN);
    }
    if (!ops->readHeader(obj)) {
      if (*gdlGetErrorMessage() == '\0') gdlSetError("Malformed data file %s !!", path);
      // The code is worked out before failOpen deletes obj. A status set by the reader wins: the
      // post reader sets GDL_STATUS_UNKNOWN for a version it does not expect, which would
      // otherwise be reported as bad data.
      int code = obj->headerStatus                     ? obj->headerStatus
                 : obj->lastError == GDL_ERR_NO_MEMORY ? GDL_STATUS_NO_MEMORY
                                                       : GDL_STATUS_BAD_DATA;
      return failOpen(obj, status, code);
    }
    // The header reader stops right behind the header, so this position is where the data begins.
    // The post reader uses it to estimate point counts and to split big text files among threads.
    obj->dataStart = obj->stream.tell();
    if (ops->buffered) gdlSaveDataStart(obj);
    return obj;
  } catch (const std::bad_alloc&) {
    gdlSetError("Error: Out of memory !!");
    return failOpen(obj, status, GDL_STATUS_NO_MEMORY);
  }
}

// Brings back a file closed by gdlCloseFile, with its old position. If the stream is still open
// nothing changes, so the read position is kept.
int gdlReopen(GdlObject* obj) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  if (obj->stream.isOpen()) return 1;
  if (!obj->stream.open(obj->path)) {
    gdlSetError("Error:  Open file %s failed !!", obj->path.c_str());
    return 0;
  }
  // Tests the bit rather than equality because mode can carry further flags, such as GDL_SWAPPED.
  obj->stream.text = (obj->mode & GDL_TEXT) != 0;
  // Readers that continue from where they stopped find the position they left.
  obj->stream.seek(obj->closedPosition >= 0 ? obj->closedPosition : 0);
  // The file may have changed size while it was closed. If the size cannot be read, the old one
  // stays.
  int64_t size = obj->stream.size();
  if (size >= 0) obj->fileSize = size;
  return 1;
}

// Closes only the file; the object and its loaded data live on, and later data calls reopen it
// through ensureOpen. A second call leaves the saved position as it was.
int gdlCloseFile(GdlObject* obj) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  if (obj->stream.isOpen()) {
    obj->closedPosition = obj->stream.tell();
    obj->stream.close();
  }
  return 1;
}

int gdlClose(GdlObject* obj) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  delete obj;
  return 1;
}

// Sets how many points one gdlReadData call may take; 0 means no limit. Negative sizes become 0,
// as does any size for the formats and the unswept PSF case tested below.
int gdlSetReadSize(GdlObject* obj, int64_t n) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  bool always =
      obj->format == GDL_FMT_MEAS || obj->format == GDL_FMT_VEC || (obj->format == GDL_FMT_PSF && obj->sweepCount == 0);
  obj->readSize = (always || n < 0) ? 0 : n;
  return 1;
}

GdlObject* gdlOpenFile(const char* path, int format, int mode, int64_t readSize) {
  int status;
  GdlObject* obj = gdlOpen(path, format, mode, &status);
  if (!obj) return nullptr;
  if (readSize > 0) gdlSetReadSize(obj, readSize);
  // Only a negative result is a failure; a count of 0 still returns the object. With a positive
  // readSize this reads just the first block, and further gdlReadData calls go on from there.
  if (gdlReadData(obj) < 0) {
    gdlClose(obj);
    return nullptr;
  }
  return obj;
}

namespace {
bool ensureOpen(GdlObject* obj) {
  if (obj->stream.isOpen()) return true;
  return gdlReopen(obj) == 1;
}
}  // namespace

int64_t gdlReadData(GdlObject* obj) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return -1;
  }
  const GdlReaderOps* ops = gdlReaderFor(obj->format);
  if (!ops || !ops->readData) {
    gdlSetError("Error: Unknown data format %d !!", obj->format);
    return -1;
  }
  // A file without a sweep has one value per signal, so it reports one point without touching the
  // file.
  if (obj->sweepCount == 0) return 1;
  if (!ensureOpen(obj)) return -1;
  try {
    return ops->readData(obj);
  } catch (const std::bad_alloc&) {
    gdlSetNoMemory(obj);
    return -1;
  }
}

// Fills the table and also caches its counts in the object, where later loads find the array sizes
// they need.
int gdlGetSweepTable(GdlObject* obj, GdlSweepTable& table) {
  table = GdlSweepTable();
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  if (obj->outerCount < 1 || obj->sweepCount < 1) {
    gdlSetError("Error: No sweep data found in %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  const GdlReaderOps* ops = gdlReaderFor(obj->format);
  if (!ops || !ops->sweepTable) {
    gdlSetError("Error: gdlGetSweepTable is not supported for %s files", ops ? ops->name : "these");
    return 0;
  }
  if (!ensureOpen(obj)) return 0;
  try {
    table.outerCount = 1;
    if (!ops->sweepTable(obj, table)) return 0;
    // The counts are the array lengths, whatever a reader wrote.
    table.counts.resize(table.data.size());
    // Arrays of 101 and 57 values give counts {101, 57} and an outerCount of 2, even if the header
    // announced more sweeps.
    for (size_t s = 0; s < table.data.size(); ++s) table.counts[s] = static_cast<int64_t>(table.data[s].size());
    table.outerCount = static_cast<int>(table.data.size());
    obj->outerSweepPoints = table.counts;
    return 1;
  } catch (const std::bad_alloc&) {
    table = GdlSweepTable();
    gdlSetNoMemory(obj);
    return 0;
  }
}

namespace {
// Sizes and fills the outputs; big batches are filled by a few threads, since touching
// the fresh memory costs as much as reading the file.
void prepareAll(GdlObject* obj, const std::vector<int>& items, std::vector<GdlSignalValues>& out) {
  int64_t points = 0;
  for (int64_t n : obj->outerSweepPoints) points += n;
  // Four bytes per float, imaginary parts not counted. One million points for 10 items make
  // 40,000,000 bytes, above the limit of 33,554,432, so threads are used; 8 items make 32,000,000
  // and stay in the plain loop.
  int64_t bytes = points * 4 * static_cast<int64_t>(items.size());
  unsigned threads = std::min<unsigned>(4, gdlCpuCount());
  if (bytes < (32 << 20) || items.size() < 2 || threads < 2) {
    for (size_t u = 0; u < items.size(); ++u) gdlPrepareValues(obj, items[u], out[u]);
    return;
  }
  // Each worker takes the next index from this counter, so no two threads fill the same element of
  // out.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    // An exception leaving a thread function ends the program, and one leaving the caller's own
    // work() would destroy threads not yet joined. The failure is noted here and thrown again
    // after the joins.
    try {
      for (size_t u; (u = next++) < items.size();) gdlPrepareValues(obj, items[u], out[u]);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer threads are enough: the shared counter gives the remaining items to whoever runs, at
      // least the calling thread.
      break;
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  if (failed) throw std::bad_alloc();
}
}  // namespace

int gdlLoadSignalsByIndex(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  const GdlReaderOps* ops = gdlReaderFor(obj->format);
  if (!ops || !ops->loadSignals) {
    obj->lastError = GDL_ERR_UNSUPPORTED;  // no text: only the by-name load reports this
    return 0;
  }
  if (count < 0 || (count > 0 && (!items || !values))) {
    gdlSetError("Error: Null argument !!");
    return 0;
  }
  // All indices are checked before anything is read, so a bad request leaves values untouched.
  // Indices below sweepCount are sweep items rather than signals, and groups are refused too.
  for (int k = 0; k < count; ++k) {
    if (items[k] < obj->sweepCount || items[k] >= static_cast<int>(obj->items.size()) ||
        obj->items[items[k]].kind == GDL_KIND_GROUP) {
      gdlSetError("Error: Signal %d not found in %s", items[k], obj->path.c_str());
      return 0;
    }
  }
  if (count == 0) return 1;
  try {
    if (obj->sweepCount == 0) {
      obj->outerSweepPoints.assign(1, 1);  // an unswept file: one value per signal
    } else if (obj->outerSweepPoints.empty()) {
      GdlSweepTable table;
      if (!gdlGetSweepTable(obj, table)) return 0;
    }
    if (!ensureOpen(obj)) return 0;
    // Each distinct item is read once; repeated requests get copies.
    std::vector<int> unique;
    std::vector<int> slot(static_cast<size_t>(count));
    std::unordered_map<int, int> slotOf;
    // Items {7, 9, 7} give unique {7, 9} and slot {0, 1, 0}: request k finds its result in
    // out[slot[k]].
    for (int k = 0; k < count; ++k) {
      auto [it, fresh] = slotOf.emplace(items[k], static_cast<int>(unique.size()));
      if (fresh) unique.push_back(items[k]);
      slot[k] = it->second;
    }
    std::vector<GdlSignalValues> out(unique.size());
    prepareAll(obj, unique, out);
    int ok = ops->loadSignals(obj, unique.data(), out.data(), static_cast<int>(unique.size()));
    if (!ok) return 0;
    // The last request of each item takes its values; the others get copies.
    std::vector<int> last(unique.size(), -1);
    // For slot {0, 1, 0} this gives last = {2, 1}: request 0 gets a copy, requests 1 and 2 take
    // the arrays themselves.
    for (int k = 0; k < count; ++k) last[slot[k]] = k;
    // All copies are made before the first move, since a moved-from entry no longer has its values
    // to copy.
    for (int k = 0; k < count; ++k)
      if (last[slot[k]] != k) values[k] = out[slot[k]];
    for (int k = 0; k < count; ++k)
      if (last[slot[k]] == k) values[k] = std::move(out[slot[k]]);
    return 1;
  } catch (const std::bad_alloc&) {
    gdlSetNoMemory(obj);
    return 0;
  }
}

// Gives the sweep table and the signals from a single walk of the data where the post reader can
// do it, and otherwise makes the two separate calls.
int gdlLoadSignalsWithTable(GdlObject* obj, GdlSweepTable& table, const int* items, GdlSignalValues* values,
                            int count) {
  table = GdlSweepTable();
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  bool onePass = gdlReaderFor(obj->format) == &gdlPostOps && obj->sweepCount >= 1 && obj->outerCount >= 1 &&
                 count > 0 && items && values;
  // These are the index checks of gdlLoadSignalsByIndex, but a failure here only chooses the
  // two-call path, which then reports it.
  for (int k = 0; onePass && k < count; ++k)
    onePass = items[k] >= obj->sweepCount && items[k] < static_cast<int>(obj->items.size()) &&
              obj->items[items[k]].kind != GDL_KIND_GROUP;
  if (!onePass) {
    // The two calls, with their messages (a bad request fails after the table).
    if (!gdlGetSweepTable(obj, table)) {
      table = GdlSweepTable();
      return 0;
    }
    return gdlLoadSignalsByIndex(obj, items, values, count);
  }
  if (!ensureOpen(obj)) return 0;
  try {
    std::vector<int> unique;
    std::vector<int> slot(static_cast<size_t>(count));
    std::unordered_map<int, int> slotOf;
    for (int k = 0; k < count; ++k) {
      auto [it, fresh] = slotOf.emplace(items[k], static_cast<int>(unique.size()));
      if (fresh) unique.push_back(items[k]);
      slot[k] = it->second;
    }
    // Unlike in gdlLoadSignalsByIndex, the arrays are not sized here: the point counts are unknown
    // until the walk ends, so the post reader sizes them itself.
    std::vector<GdlSignalValues> out(unique.size());
    table.outerCount = 1;
    // The result has three cases: 1 for table and signals, 0 for neither, and -1 for a usable
    // table whose signals failed. In the last case the table is completed and cached before 0 is
    // returned.
    int r = gdlPostLoadWithTable(obj, table, unique.data(), out.data(), static_cast<int>(unique.size()));
    if (r == 0) {
      table = GdlSweepTable();
      return 0;
    }
    // The table is what gdlGetSweepTable would have made, also when the signals failed.
    table.counts.resize(table.data.size());
    for (size_t s = 0; s < table.data.size(); ++s) table.counts[s] = static_cast<int64_t>(table.data[s].size());
    table.outerCount = static_cast<int>(table.data.size());
    obj->outerSweepPoints = table.counts;
    if (r < 0) return 0;
    std::vector<int> last(unique.size(), -1);
    for (int k = 0; k < count; ++k) last[slot[k]] = k;
    for (int k = 0; k < count; ++k)
      if (last[slot[k]] != k) values[k] = out[slot[k]];
    for (int k = 0; k < count; ++k)
      if (last[slot[k]] == k) values[k] = std::move(out[slot[k]]);
    return 1;
  } catch (const std::bad_alloc&) {
    table = GdlSweepTable();
    gdlSetNoMemory(obj);
    return 0;
  }
}

int gdlLoadSignalByIndex(GdlObject* obj, int item, GdlSignalValues& values) {
  return gdlLoadSignalsByIndex(obj, &item, &values, 1);
}

namespace {
// Looks a name up without adding it to the table. Names of sweep items are reported as not found,
// because only items from sweepCount on are signals.
int signalItem(GdlObject* obj, const char* name) {
  GdlHashEntry* e = name ? gdlHashLookup(obj, name, GDL_HASH_ITEM, -1, false, nullptr) : nullptr;
  if (!e || e->index < obj->sweepCount) {
    gdlSetError("Error: signal %s not found!!", name ? name : "");
    return -1;
  }
  return e->index;
}
}  // namespace

// The name is resolved before the reader is checked, so an unknown name is reported as such even
// for a format that cannot load signals.
int gdlLoadSignal(GdlObject* obj, const char* name, GdlSignalValues& values) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  int item = signalItem(obj, name);
  if (item < 0) return 0;
  const GdlReaderOps* ops = gdlReaderFor(obj->format);
  if (!ops || !ops->loadSignals) {
    gdlSetError("Error: gdlLoadSignal is not supported");
    obj->lastError = GDL_ERR_UNSUPPORTED;
    return 0;
  }
  return gdlLoadSignalsByIndex(obj, &item, &values, 1);
}

// Resolves all names first; one unknown name fails the whole request before any data is read. A
// null values array is caught by the by-index load.
int gdlLoadSignals(GdlObject* obj, const char* const* names, GdlSignalValues* values, int count) {
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  if (count < 0 || (count > 0 && !names)) {
    gdlSetError("Error: Null argument !!");
    return 0;
  }
  try {
    std::vector<int> items;
    items.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      int item = signalItem(obj, names[k]);
      if (item < 0) return 0;
      items.push_back(item);
    }
    return gdlLoadSignalsByIndex(obj, items.data(), values, count);
  } catch (const std::bad_alloc&) {
    gdlSetError("Error: out of memory!!");
    obj->lastError = GDL_ERR_NO_MEMORY;
    return 0;
  }
}

int gdlReadAllSignals(GdlObject* obj, GdlAllSignals& all) {
  all = GdlAllSignals();
  if (!obj) {
    gdlSetError("Error: Null GDL object !!");
    return 0;
  }
  const GdlReaderOps* ops = gdlReaderFor(obj->format);
  if (!ops || !ops->readAll) {
    gdlSetError("Error: gdlReadAllSignals is not supported for %s files", ops ? ops->name : "these");
    return 0;
  }
  if (!ensureOpen(obj)) return 0;
  try {
    // If the reader fails, the arrays it had filled by then may remain in all; the caller must go
    // by the return value.
    if (!ops->readAll(obj, all)) return 0;
    return 1;
  } catch (const std::bad_alloc&) {
    all = GdlAllSignals();
    gdlSetError("Error: out of memory!!");
    obj->lastError = GDL_ERR_NO_MEMORY;
    return 0;
  }
}
