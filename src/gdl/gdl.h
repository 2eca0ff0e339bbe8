// Waveform data library: one GdlObject per open result file.
//
// The library reads every result format the system shows, recognises the format from
// the file's content, and serves headers, sweep variables, signals, types, properties
// and values. It depends on the C++ standard library only and never writes a file.
// Failures are reported by results (0, -1 or null), a status code from gdlOpen, the
// object's lastError and one library-wide last-error text (gdlGetErrorMessage).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gdl/gdlstream.h"

// ---- format codes --------------------------------------------------------------------
constexpr int GDL_FMT_POST = 0;    // post-processing output, version "9007"
constexpr int GDL_FMT_PSF = 1;     // PSF text
constexpr int GDL_FMT_MEAS = 4;    // measurement results (never recognised; named by the caller)
constexpr int GDL_FMT_SDIF = 5;    // keyed-record binary (never recognised; named by the caller)
constexpr int GDL_FMT_VCD = 8;     // Value Change Dump
constexpr int GDL_FMT_POST96 = 9;  // post-processing output, version "9601"
constexpr int GDL_FMT_VEC = 10;    // digital vector
constexpr int GDL_FMT_WAV = 11;    // binary waveform, record marker 5
constexpr int GDL_FMT_CMPCT = 12;  // compact binary waveform, record marker 7
constexpr int GDL_FMT_NW = 13;     // binary sweep waveform, record marker 9

// ---- file modes (also bits of GdlObject::mode) ---------------------------------------
constexpr int GDL_TEXT = 1;
constexpr int GDL_BINARY = 2;
constexpr int GDL_SWAPPED = 4;  // multi-byte values are byte-reversed (big-endian file)

// ---- status codes written by gdlOpen -------------------------------------------------
constexpr int GDL_STATUS_OK = 1;
constexpr int GDL_STATUS_BAD_DATA = 2;
constexpr int GDL_STATUS_EMPTY_FILE = 3;
constexpr int GDL_STATUS_STALE_HANDLE = 4;  // set by the data manager only
constexpr int GDL_STATUS_OPEN_ERROR = 5;
constexpr int GDL_STATUS_CLOSE_ERROR = 6;  // set by the data manager only
constexpr int GDL_STATUS_UNKNOWN = 7;
constexpr int GDL_STATUS_NO_MEMORY = 8;
constexpr int GDL_STATUS_FATAL = 9;  // set by the data manager only

// ---- lastError codes -----------------------------------------------------------------
constexpr int GDL_ERR_NONE = 0;
constexpr int GDL_ERR_EMPTY_FILE = 3;
constexpr int GDL_ERR_NO_MEMORY = 8;
constexpr int GDL_ERR_BAD_DATA = 9;
constexpr int GDL_ERR_UNSUPPORTED = 10;  // the format has no loader for the call

// ---- analysis types ------------------------------------------------------------------
constexpr int GDL_ANAL_UNKNOWN = -1;
constexpr int GDL_ANAL_TRAN = 1;
constexpr int GDL_ANAL_AC = 2;
constexpr int GDL_ANAL_DC = 3;
constexpr int GDL_ANAL_OP = 4;
constexpr int GDL_ANAL_MEAS = 9;

// ---- element kinds (GdlItem::kind, GdlType::kind) and store kinds of gdlGrowData -----
constexpr int GDL_KIND_NONE = -1;  // PSF item of type NONE
constexpr int GDL_KIND_BYTE = 1;
constexpr int GDL_KIND_UBYTE = 2;
constexpr int GDL_KIND_SHORT = 3;
constexpr int GDL_KIND_USHORT = 4;
constexpr int GDL_KIND_LONG = 5;
constexpr int GDL_KIND_ULONG = 6;
constexpr int GDL_KIND_FLOAT = 9;
constexpr int GDL_KIND_COMPLEX_FLOAT = 10;
constexpr int GDL_KIND_DOUBLE = 11;
constexpr int GDL_KIND_COMPLEX_DOUBLE = 12;
constexpr int GDL_KIND_CHAR = 13;
constexpr int GDL_KIND_STRING = 14;
constexpr int GDL_KIND_TYPEREF = 15;
constexpr int GDL_KIND_STRUCT = 16;
constexpr int GDL_KIND_GROUP = 17;
constexpr int GDL_KIND_ARRAY = 18;
constexpr int GDL_KIND_BUS = 20;

