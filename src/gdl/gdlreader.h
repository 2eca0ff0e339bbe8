// The inside of the waveform data library: what a format reader uses.
//
// gdlOpen recognises the format and dispatches to that format's GdlReaderOps; a null
// entry means the format does not offer the operation (the dispatcher writes the
// message). Before a reader's loadSignals runs, the dispatcher has a sweep table
// (outerSweepPoints), has sized every output to it filled with NaN (imag too for complex
// kinds), checked that every item is a signal item and removed duplicate requests; the
// reader only writes the points it finds. Readers check every count and length against
// the bytes left in the file before it sizes a loop or an allocation.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "gdl/gdl.h"

struct GdlReaderOps {
  const char* name;                                         // for messages
  bool buffered;                                            // gets the record read buffer and its copy at dataStart
  int (*readHeader)(GdlObject* obj);                        // 1, or 0 after writing its message
  int64_t (*readData)(GdlObject* obj);                      // next block: innermost points, or -1
  int (*sweepTable)(GdlObject* obj, GdlSweepTable& table);  // 1 or 0
  int (*loadSignals)(GdlObject* obj, const int* items, GdlSignalValues* values, int count);
  int (*readAll)(GdlObject* obj, GdlAllSignals& all);
};

extern const GdlReaderOps gdlPostOps;   // GDL_FMT_POST, GDL_FMT_POST96 (gdlpost.cpp)
extern const GdlReaderOps gdlPsfOps;    // GDL_FMT_PSF (gdlpsf.cpp)
extern const GdlReaderOps gdlMeasOps;   // GDL_FMT_MEAS (gdlmeas.cpp)
extern const GdlReaderOps gdlSdifOps;   // GDL_FMT_SDIF (gdlkey.cpp)
extern const GdlReaderOps gdlVcdOps;    // GDL_FMT_VCD (gdlvcd.cpp)
extern const GdlReaderOps gdlVecOps;    // GDL_FMT_VEC (gdldig.cpp)
extern const GdlReaderOps gdlWavOps;    // GDL_FMT_WAV (gdlwf.cpp)
extern const GdlReaderOps gdlCmpctOps;  // GDL_FMT_CMPCT (gdlwf.cpp)
extern const GdlReaderOps gdlNwOps;     // GDL_FMT_NW (gdlsw.cpp)

const GdlReaderOps* gdlReaderFor(int format);  // null for a code without a reader

// Post-processing files: the sweep table and the signals in one walk (the dispatcher's
// checks done, items unique, outputs empty). 1 both read; -1 the table read but the
// signals failed; 0 neither.
int gdlPostLoadWithTable(GdlObject* obj, GdlSweepTable& table, const int* items, GdlSignalValues* values, int count);

// ---- last-error text -----------------------------------------------------------------
void gdlSetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gdlSetErrorV(const char* format, va_list args);
void gdlClearError();
// Out of memory: "Error: Out of memory !!" and lastError GDL_ERR_NO_MEMORY.
void gdlSetNoMemory(GdlObject* obj);

// ---- locale-free number conversion: the whole text must convert ----------------------
bool gdlParseDouble(std::string_view text, double& value);
bool gdlParseFloat(std::string_view text, float& value);
bool gdlParseInt(std::string_view text, int64_t& value);  // optional sign, decimal digits
bool gdlParseInt32(std::string_view text, int& value);    // also refuses values beyond int32
std::string_view gdlTrim(std::string_view text);          // blanks and tabs cut at both ends