// ---- item marks ----------------------------------------------------------------------
constexpr int GDL_MARK_ALIAS = 102;   // alias of an earlier item of the same name
constexpr int GDL_MARK_OUTER = 103;   // outer-sweep item of a post-processing file
constexpr int GDL_MARK_OUTPUT = 104;  // vector file bits
constexpr int GDL_MARK_BIDIR = 105;
constexpr int GDL_MARK_INPUT = 106;

// ---- name hash kinds -----------------------------------------------------------------
// Property scopes 0..5, then items, top-level types, STRUCT members (owner = the STRUCT's
// type index) and scope prefixes (owner = the parent prefix). Entries are keyed by
// (kind, owner, name), so member and prefix names never collide.
constexpr int GDL_SCOPE_HEADER = 0;
constexpr int GDL_SCOPE_TYPE = 1;
constexpr int GDL_SCOPE_SWEEP = 2;
constexpr int GDL_SCOPE_TRACE = 3;  // TRACE and VALUE
constexpr int GDL_SCOPE_MEMBER = 4;
constexpr int GDL_SCOPE_TRAILER = 5;
constexpr int GDL_HASH_ITEM = 7;
constexpr int GDL_HASH_TYPE = 12;
constexpr int GDL_HASH_MEMBER = 13;
constexpr int GDL_HASH_PREFIX = 14;
constexpr int GDL_HASH_BUCKETS = 8192;  // to start with; the table grows with its entries

// Values at or above this in the independent variable's place end an outer sweep.
constexpr double GDL_END_MARK = 9.999e29;

// ---- records -------------------------------------------------------------------------

// A record a reader hangs from an item or from the object; freed with it.
struct GdlExtra {
  virtual ~GdlExtra() = default;
};

// One signal or sweep variable. The item table holds the sweepCount sweep items first
// (outermost first), then the signals (and, in PSF files, hidden GROUP items among them).
struct GdlItem {
  int64_t name = -1;  // pool offset
  int kind = GDL_KIND_FLOAT;
  int64_t type = -1;        // type entry (PSF), variable-type code, or pool offset (VCD)
  int64_t firstPoint = -1;  // VCD: time point of the first change
  int propFirst = -1;
  int propCount = 0;
  int64_t total = 0;     // points stored so far (all blocks)
  int64_t count = 0;     // entries of offsets in the current block
  int64_t capacity = 0;  // entries offsets has room for
  int members = 0;       // STRUCT members, ARRAY length, GROUP members or bus width
  int mark = 0;
  std::vector<int64_t> offsets;     // byte offset per stored value; -1 missing or end of sweep
  std::vector<int32_t> busLengths;  // bus items: characters per value
  std::vector<int64_t> repeats;     // VCD: time points each change lasts
  int64_t prefix = -1;              // VCD scope; GDL_FMT_CMPCT, GDL_FMT_NW: the record identifier
  std::shared_ptr<GdlExtra> extra;
};

struct GdlType {
  int64_t name = -1;  // pool offset
  int kind = -1;      // -1 until defined
  int members = 0;    // STRUCT members or ARRAY length (-1 any)
  int first = -1;     // STRUCT: first member entry; ARRAY: element kind
  int size = 0;       // STRING length (-1 any); type reference: the referenced index
  int owner = -1;     // STRUCT this entry is a member of; -1 top level
  int propFirst = -1;
  int propCount = 0;
};

struct GdlProperty {
  int64_t name = -1;  // pool offset
  std::string text;
  int valueKind = -1;  // 0 string, 1 integer, 2 real, -1 other
  int scope = 0;
};

struct GdlPrefix {
  int64_t name = -1;  // pool offset
  int parent = -1;    // prefix index, -1 top
};

struct GdlHashEntry {
  int64_t name = -1;  // pool offset
  int kind = 0;
  int owner = -1;
  int index = -1;     // into the table of that kind
  int next = -1;      // entry number, -1 end of chain
  uint32_t hash = 0;  // of the name, all 32 bits (the table grows)
};

// Hierarchical instance paths, numbered, for n<k>_leaf abbreviations.
struct GdlPathNode {
  int entry = -1;  // component entry
  int number = 0;
  int parent = -1;
  int firstChild = -1;
  int nextSibling = -1;
  int older = -1;  // next older node with the same component name
};
struct GdlPathTree {
  std::vector<GdlPathNode> nodes;  // node 0 is the root
  std::vector<std::string> names;  // component entries
  std::vector<int> newest;         // per entry: newest node of that name
  std::unordered_map<std::string, int> entryOf;
  std::unordered_map<uint64_t, int> childOf;  // (parent, entry) -> node
  std::vector<int> table;                     // nodes in adding order (table[0] the root)
};

// Independent-variable values of every outer sweep.
struct GdlSweepTable {
  std::vector<std::vector<double>> data;  // per outer sweep
  std::vector<int64_t> counts;            // points per outer sweep
  std::vector<double> params;             // outerCount x paramCount parameter values
  int outerCount = 0;                     // outer sweeps found
};

// Values of one loaded signal, one array per outer sweep, each as long as that sweep's
// row of the last sweep table; points the file no longer holds are NaN.
struct GdlSignalValues {
  std::vector<std::vector<float>> values;
  std::vector<std::vector<float>> imag;  // complex signals only
};

// Every signal with its own independent-variable values (read-all formats).
struct GdlAllSignals {
  std::vector<std::vector<std::vector<float>>> values;  // [signal][sweep][point]
  std::vector<std::vector<std::vector<float>>> imag;    // [signal][sweep][point]; empty when real
  std::vector<std::vector<std::vector<double>>> times;  // [signal, or 0 when shared][sweep][point]
  std::vector<std::vector<int64_t>> counts;             // [signal, or 0 when shared][sweep]
  std::vector<std::vector<double>> params;              // [sweep][parameter]; empty without
  bool sharedTimes = false;                             // one x list for every signal
};

// Per-format state a reader keeps with the object.
struct GdlReaderState {
  virtual ~GdlReaderState() = default;
};

struct GdlObject {
  GdlStream stream;       // the open file (text or binary); closed between loads
  int64_t dataStart = 0;  // file position behind the header
  std::string path, title, version, date;
  int mode = 0;  // GDL_TEXT, GDL_BINARY, plus GDL_SWAPPED
  int64_t lineNo = 0;
  int format = -1;
  int analysis = GDL_ANAL_UNKNOWN;
  int signalCount = 0;
  int hiddenCount = 0;
  int varCount = -1;
  int probeCount = 0;
  int paramCount = 0;
  int sweepCount = 0;
  int outerCount = 1;  // outer sweeps (as the header says; never consumed)
  int outerLeft = 0;   // outer sweeps the block reader has still to read
  int typeCount = 0;
  int framing = 0;       // -1 undetermined, 0 plain, 1 byte-marked
  int framingState = 0;  // 0 at a record start, 2 inside a continued record
  int64_t readSize = 0;  // points per data block; 0 everything at once
  int64_t blockBase = 0;
  int64_t blockPoints = 0;

  std::vector<GdlProperty> properties;
  std::vector<GdlType> types;
  std::vector<GdlItem> items;
  std::vector<GdlPrefix> prefixes;
  std::vector<char> pool;      // NUL-terminated names addressed by offset
  std::vector<int> hashHeads;  // a power of two of chain heads (GDL_HASH_BUCKETS at first), -1 empty
  std::vector<GdlHashEntry> hashEntries;

  // Value arrays by element size; their sizes are the fills.
  std::vector<unsigned char> data8, data4, data2, data1;
  int64_t estimate = 0;  // points-per-signal estimate, computed at the first value