// ---- object tables -------------------------------------------------------------------
int64_t gdlAddString(GdlObject* obj, std::string_view text);
unsigned gdlHashName(std::string_view text);  // bucket 0..8191 of the first table
uint32_t gdlHashFull(std::string_view text);  // the whole hash; a table of n buckets takes its low bits
// Entry of (name, kind, owner); with insert, made when missing (inserted set). Null when
// missing without insert.
GdlHashEntry* gdlHashLookup(GdlObject* obj, std::string_view name, int kind, int owner, bool insert, bool* inserted);
// Room for n more entries: the chain heads are grown now, as adding them would, so a reader
// that knows its count ahead neither copies the entries nor rebuilds the chains on the way.
void gdlHashReserve(GdlObject* obj, size_t n);
// Cache hints for a lookup to come: the chain head of a name (its hash is returned), then,
// once that has arrived, the chain's first entry. They change nothing.
uint32_t gdlHashPrefetchHead(const GdlObject* obj, std::string_view name);
void gdlHashPrefetchChain(const GdlObject* obj, uint32_t hash);
int gdlAddProperty(GdlObject* obj, std::string_view name, int valueKind, int scope, std::string_view text);
int gdlNumberKind(std::string_view text);                          // 0 quoted, 1 integer, 2 real, -1 other
int gdlAddType(GdlObject* obj, std::string_view name, int owner);  // -1 on a duplicate
int gdlFindType(GdlObject* obj, std::string_view name, int owner);
// Appends an item; returns the index of the item owning the name (an alias returns the
// first). VCD objects add no second item and mark nothing.
int gdlAddSignal(GdlObject* obj, std::string_view name, int64_t type, int kind);
int gdlAddPrefix(GdlObject* obj, std::string_view name);  // keyed by (current scope, name)
// Stores one value of storeKind (3, 5, 9, 11, 13, 14, 20) for item; its byte offset, -1.
int64_t gdlGrowData(GdlObject* obj, int item, const void* source, int storeKind, int length);
// Appends an end-of-sweep entry (-1) to the item's offsets.
int gdlAddEndMark(GdlObject* obj, int item);
void gdlResetCounts(GdlObject* obj);
int64_t gdlSweepDataOffset(GdlObject* obj);
int64_t gdlPointsPerSignal(GdlObject* obj);
// Bytes of the file behind the stream's current position (0 when unknown).
int64_t gdlBytesLeft(GdlObject* obj);
// A count read from the file is sound when 0 <= count and count * bytesEach fits in the
// bytes left; otherwise "Malformed data file %s !!" (or the given text) and lastError GDL_ERR_BAD_DATA.
bool gdlCheckCount(GdlObject* obj, int64_t count, int64_t bytesEach);
void gdlBadData(GdlObject* obj);  // "Malformed data file %s !!", lastError GDL_ERR_BAD_DATA
// Outputs for the points of one outer sweep, from a sweep table's counts.
void gdlPrepareValues(GdlObject* obj, int item, GdlSignalValues& values);
// Stored entry of an item as a number (NaN when it has none).
double gdlItemValue(const GdlObject* obj, const GdlItem& it, int64_t entry);

// ---- binary record framing -----------------------------------------------------------
int gdlFrameMarker(const GdlObject* obj);     // 4 post-processing, 5 GDL_FMT_WAV, 7 GDL_FMT_CMPCT
int64_t gdlReadRecordLength(GdlObject* obj);  // body length; 0 end mark; -1 no valid header
int gdlReadRecordTrailer(GdlObject* obj);     // bytes read or -1
// The next n body bytes across records. With peek a pointer to them (valid until the
// next read); otherwise copied into dest (when not null) and dest returned. With trim,
// leading and trailing blanks and tabs are cut and a terminator written (dest needs n+1).
// Null after "Malformed data file %s !!".
const unsigned char* gdlReadBlock(GdlObject* obj, void* dest, int64_t n, bool trim, bool peek);
bool gdlReadText(GdlObject* obj, int64_t n, std::string& text);  // trimmed field
bool gdlReadInt32(GdlObject* obj, int32_t& value);               // byte order of the file
bool gdlReadFloat32(GdlObject* obj, float& value);
bool gdlReadFloat64(GdlObject* obj, double& value);
uint32_t gdlSwap32(uint32_t v);
uint64_t gdlSwap64(uint64_t v);
// Words that end at a record's end: the next byte of the current record without
// consuming it, -1 at the record's end, -2 on a framing fault; skip one byte; move on to
// the next record (false at the end or on a fault).
int gdlRecordPeek(GdlObject* obj);
void gdlRecordSkip(GdlObject* obj);
bool gdlNextRecord(GdlObject* obj);
// Keep the read buffer as it stands at dataStart / put it back there.
// Sizes the read buffer and its copy for a whole window (throws std::bad_alloc).
void gdlReserveReadBuffers(GdlObject* obj);
void gdlSaveDataStart(GdlObject* obj);
bool gdlRestartData(GdlObject* obj);