  int groupItems[3] = {-1, -1, -1};
  std::vector<int64_t> iteration;     // per sweep level, 1-based
  std::vector<int64_t> outerEntries;  // per outer sweep: entries (points plus end mark)
  int64_t outerPoints = 0;
  int64_t outerIndex = 0;
  int inStruct = 0;
  int scope = -1;
  std::string token;  // first data token kept by a header reader
  bool hasToken = false;
  double timeUnit = 1.0;

  // Record framing read buffer (binary formats), and its copy taken at dataStart.
  // The buffer is a window on the current record's body: recordLeft body bytes follow
  // it in the file, and inRecord says the record's trailer is still to come.
  std::vector<unsigned char> buffer;
  int64_t bufPos = 0, bufFill = 0;
  int64_t recordLeft = 0;
  int64_t recordLength = 0;  // the current plain record's length, which its trailer repeats
  bool inRecord = false;
  std::vector<unsigned char> savedBuffer;
  int64_t savedPos = 0, savedFill = 0;
  int64_t savedRecordLeft = 0, savedRecordLength = 0;
  bool savedInRecord = false;
  int savedFramingState = 0;
  std::vector<unsigned char> assembly;  // reads that cross records

  int64_t fileSize = 0;
  std::vector<int64_t> outerSweepPoints;  // per outer sweep, as the last sweep table found

  int vecSkipTime = 0;
  double vecPeriod = -1.0;
  double vecTime = 0.0;

  std::unordered_map<int64_t, int> idMap;
  std::vector<int> groupMap;

  int lastError = GDL_ERR_NONE;
  std::unique_ptr<GdlPathTree> pathTree;
  std::shared_ptr<GdlReaderState> state;  // the format reader's own state
  std::shared_ptr<GdlExtra> extra;
  int64_t closedPosition = -1;  // stream position saved by gdlCloseFile
  int headerStatus = 0;         // a header reader's status for gdlOpen (0: bad data)

  // Per-object result lists of the iterators.
  std::vector<int64_t> resultIndexes;
  std::vector<double> resultSweeps;
  std::vector<double> resultSignals;

  GdlObject();
  ~GdlObject();
  GdlObject(const GdlObject&) = delete;
  GdlObject& operator=(const GdlObject&) = delete;
};

// ---- open, close, recognition --------------------------------------------------------
GdlObject* gdlOpen(const char* path, int format, int mode, int* status);
int gdlGuessFormat(GdlStream& stream);
int gdlGuessFileMode(GdlStream& stream, int format);
int gdlReopen(GdlObject* obj);
int gdlCloseFile(GdlObject* obj);
int gdlClose(GdlObject* obj);
GdlObject* gdlOpenFile(const char* path, int format, int mode, int64_t readSize);
int gdlSetReadSize(GdlObject* obj, int64_t n);
const char* gdlGetErrorMessage();
void gdlClearError();

// ---- data ----------------------------------------------------------------------------
// The next data block into the value arrays: point count of the innermost sweep, or -1.
int64_t gdlReadData(GdlObject* obj);
int gdlGetSweepTable(GdlObject* obj, GdlSweepTable& table);
int gdlLoadSignal(GdlObject* obj, const char* name, GdlSignalValues& values);
int gdlLoadSignalByIndex(GdlObject* obj, int item, GdlSignalValues& values);
int gdlLoadSignals(GdlObject* obj, const char* const* names, GdlSignalValues* values, int count);
int gdlLoadSignalsByIndex(GdlObject* obj, const int* items, GdlSignalValues* values, int count);
// The sweep table and the signals together, as gdlGetSweepTable then gdlLoadSignalsByIndex
// would give them, in one pass over the file where the format allows (post-processing
// files). 0 when either failed; table.outerCount is 0 unless the table was read (it is
// kept when only the signals failed).
int gdlLoadSignalsWithTable(GdlObject* obj, GdlSweepTable& table, const int* items, GdlSignalValues* values, int count);
int gdlReadAllSignals(GdlObject* obj, GdlAllSignals& all);