// Sequential walk over the record bodies from dataStart in large spans, for loads that
// read a whole file: large reads, done ahead on a worker thread for big files, and no
// per-value calls. Text objects get the raw bytes from dataStart.
struct GdlPrefetch;
class GdlBodySpans {
 public:
  explicit GdlBodySpans(GdlObject* obj);
  ~GdlBodySpans();
  GdlBodySpans(const GdlBodySpans&) = delete;
  GdlBodySpans& operator=(const GdlBodySpans&) = delete;
  // The next span of body bytes (valid until the next call); false at the end.
  bool next(const unsigned char*& data, size_t& size);
  bool failed() const { return failed_; }        // a framing fault stopped the walk
  bool damaged() const { return damaged_; }      // a record's trailer disagreed with its header
  bool endMarked() const { return endMarked_; }  // the records ended cleanly (K end byte)
  int64_t position() const { return filePos_ + static_cast<int64_t>(at_); }

 private:
  bool refill(size_t need);
  GdlObject* obj_;
  bool binary_;
  int framing_;
  int framingState_;
  bool inRecord_;
  int64_t recordLeft_;
  int64_t recordLength_;
  std::vector<unsigned char> saved_;
  bool savedDone_ = false;
  std::unique_ptr<GdlPrefetch> prefetch_;
  const unsigned char* raw_ = nullptr;  // the current block, with the bytes kept before it
  size_t at_ = 0, fill_ = 0;
  int64_t filePos_;  // file offset of raw_[0]
  int64_t fileSize_;
  bool failed_ = false, endMarked_ = false, eof_ = false, damaged_ = false;
};

// ---- token reader, line splitter, numeric tests --------------------------------------
// The next token (valid until the next call on the stream), or null at the end.
const char* gdlReadLine(GdlStream* stream, const char* separators, const char* quotes, const char* const* keywords,
                        int keywordCount, int64_t* newlines);
// Words of a line, cut at the first comment character.
std::vector<std::string> gdlSplitLine(std::string_view line, const char* separators = nullptr,
                                      const char* comments = nullptr);
int gdlIsDigits(std::string_view text);
int gdlIsInteger(std::string_view text);
int gdlIsDecimal(std::string_view text);
int gdlIsReal(std::string_view text);
int gdlIsBlank(std::string_view text);

// ---- message channels (standard error unless redirected) -----------------------------
using GdlErrorCallback = void (*)(int);
void gdlError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gdlWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gdlMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gdlInitStreams();
FILE* gdlSetErrorStream(FILE* f);
FILE* gdlSetWarningStream(FILE* f);
FILE* gdlSetMessageStream(FILE* f);
FILE* gdlSetErrorCopyStream(FILE* f);
FILE* gdlSetWarningCopyStream(FILE* f);
FILE* gdlSetMessageCopyStream(FILE* f);
GdlErrorCallback gdlSetErrorCallback(GdlErrorCallback f);

// ---- path tree -----------------------------------------------------------------------
int gdlPathAdd(GdlPathTree* tree, std::string_view path);                // node reached
int gdlPathWalk(GdlPathTree* tree, std::string_view path, bool create);  // -1 when missing
int gdlPathHash(GdlPathTree* tree, std::string_view name, bool create);  // entry or -1
bool gdlPathAbbrev(GdlPathTree* tree, std::string_view name, std::string& out);
bool gdlPathUnabbrev(GdlPathTree* tree, std::string_view text, std::string& out);
std::string gdlPathJoin(const GdlPathTree* tree, int node, std::string_view leaf);