// ---- tables --------------------------------------------------------------------------
const char* gdlPoolText(const GdlObject* obj, int64_t offset);  // "" for a bad offset
const char* gdlItemName(const GdlObject* obj, int item);
int gdlFindSignal(GdlObject* obj, const char* name);  // item index or -1
int gdlSignalToItem(const GdlObject* obj, int n);
int gdlItemToSignal(const GdlObject* obj, int item);
int gdlTypeKind(const GdlObject* obj, int index);
int gdlTypeIndex(const GdlObject* obj, int number);
int gdlTypeNumber(GdlObject* obj, int index);
int gdlGetProperty(GdlObject* obj, const char* name, int scope, int* valueKind, double* value);
const char* gdlAnalysisName(int kind);
int64_t gdlFileSize(GdlObject* obj);
int64_t gdlGetFilePosition(GdlObject* obj);

// ---- getters and iterators -----------------------------------------------------------
int gdlGetAnalysisType(GdlObject* obj);
const char* gdlGetTitle(GdlObject* obj);
const char* gdlGetVersion(GdlObject* obj);
const char* gdlGetDate(GdlObject* obj);
int gdlGetSweepCount(GdlObject* obj);
int gdlGetSignalCount(GdlObject* obj);
int gdlGetVarCount(GdlObject* obj);
int gdlGetProbeCount(GdlObject* obj);
int gdlGetSweepParamCount(GdlObject* obj);
int gdlGetTypeCount(GdlObject* obj);

int gdlGetHeaderProp(GdlObject* obj, const char* name, int* kind, double* value);
int gdlGetTypeProp(GdlObject* obj, const char* name, int* kind, double* value);
int gdlGetSweepProp(GdlObject* obj, const char* name, int* kind, double* value);
int gdlGetTraceProp(GdlObject* obj, const char* name, int* kind, double* value);
int gdlGetValueProp(GdlObject* obj, const char* name, int* kind, double* value);
int gdlGetTrailerProp(GdlObject* obj, const char* name, int* kind, double* value);

// Item index of sweep n / signal n, or -1; name, type number and kind when asked for.
int gdlGetSweepInfo(GdlObject* obj, int n, std::string* name, int* type, int* kind);
int64_t gdlGetSweepSize(GdlObject* obj, int n);
int gdlGetSigInfo(GdlObject* obj, int n, std::string* name, int* type, int* kind);
std::string gdlGetSigName(GdlObject* obj, int n);  // "" on failure
int gdlGetBusWidth(GdlObject* obj, int n);
int gdlGetSigIndex(GdlObject* obj, const char* name);
int gdlGetSigNumber(GdlObject* obj, const char* name);
int gdlGetTypeInfo(GdlObject* obj, int number, std::string* name, int* kind);
int gdlGetTypeElemCount(GdlObject* obj, int number);
int gdlGetTypeElem(GdlObject* obj, int number, int member, std::string* name, int* kind);
int gdlGetArraySize(GdlObject* obj, int number);
int gdlGetStringSize(GdlObject* obj, int number);

int gdlSetSweepIteration(GdlObject* obj, const std::vector<int64_t>& iterations);
// Per level its iteration and current sweep value.
int gdlGetSweepValues(GdlObject* obj, std::vector<int64_t>& indexes, std::vector<double>& values);
// The next point: per level its iteration and sweep value, per public signal its value
// (NaN where a signal has no value). 1 for a point, 0 at the end or on a refusal.
int gdlGetData(GdlObject* obj, std::vector<int64_t>& indexes, std::vector<double>& sweeps,
               std::vector<double>& signals);
// Every point of the current innermost sweep for signal n.
int gdlGetSigRecord(GdlObject* obj, int n, std::vector<double>& sweeps, std::vector<double>& values);
int gdlGetCompSigRecord(GdlObject* obj, int n, std::vector<double>& sweeps, std::vector<double>& reals,
                        std::vector<double>& imags);
int gdlGetSigValue(GdlObject* obj, int n, double* value, double* imag);

// CPUs the process may run on (its affinity mask), at least 1: what thread pools are sized by.
unsigned gdlCpuCount();
