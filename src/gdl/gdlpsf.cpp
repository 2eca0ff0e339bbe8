// PSF text reader (GDL_FMT_PSF).
//
// The header, type, sweep and trace sections become the object's properties, types and
// items. Values stay in the file: the sweep table and each batch of signal loads are one
// pass over the value section, and the block reader fills the value arrays for the
// iterators. A point begins at each entry of the sweep variable, so groups and traces
// without data never shift the point count. Unswept files read their values at open.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "gdl/gdlreader.h"

namespace {

// Outputs hold NaN where a value has no single number: strings, arrays, structures and characters
// other than 0 and 1. Points behind the last complete one are set to it too.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kMaxGroups = 3;
constexpr int kMaxDepth = 64;  // nesting of STRUCT values through type references

// No keyword is the start of another one. The lexer ends a token as soon as a keyword is matched
// in full, so a longer word beginning with a shorter one could never be found.
const char* const kKeywords[] = {"HEADER", "TYPE",     "SWEEP",   "TRACE",  "VALUE",    "TRAILER", "END",   "ARRAY",
                                 "BYTE",   "CHAR",     "COMPLEX", "DOUBLE", "FLOAT",    "INT",     "HYPER", "LONG",
                                 "SHORT",  "SINGLE",   "STRING",  "STRUCT", "UNSIGNED", "USER",    "GROUP", "NONE",
                                 "PROP",   "INFINITY", "NAN",     "//",     "/*",       "*/",      "(",     ")"};
// The lexer keeps one bit per keyword in a 64-bit mask, built by shifting 1 by this count, so the
// count has to stay below 64.
constexpr int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

// The values also serve as indexes: into the word tables of sectionOf and into the seen array of
// psfReadHeader. Their order has to match both.
enum PsfSection { SEC_NONE = -1, SEC_HEADER, SEC_TYPE, SEC_SWEEP, SEC_TRACE, SEC_VALUE, SEC_TRAILER, SEC_END };

// The index of the matching word is the section number. Only all-upper and all-lower spellings
// count, so Header is no section. The early test on length (END has 3 characters, TRAILER 7) and
// on the quote spares the comparisons for most names, and a name written as "END" in quotes is
// never taken for the section.
int sectionOf(std::string_view t) {
  if (t.size() < 3 || t.size() > 7 || t[0] == '"') return SEC_NONE;
  static const char* const upper[] = {"HEADER", "TYPE", "SWEEP", "TRACE", "VALUE", "TRAILER", "END"};
  static const char* const lower[] = {"header", "type", "sweep", "trace", "value", "trailer", "end"};
  for (int i = 0; i < 7; ++i)
    if (t == upper[i] || t == lower[i]) return i;
  return SEC_NONE;
}

// The length test matters for a lone quote, which is its own first and last character but encloses
// nothing.
bool quoted(std::string_view t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }
// The text between the quotes, as written (escapes kept).
std::string_view unquote(std::string_view t) { return quoted(t) ? t.substr(1, t.size() - 2) : t; }
// A quoted name: \" and \\ stand for " and \ (current simulators write them).
std::string unescaped(std::string_view t) {
  std::string_view in = unquote(t);
  if (in.find('\\') == std::string_view::npos) return std::string(in);
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Skipping the backslash lets the character behind it be copied. So a\"b gives a"b and a\\b
    // gives a\b, while other pairs such as \n, and a backslash at the very end, stay as they are.
    if (in[i] == '\\' && i + 1 < in.size() && (in[i + 1] == '"' || in[i + 1] == '\\')) ++i;
    out.push_back(in[i]);
  }
  return out;
}
// A quote at the end of tok that a backslash escapes (an odd run of them before it).
bool escapedQuote(const std::string& tok) {
  // The count runs backwards from the quote and stops before the opening quote at index 0. With
  // "a\" there is one backslash, so the quote belongs to the text; with "a\\" there are two, which
  // form an escaped backslash, and the quote closes the string. tok must not be empty.
  size_t n = 0;
  for (size_t i = tok.size() - 1; i > 1 && tok[i - 1] == '\\'; --i) ++n;
  return n % 2 == 1;
}

// Per top-level entry of the value section: the item it names.
struct PsfGroup {
  int item = -1;   // the hidden GROUP item
  int first = -1;  // its first member item
  int count = 0;
};

// Created by psfReadHeader and shared by the later calls. bodyStart stays fixed for full passes
// over the values, while blockPos moves forward with the block reads. groupOfItem runs parallel to
// the object's items, so an item added to one needs an entry in the other.
struct PsfState : GdlReaderState {
  int64_t bodyStart = 0;  // just behind the word VALUE of a swept file
  int64_t blockPos = -1;  // where the next data block starts
  std::vector<PsfGroup> groups;
  std::vector<int> groupOfItem;  // per item: group index for GROUP items, -1 otherwise
  // A whole group counts as one entry, and so does each trace outside a group; the sweep variable
  // is not included. A group of 3 traces and 2 single traces make 3.
  int topEntries = 0;            // entries of one complete point
};

PsfState* psfState(GdlObject* obj) { return static_cast<PsfState*>(obj->state.get()); }

// ---- tokens -------------------------------------------------------------------------------

struct PsfLexer {
  explicit PsfLexer(GdlObject* o) : obj(o) {}
  GdlObject* obj;
  // Each read overwrites this text, and it is empty once the end of the file is reached. Callers
  // that need a token beyond the next read have to copy it first.
  std::string tok;
  bool unterminated = false;  // a quoted token ran into the end of the file
  bool eof = false;
  bool cutByEof = false;  // the last token ended at the end of the file: it may be cut
  bool failed = false;    // a bad comment; its message is written

  GdlStream& s() { return obj->stream; }

  // The next raw token (comments not removed); false at the end of the file.
  bool raw() {
    tok.clear();
    unterminated = false;
    int c;
    do {
      c = s().getc();
      if (c == '\n') ++obj->lineNo;
    } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    if (c < 0) {
      eof = true;
      return false;
    }
    // Reset only when a new token starts. A failed read at the end of the file leaves the flag of
    // the last real token standing, which psfWalk looks at afterwards.
    cutByEof = false;
    if (c == '"') {
      tok.push_back('"');
      // Up to the closing quote in runs from the stream's buffer; line ends are counted.
      GdlStream& st = s();
      // One pass handles what the buffer holds. An escaped quote only ends a run, not the token,
      // and the search goes on behind it. If the buffer runs out before the closing quote, the
      // loop below finishes the token character by character through getc.
      while (st.pos < st.fill) {
        const char* b = st.buf.data() + st.pos;
        const char* q = static_cast<const char*>(std::memchr(b, '"', st.fill - st.pos));
        const char* e = q ? q + 1 : st.buf.data() + st.fill;
        obj->lineNo += std::count(b, e, '\n');
        tok.append(b, static_cast<size_t>(e - b));
        st.pos += static_cast<size_t>(e - b);
        st.lastLen = 0;
        if (q && !escapedQuote(tok)) {
          // Text read in runs keeps a CR before LF; lines end alike on every system.
          if (st.text && tok.find('\r') != std::string::npos) {
            size_t w = 0;
            for (size_t r = 0; r < tok.size(); ++r)
              if (!(tok[r] == '\r' && r + 1 < tok.size() && tok[r + 1] == '\n')) tok[w++] = tok[r];
            tok.resize(w);
          }
          return true;
        }
      }
      while (true) {
        c = s().getc();
        if (c < 0) {
          unterminated = true;
          cutByEof = true;
          return true;
        }
        if (c == '\n') ++obj->lineNo;
        tok.push_back(static_cast<char>(c));
        if (c == '"' && !escapedQuote(tok)) return true;
      }
    }
    // Every keyword starts as a candidate, one bit each, and loses its bit at the first character
    // that differs. After "ST" only STRING and STRUCT are left; a following R keeps both, and the
    // next character decides.
    uint64_t cand = (static_cast<uint64_t>(1) << kKeywordCount) - 1;
    size_t pos = 0;
    while (c >= 0) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (c == '\n') ++obj->lineNo;
        return true;
      }
      // A parenthesis ends the token before it but is a token of its own, so it goes back to the
      // stream. The text "3)" is read as 3 and then as a closing parenthesis.
      if ((c == '(' || c == ')') && !tok.empty()) {
        s().ungetc();
        return true;
      }
      tok.push_back(static_cast<char>(c));
      bool complete = false;
      for (int k = 0; k < kKeywordCount && cand; ++k) {
        if (!(cand >> k & 1)) continue;
        const char* kw = kKeywords[k];
        // pos never passes the end of a keyword: a candidate still set has matched all characters
        // so far, and one matched to its end has already returned the token.
        if (kw[pos] == c) {
          if (kw[pos + 1] == '\0') complete = true;
        } else {
          cand &= ~(static_cast<uint64_t>(1) << k);
        }
      }
      // A keyword needs no separator behind it. INTEGER would come out as INT followed by EGER.
      if (complete) return true;
      ++pos;
      if (!cand) return rest();
      c = s().getc();
    }
    // A word or number that stops here has no separator behind it, so 1.2 may be the beginning of
    // 1.25.
    cutByEof = true;
    return true;
  }

  // The rest of a token that can no longer be a keyword, taken from the stream's buffer in
  // runs.
  bool rest() {
    GdlStream& st = s();
    while (true) {
      if (st.pos >= st.fill) {
        int c = st.getc();  // refills the buffer
        if (c < 0) {
          cutByEof = true;
          return true;
        }
        // getc was called only to refill the buffer. Its character goes back so that the scan
        // below sees it as part of the run.
        st.ungetc();
      }
      size_t i = st.pos;
      while (i < st.fill) {
        char c = st.buf[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(' || c == ')') break;
        ++i;
      }
      tok.append(st.buf.data() + st.pos, i - st.pos);
      st.pos = i;
      st.lastLen = 0;
      if (i < st.fill) {
        char c = st.buf[i];
        if (c != '(' && c != ')') {
          // White space is used up here, but a parenthesis stays in the stream as the next token.
          ++st.pos;  // the separator ends the token
          if (c == '\n') ++obj->lineNo;
        }
        return true;
      }
    }
  }

  // The next token after comments; false at the end of the file (or a bad comment, with
  // its message written).
  bool next() {
    while (raw()) {
      // A line comment is skipped by characters, not tokens, because a token read would also
      // consume the line end that closes the comment.
      if (tok == "//") {
        int c;
        while ((c = s().getc()) >= 0 && c != '\n') {
        }
        if (c == '\n') ++obj->lineNo;
        continue;
      }
      if (tok == "/*") {
        while (true) {
          // Block comments are skipped token by token. The loop uses raw, since next would treat
          // the comment's own text as comments again.
          if (!raw()) {
            gdlSetError("Error: File %s incompleted !!", obj->path.c_str());
            failed = true;
            return false;
          }
          if (tok.compare(0, 2, "/*") == 0) {
            gdlSetError("Error: Nested comment at line %lld in %s", static_cast<long long>(obj->lineNo),
                        obj->path.c_str());
            failed = true;
            tok.clear();
            return false;
          }
          if (tok.find("*/") != std::string::npos) break;
        }
        continue;
      }
      return true;
    }
    return false;
  }
};

// ---- header sections ----------------------------------------------------------------------

struct PsfHeaderReader {
  PsfHeaderReader(GdlObject* o, PsfState* s) : obj(o), st(s), lx(o) {}
  GdlObject* obj;
  PsfState* st;
  PsfLexer lx;
  bool swept = false;

  // Always returns false so that callers can return it directly. When the lexer has already
  // reported a bad comment, that message is kept and only the error code is set.
  bool syntax() {
    obj->lastError = GDL_ERR_BAD_DATA;
    if (lx.failed) return false;
    gdlSetError("Error: Syntax error near line %lld in %s !!", static_cast<long long>(obj->lineNo), obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return false;
  }
  bool incomplete() {
    if (!lx.failed) gdlSetError("Error: File %s is incompleted !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return false;
  }
  // For places where the grammar demands another token: the end of the file becomes an error here,
  // whereas a plain lx.next() leaves it to be found through lx.eof.
  bool need() { return lx.next() || incomplete(); }

  // PROP ( "name" value ... ); the current token is PROP. Leaves the token after ")".
  bool props(int scope, int* first, int* count) {
    if (!need() || lx.tok != "(") return syntax();
    *first = -1;
    *count = 0;
    while (true) {
      if (!need()) return false;
      if (lx.tok == ")") break;
      if (!quoted(lx.tok)) {
        gdlSetError("Error: File %s is incompleted !!", obj->path.c_str());
        obj->lastError = GDL_ERR_BAD_DATA;
        return false;
      }
      std::string name = unescaped(lx.tok);
      if (!need()) return false;
      int p = gdlAddProperty(obj, name, gdlNumberKind(lx.tok), scope, lx.tok);
      // Owners record their properties as a first index and a count, so the entries of one PROP
      // list have to be added without others in between. An empty list gives -1 and 0.
      if (*first < 0) *first = p;
      ++*count;
    }
    // The result is not tested, because a PROP list may be the last thing in the file. Callers
    // check lx.eof and report the missing rest themselves.
    lx.next();
    return true;
  }

  // A scalar definition whose first word is the current token; leaves the next token.
  bool scalar(GdlType& t) {
    // A copy, because reading the second word overwrites lx.tok.
    const std::string w = lx.tok;
    if (w == "INT" || w == "UNSIGNED") {
      if (!need()) return false;
      bool u = w == "UNSIGNED";
      if (lx.tok == "BYTE")
        t.kind = u ? GDL_KIND_UBYTE : GDL_KIND_BYTE;
      else if (lx.tok == "SHORT")
        t.kind = u ? GDL_KIND_USHORT : GDL_KIND_SHORT;
      else if (lx.tok == "LONG")
        t.kind = u ? GDL_KIND_ULONG : GDL_KIND_LONG;
      else if (lx.tok == "HYPER") {
        gdlSetError("Error: HYPER type is not supported !! ");
        obj->lastError = GDL_ERR_BAD_DATA;
        return false;
      } else
        return syntax();
    } else if (w == "FLOAT" || w == "COMPLEX") {
      if (!need()) return false;
      bool c = w == "COMPLEX";
      if (lx.tok == "DOUBLE")
        t.kind = c ? GDL_KIND_COMPLEX_DOUBLE : GDL_KIND_DOUBLE;
      else if (lx.tok == "SINGLE")
        t.kind = c ? GDL_KIND_COMPLEX_FLOAT : GDL_KIND_FLOAT;
      else
        return syntax();
    } else if (w == "STRING") {
      if (!need()) return false;
      // A length of * stays -1, meaning no fixed length. Numbers above INT32_MAX are refused
      // because the field is an int.
      int64_t n = -1;
      if (lx.tok != "*" && (!gdlIsDigits(lx.tok) || !gdlParseInt(lx.tok, n) || n > INT32_MAX)) return syntax();
      t.kind = GDL_KIND_STRING;
      t.size = static_cast<int>(n);
    } else if (w == "CHAR") {
      t.kind = GDL_KIND_CHAR;
    } else if (w == "USER") {
      if (!need()) return false;
      int ref = gdlFindType(obj, lx.tok, -1);
      if (ref < 0) {
        obj->lastError = GDL_ERR_BAD_DATA;
        return false;
      }
      t.kind = GDL_KIND_TYPEREF;
      // For a reference, size holds the index of the target type instead of a length. kindOf,
      // membersOf and the value reader follow it.
      t.size = ref;
    } else {
      return syntax();
    }
    lx.next();
    return true;
  }

  // ARRAY ( n | * ) scalar; the current token is ARRAY.
  bool array(GdlType& t) {
    if (!need()) return false;
    if (lx.tok != "(") {
      gdlSetError("Error: Syntax error near line %lld in %s!!", static_cast<long long>(obj->lineNo), obj->path.c_str());
      obj->lastError = GDL_ERR_BAD_DATA;
      return false;
    }
    if (!need()) return false;
    int64_t n = -1;
    if (lx.tok != "*" && (!gdlIsDigits(lx.tok) || !gdlParseInt(lx.tok, n) || n > INT32_MAX)) return syntax();
    // The element is parsed by scalar, so ARRAY or STRUCT cannot stand here directly; such an
    // element has to be named through USER.
    if (!need() || lx.tok != ")") return syntax();
    if (!need()) return false;
    GdlType elem;
    if (!scalar(elem)) return false;
    // The fields change their meaning for arrays: first is the element's kind, not an index of a
    // type. ARRAY ( 3 ) FLOAT DOUBLE gives members 3 and first GDL_KIND_DOUBLE, and ARRAY ( * )
    // gives members -1.
    t.kind = GDL_KIND_ARRAY;
    t.members = static_cast<int>(n);
    t.first = elem.kind;
    t.size = elem.size;  // a type reference's target, a string's length
    return true;
  }

  // The definition of type index; the current token is its first word.
  bool definition(int index, int scope) {
    // Works on a copy and writes it back at the end. Members are added to the same list while a
    // structure is parsed, and a reference into it would not survive the list growing.
    GdlType t = obj->types[index];
    if (lx.tok == "ARRAY") {
      if (!array(t)) return false;
    } else if (lx.tok == "STRUCT") {
      if (!need() || lx.tok != "(") return syntax();
      t.kind = GDL_KIND_STRUCT;
      obj->types[index] = t;
      int members = 0;
      if (!need()) return false;
      while (lx.tok != ")") {
        if (!quoted(lx.tok)) return syntax();
        int m = gdlAddType(obj, lx.tok, index);
        if (m < 0) return false;
        if (!need()) return false;
        // A structure written inside another would put its own members between those of the outer
        // one and break their unbroken run of indexes. Nesting is possible only through USER.
        if (lx.tok == "STRUCT") return syntax();
        if (lx.tok == "NONE") {
          obj->types[m].kind = GDL_KIND_NONE;
          if (!need()) return false;
        } else if (!definition(m, GDL_SCOPE_MEMBER)) {
          return false;
        }
        // The member's definition has already read one token ahead. Without this test an ended
        // file would show up as an empty token and be reported as a syntax error.
        if (lx.eof) return incomplete();
        ++members;
      }
      if (members == 0) {
        gdlSetError("Error: Stucture %s has no member !!", gdlPoolText(obj, t.name));
        obj->lastError = GDL_ERR_BAD_DATA;
        return false;
      }
      // Fetched again so that the write at the end does not undo anything stored in the entry
      // while the members were added.
      t = obj->types[index];
      t.members = members;
      // Members directly follow their structure. A structure at index 4 with three members has
      // first 5, and the value reader visits 5, 6 and 7.
      t.first = index + 1;
      lx.next();
    } else {
      if (!scalar(t)) return false;
    }
    if (!lx.eof && lx.tok == "PROP") {
      int first, count;
      if (!props(scope, &first, &count)) return false;
      t.propFirst = first;
      t.propCount = count;
    }
    obj->types[index] = t;
    return true;
  }

  // The kind a value of type index is read as: type references resolved.
  int kindOf(int index) const {
    // The number of steps is limited, so references that lead in a circle end as GDL_KIND_NONE
    // instead of looping forever.
    for (int guard = 0; index >= 0 && index < static_cast<int>(obj->types.size()) && guard < kMaxDepth; ++guard) {
      const GdlType& t = obj->types[index];
      if (t.kind != GDL_KIND_TYPEREF) return t.kind;
      index = t.size;
    }
    return GDL_KIND_NONE;
  }
  // Follows references as kindOf does. The result is -1 for an array of open length and 0 when the
  // reference cannot be resolved.
  int membersOf(int index) const {
    for (int guard = 0; index >= 0 && index < static_cast<int>(obj->types.size()) && guard < kMaxDepth; ++guard) {
      const GdlType& t = obj->types[index];
      if (t.kind != GDL_KIND_TYPEREF) return t.members;
      index = t.size;
    }
    return 0;
  }

  // Serves both the header and the trailer. It returns with the next section word as the current
  // token, which psfReadHeader then handles; a file that ends before such a word is an error.
  bool headerEntries(int scope) {
    // Pairs of quoted name and value up to the next section word.
    while (lx.next()) {
      if (sectionOf(lx.tok) != SEC_NONE) return true;
      if (!quoted(lx.tok)) return syntax();
      std::string name = lx.tok;
      if (!need()) return false;
      const std::string& v = lx.tok;
      if (scope == GDL_SCOPE_HEADER) {
        if (name == "\"version\"" || name == "\"Version\"" || name == "\"VERSION\"")
          obj->version = v;
        else if (name == "\"rundate\"" || name == "\"Rundate\"" || name == "\"RUNDATE\"")
          obj->date = v;
        else if (name == "\"runtitle\"" || name == "\"Runtitle\"" || name == "\"RUNTITLE\"")
          obj->title = v;
        else if (name == "\"runtype\"" || name == "\"Runtype\"" || name == "\"RUNTYPE\"") {
          // The run type goes only into the analysis field. Version, date and title are stored in
          // their fields and also added as properties below.
          runType(v);
          continue;
        }
      }
      gdlAddProperty(obj, unescaped(name), gdlNumberKind(v), scope, v);
    }
    return incomplete();
  }

  bool haveRunType = false;
  void runType(std::string_view v) {
    static const struct {
      const char* text;
      int analysis;
    } table[] = {{"\"Operating Point\"", GDL_ANAL_OP},      {"\"operating point\"", GDL_ANAL_OP},
                 {"\"OPERATING POINT\"", GDL_ANAL_OP},      {"\"Transient Analysis\"", GDL_ANAL_TRAN},
                 {"\"transient analysis\"", GDL_ANAL_TRAN}, {"\"TRANSIENT ANALYSIS\"", GDL_ANAL_TRAN},
                 {"\"AC Analysis\"", GDL_ANAL_AC},          {"\"AC analysis\"", GDL_ANAL_AC},
                 {"\"AC ANALYSIS\"", GDL_ANAL_AC},          {"\"DC Analysis\"", GDL_ANAL_DC},
                 {"\"DC analysis\"", GDL_ANAL_DC},          {"\"DC ANALYSIS\"", GDL_ANAL_DC}};
    // Set even when the text matches no entry of the table. The file did name a run type, so
    // analysisType must not replace it with a guess from another property.
    haveRunType = true;
    for (const auto& e : table)
      if (v == e.text) obj->analysis = e.analysis;
  }
  // Files without a run type name their analysis in "analysis type".
  void analysisType() {
    if (haveRunType) return;
    GdlHashEntry* e = gdlHashLookup(obj, "analysis type", GDL_SCOPE_HEADER, -1, false, nullptr);
    if (!e || e->index < 0) return;
    std::string v(unquote(obj->properties[e->index].text));
    // The cast to unsigned char is required: tolower is undefined for negative values, which plain
    // char can give for bytes above 127.
    for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "tran")
      obj->analysis = GDL_ANAL_TRAN;
    else if (v == "ac")
      obj->analysis = GDL_ANAL_AC;
    else if (v == "dc" || v == "dcswp")
      obj->analysis = GDL_ANAL_DC;
    else if (v == "dcop")
      obj->analysis = GDL_ANAL_OP;
  }

  bool typeSection() {
    if (!need()) return false;
    // On entry to each round the current token is a type name or the next section word, because
    // definition always reads one token past its end.
    while (sectionOf(lx.tok) == SEC_NONE) {
      if (!quoted(lx.tok)) return syntax();
      int index = gdlAddType(obj, lx.tok, -1);
      if (index < 0) return false;
      // Only named top-level types are counted here, not the members of structures, so this can be
      // smaller than the length of the type list.
      ++obj->typeCount;
      if (!need()) return false;
      if (!definition(index, GDL_SCOPE_TYPE)) return false;
      if (lx.eof) return incomplete();
    }
    return true;
  }

  // "name" "type" [PROP]: the item of a sweep variable or trace of that type.
  int typedItem(std::string_view name, std::string_view typeName) {
    int type = gdlFindType(obj, typeName, -1);
    if (type < 0) {
      obj->lastError = GDL_ERR_BAD_DATA;
      return -1;
    }
    int kind = kindOf(type);
    size_t before = obj->items.size();
    // The signal is registered with a usable kind even if its type resolves to none. The true kind
    // is written into the item just below.
    gdlAddSignal(obj, name, type, kind == GDL_KIND_NONE ? GDL_KIND_DOUBLE : kind);
    int item = static_cast<int>(before);
    // An unchanged list means that nothing was added, and indexing the item would then go past the
    // end.
    if (obj->items.size() == before) return -1;
    GdlItem& it = obj->items[item];
    // The item keeps the resolved kind, so later code can test it without following references,
    // while the values are read through the item's type.
    it.kind = kind;
    if (kind == GDL_KIND_STRUCT || kind == GDL_KIND_ARRAY) it.members = membersOf(type);
    st->groupOfItem.push_back(-1);
    return item;
  }

  bool itemProps(int item, int scope) {
    if (lx.eof || lx.tok != "PROP") return true;
    int first, count;
    if (!props(scope, &first, &count)) return false;
    obj->items[item].propFirst = first;
    obj->items[item].propCount = count;
    return true;
  }

  bool sweepSection() {
    if (!need()) return false;
    while (sectionOf(lx.tok) == SEC_NONE) {
      if (!quoted(lx.tok)) return syntax();
      // The sweep variable is item 0, since traces are accepted only after the sweep section. This
      // is why psfWalk can recognise it by an index below sweepCount.
      if (obj->sweepCount >= 1) {
        gdlSetError("Error: Only 1-dimension sweep is supported for PSF!");
        obj->lastError = GDL_ERR_BAD_DATA;
        return false;
      }
      std::string name = unescaped(lx.tok);
      if (!need()) return false;
      int item = typedItem(name, lx.tok);
      if (item < 0) return false;
      obj->sweepCount = 1;
      obj->iteration.assign(1, 1);
      if (!need()) return false;
      if (!itemProps(item, GDL_SCOPE_SWEEP)) return false;
      if (lx.eof) return incomplete();
    }
    return true;
  }

  // Traces still owed to the latest GROUP. It has to be 0 before another group begins and when the
  // section ends.
  int groupLeft = 0;
  bool groupCheck(const char* groupName) {
    if (groupLeft == 0) return true;
    if (groupName)
      gdlSetError("Error: Number of traces doesn't match the one specified in the GROUP %s !!", groupName);
    else
      gdlSetError("Error: Number of traces doesn't match the one specified in the GROUP definiton !!");
    obj->lastError = GDL_ERR_BAD_DATA;
    return false;
  }

  bool traceSection() {
    if (!need()) return false;
    while (sectionOf(lx.tok) == SEC_NONE) {
      if (!quoted(lx.tok)) return syntax();
      std::string name = unescaped(lx.tok);
      if (!need()) return false;
      int item;
      if (lx.tok == "GROUP") {
        // Tested before the new group is created, as a GROUP line inside an unfinished group means
        // that the earlier count was wrong.
        if (!groupCheck(nullptr)) return false;
        if (static_cast<int>(st->groups.size()) >= kMaxGroups) {
          gdlSetError("Error: Too many groups(>3) in %s !!", obj->path.c_str());
          obj->lastError = GDL_ERR_BAD_DATA;
          return false;
        }
        if (!need()) return false;
        int64_t n;
        if (!gdlIsDigits(lx.tok) || !gdlParseInt(lx.tok, n) || n > INT32_MAX) return syntax();
        size_t before = obj->items.size();
        gdlAddSignal(obj, name, -1, GDL_KIND_GROUP);
        item = static_cast<int>(before);
        obj->items[item].kind = GDL_KIND_GROUP;
        obj->items[item].members = static_cast<int>(n);
        // The next n traces take the indexes behind the hidden item. For GROUP 3 at item 1, first
        // is 2 and the members are 2, 3 and 4. Item 1 carries no values itself and is left out of
        // the signal count through hiddenCount.
        PsfGroup g;
        g.item = item;
        g.first = item + 1;
        g.count = static_cast<int>(n);
        obj->groupItems[st->groups.size()] = item;
        st->groupOfItem.push_back(static_cast<int>(st->groups.size()));
        st->groups.push_back(g);
        ++obj->hiddenCount;
        ++st->topEntries;
        groupLeft = static_cast<int>(n);
      } else {
        if (lx.tok == "NONE") {
          size_t before = obj->items.size();
          gdlAddSignal(obj, name, -1, GDL_KIND_DOUBLE);
          item = static_cast<int>(before);
          obj->items[item].kind = GDL_KIND_NONE;
          // With no type entry, itemValue refuses any value the file gives for this trace by
          // itself; inside a group the trace is passed over.
          obj->items[item].type = -1;
          st->groupOfItem.push_back(-1);
        } else {
          item = typedItem(name, lx.tok);
          if (item < 0) return false;
        }
        // Group members are covered by their group's single entry in the value section, so only
        // traces outside a group add to the expected entries.
        if (groupLeft > 0)
          --groupLeft;
        else
          ++st->topEntries;
      }
      if (!need()) return false;
      if (!itemProps(item, GDL_SCOPE_TRACE)) return false;
      if (lx.eof) return incomplete();
    }
    if (!st->groups.empty() && !groupCheck(gdlPoolText(obj, obj->items[st->groups.back().item].name))) return false;
    return true;
  }
};

// ---- values -------------------------------------------------------------------------------

// Reads the value of one entry. Floats go to out when given (real part, and imaginary part
// to outImag); with store, the values go to the object's arrays for item.
struct PsfValueReader {
  GdlObject* obj;
  PsfLexer& lx;
  bool bad = false;

  // Chooses the message by cause: one from a bad comment is kept, an ended file is incomplete, and
  // anything else is a value of the wrong type. Setting bad tells psfWalk that the error is
  // already described.
  bool fail() {
    if (lx.failed) {
    } else if (!lx.eof) {
      gdlSetError("Error: Data %s near line %lld has wrong type !!", lx.tok.c_str(),
                  static_cast<long long>(obj->lineNo));
    } else {
      gdlSetError("Error: File %s is incompleted !!", obj->path.c_str());
    }
    obj->lastError = GDL_ERR_BAD_DATA;
    bad = true;
    return false;
  }

  bool number(double* v) {
    if (!lx.next()) return fail();
    std::string_view t = lx.tok;
    // NAN and INFINITY arrive as keywords. The signed forms fail the keyword match at the sign and
    // are read as ordinary words.
    if (t == "NAN") {
      *v = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    if (t == "INFINITY" || t == "+INFINITY" || t == "-INFINITY") {
      *v = t[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      return true;
    }
    if (!gdlParseDouble(t, *v)) return fail();
    return true;
  }

  // One value of element kind; type is the entry of a reference or string.
  bool scalar(int kind, int type, int item, bool store, float* out, float* outImag, int depth) {
    // References, arrays and structures call each other through scalar and typed. The limit turns
    // a type that contains itself into an error before the stack runs out.
    if (depth > kMaxDepth) return fail();
    switch (kind) {
      case GDL_KIND_BYTE:
      case GDL_KIND_UBYTE:
      case GDL_KIND_SHORT:
      case GDL_KIND_USHORT:
      case GDL_KIND_LONG:
      case GDL_KIND_ULONG: {
        if (!lx.next()) return fail();
        int64_t i;
        if (!gdlParseInt(lx.tok, i)) return fail();
        if (out) *out = static_cast<float>(i);
        if (store) {
          // Relies on the byte and short kinds being numbered before the long ones. The 8-bit
          // kinds are widened to 16 bits in the arrays, and signed and unsigned kinds share one
          // storage form.
          if (kind <= GDL_KIND_USHORT) {
            int16_t v = static_cast<int16_t>(i);
            gdlGrowData(obj, item, &v, GDL_KIND_SHORT, 2);
          } else {
            int32_t v = static_cast<int32_t>(i);
            gdlGrowData(obj, item, &v, GDL_KIND_LONG, 4);
          }
        }
        return true;
      }
      case GDL_KIND_FLOAT:
      case GDL_KIND_DOUBLE: {
        double v;
        if (!number(&v)) return false;
        if (out) *out = static_cast<float>(v);
        if (store) {
          if (kind == GDL_KIND_FLOAT) {
            float f = static_cast<float>(v);
            gdlGrowData(obj, item, &f, GDL_KIND_FLOAT, 4);
          } else {
            gdlGrowData(obj, item, &v, GDL_KIND_DOUBLE, 8);
          }
        }
        return true;
      }
      case GDL_KIND_COMPLEX_FLOAT:
      case GDL_KIND_COMPLEX_DOUBLE: {
        // Written as ( real imag ). Both parts are appended to the same item under the part's
        // kind, so a complex value takes two places in its array: real first, then imaginary.
        if (!lx.next() || lx.tok != "(") return fail();
        int part = kind == GDL_KIND_COMPLEX_FLOAT ? GDL_KIND_FLOAT : GDL_KIND_DOUBLE;
        if (!scalar(part, type, item, store, out, nullptr, depth + 1)) return false;
        if (!scalar(part, type, item, store, outImag, nullptr, depth + 1)) return false;
        if (!lx.next() || lx.tok != ")") return fail();
        return true;
      }
      case GDL_KIND_CHAR: {
        if (!lx.next()) return fail();
        // Accepts the character with or without quotes; empty quotes give a zero character. As a
        // number, "0" becomes 0, "1" becomes 1 and any other character NaN.
        std::string_view t = unquote(lx.tok);
        char c = t.empty() ? '\0' : t[0];
        if (out) *out = c == '0' ? 0.0f : c == '1' ? 1.0f : kNaN;
        if (store) gdlGrowData(obj, item, &c, GDL_KIND_CHAR, 1);
        return true;
      }
      case GDL_KIND_STRING: {
        if (!lx.next()) return fail();
        if (out) *out = kNaN;
        // The token is stored as read, including its quotes, and the size has one more byte for
        // the closing zero.
        if (store) gdlGrowData(obj, item, lx.tok.c_str(), GDL_KIND_STRING, static_cast<int>(lx.tok.size() + 1));
        return true;
      }
      case GDL_KIND_TYPEREF:
        return typed(type, item, store, out, outImag, depth + 1);
      default:
        if (lx.next()) {
          gdlSetError("Error: Unknown type %d !!", kind);
          obj->lastError = GDL_ERR_BAD_DATA;
        }
        bad = true;
        return false;
    }
  }

  // A value of type entry index (scalar, ARRAY or STRUCT).
  bool typed(int index, int item, bool store, float* out, float* outImag, int depth) {
    if (depth > kMaxDepth || index < 0 || index >= static_cast<int>(obj->types.size())) return fail();
    const GdlType& t = obj->types[index];
    if (t.kind == GDL_KIND_TYPEREF) return typed(t.size, item, store, out, outImag, depth + 1);
    if (t.kind == GDL_KIND_ARRAY) {
      if (out) *out = kNaN;
      if (!lx.next() || lx.tok != "(") return fail();
      int64_t n = 0;
      while (true) {
        // The end of the list shows only in its next token. The token is read as a test, and if it
        // is not the closing parenthesis the stream goes back so that scalar can read the element
        // itself. The line number is restored as well, or line ends in between would count twice.
        int64_t at = obj->stream.tell();
        int64_t line = obj->lineNo;
        if (!lx.next()) return fail();
        if (lx.tok == ")") break;
        obj->stream.seek(at);
        obj->lineNo = line;
        if (!scalar(t.first, t.size, item, store, nullptr, nullptr, depth + 1)) return false;
        ++n;
      }
      // An array declared with * has members -1 and accepts any length. Otherwise the count has to
      // match exactly: two values for ARRAY ( 3 ) are an error.
      if (t.members >= 0 && n != t.members) {
        gdlSetError("Error: Data of %s mismatchs the defined type %s !!", gdlItemName(obj, item),
                    gdlPoolText(obj, t.name));
        obj->lastError = GDL_ERR_BAD_DATA;
        bad = true;
        return false;
      }
      return true;
    }
    if (t.kind == GDL_KIND_STRUCT) {
      if (out) *out = kNaN;
      if (!lx.next() || lx.tok != "(") return fail();
      for (int m = 0; m < t.members; ++m) {
        int mi = t.first + m;
        if (mi >= static_cast<int>(obj->types.size())) return fail();
        // A member of type NONE has no text in the file, so reading a value for it would take the
        // one of the next member.
        if (obj->types[mi].kind == GDL_KIND_NONE) continue;
        if (!typed(mi, item, store, nullptr, nullptr, depth + 1)) return false;
      }
      if (!lx.next() || lx.tok != ")") return fail();
      return true;
    }
    return scalar(t.kind, t.size, item, store, out, outImag, depth);
  }

  // The value of an item (its own type entry, or NONE).
  bool itemValue(int item, bool store, float* out, float* outImag) {
    const GdlItem& it = obj->items[item];
    if (it.kind == GDL_KIND_NONE || it.type < 0) {
      gdlSetError("Error: Signal %s has type NONE, it's data should not be recorded", gdlItemName(obj, item));
      obj->lastError = GDL_ERR_BAD_DATA;
      bad = true;
      return false;
    }
    return typed(static_cast<int>(it.type), item, store, out, outImag, 0);
  }
};

// ---- the value section of a swept file ----------------------------------------------------

// What one pass over the value section does with each value.
struct PsfPass {
  std::vector<double>* sweep = nullptr;  // sweep values
  // Loads: per item the output slot, -1 none.
  std::vector<int> slotOfItem;
  // Indexed by slot and kept at equal length. An outImag entry is null when the caller gave no
  // place for imaginary parts.
  std::vector<std::vector<float>*> out, outImag;
  int64_t limit = 0;  // points the outputs hold
  // Block reads into the value arrays.
  bool store = false;
  int64_t maxPoints = -1;  // a block's points, -1 all
};

// Walks the entries from the stream's position. Returns 1 with the number of complete points
// in *points; a malformed entry or the end of the file ends the walk, keeping the complete
// points, with a message in the error text. *done is set at TRAILER or END.
int psfWalk(GdlObject* obj, PsfState* st, PsfPass& pass, int64_t* points, bool* done) {
  PsfLexer lx(obj);
  PsfValueReader vr{obj, lx};
  *points = 0;
  *done = false;
  // Differs from *points, which counts only points known to be complete. While the third point is
  // read, this is 2 and *points is also 2.
  int64_t point = -1;  // index of the point being read
  int entries = 0;     // entries of the point being read
  int predicted = 0;   // the item the next entry most likely names
  float scratch = 0, scratchImag = 0;
  while (true) {
    // Remembered before the token is read, so the walk can put an entry back whole, name included.
    int64_t at = obj->stream.tell();
    int64_t line = obj->lineNo;
    if (!lx.next()) break;
    int sec = sectionOf(lx.tok);
    if (sec == SEC_TRAILER || sec == SEC_END) {
      *done = true;
      st->blockPos = at;
      break;
    }
    if (!quoted(lx.tok)) {
      gdlSetError("Error: Syntax error near line %lld in %s !!", static_cast<long long>(obj->lineNo),
                  obj->path.c_str());
      obj->lastError = GDL_ERR_BAD_DATA;
      break;
    }
    // Entries come in item order: try the item after the last one before the name hash.
    std::string_view name = unquote(lx.tok);
    // Must live as long as name, which may point into it. Names without a backslash are compared
    // in place and need no copy.
    std::string escapedName;
    if (name.find('\\') != std::string_view::npos) {
      escapedName = unescaped(lx.tok);
      name = escapedName;
    }
    int item = -1;
    if (predicted < static_cast<int>(obj->items.size()) && name == gdlItemName(obj, predicted) &&
        obj->items[predicted].mark != GDL_MARK_ALIAS) {
      item = predicted;
    } else {
      GdlHashEntry* e = gdlHashLookup(obj, name, GDL_HASH_ITEM, -1, false, nullptr);
      item = e ? e->index : -1;
    }
    if (item < 0) {
      gdlSetError("Error: Signal %s is not defined !!", std::string(unquote(lx.tok)).c_str());
      obj->lastError = GDL_ERR_BAD_DATA;
      break;
    }
    if (item < obj->sweepCount) {
      predicted = item + 1;
      // A new point begins; the one before is complete.
      if (point >= 0) ++*points;
      // The end of a block is noticed only at the sweep entry that follows it. With maxPoints 2,
      // the third sweep entry raises *points to 2; the stream returns to the start of that entry
      // and the next block begins there.
      if (pass.maxPoints >= 0 && *points >= pass.maxPoints) {
        obj->stream.seek(at);
        obj->lineNo = line;
        st->blockPos = at;
        return 1;
      }
      ++point;
      entries = 0;
      int kind = obj->items[item].kind;
      // A sweep value has to be one real number. Returning 0 fails the whole walk, unlike the
      // breaks, which keep the points read so far.
      if (kind != GDL_KIND_DOUBLE && kind != GDL_KIND_FLOAT && !(kind >= GDL_KIND_BYTE && kind <= GDL_KIND_ULONG)) {
        gdlSetError("Error: wrong sweep data type!");
        obj->lastError = GDL_ERR_BAD_DATA;
        return 0;
      }
      double v = 0;
      if (kind == GDL_KIND_DOUBLE || kind == GDL_KIND_FLOAT) {
        if (!vr.number(&v)) break;
        if (pass.store) {
          if (kind == GDL_KIND_FLOAT) {
            float f = static_cast<float>(v);
            gdlGrowData(obj, item, &f, GDL_KIND_FLOAT, 4);
          } else {
            gdlGrowData(obj, item, &v, GDL_KIND_DOUBLE, 8);
          }
        }
      } else {
        if (!vr.scalar(kind, -1, item, pass.store, &scratch, nullptr, 0)) break;
        v = scratch;
      }
      // Added before the rest of the point is read, so the table may end with the value of an
      // incomplete point. psfSweepTable cuts it off afterwards.
      if (pass.sweep) pass.sweep->push_back(v);
      ++entries;
      continue;
    }
    int group = item < static_cast<int>(st->groupOfItem.size()) ? st->groupOfItem[item] : -1;
    // A group's members are not named in the values, so the next name belongs to the item after
    // them. For a group with first 2 and count 3 that is item 5.
    predicted = group >= 0 ? st->groups[group].first + st->groups[group].count : item + 1;
    // Behind the last item a new point is expected, which starts with item 0, the sweep variable.
    if (predicted >= static_cast<int>(obj->items.size())) predicted = 0;
    bool ok = true;
    if (group >= 0) {
      const PsfGroup& g = st->groups[group];
      // One group name is followed by the values of all members in item order. Each has to be
      // parsed even if nobody asked for it, because only that moves the stream to the next value.
      for (int m = g.first; m < g.first + g.count && ok; ++m) {
        if (obj->items[m].kind == GDL_KIND_NONE) continue;
        int slot = point >= 0 && m < static_cast<int>(pass.slotOfItem.size()) ? pass.slotOfItem[m] : -1;
        ok = vr.itemValue(m, pass.store && point >= 0, &scratch, &scratchImag);
        if (ok && slot >= 0 && point < pass.limit) {
          (*pass.out[slot])[point] = scratch;
          if (pass.outImag[slot]) (*pass.outImag[slot])[point] = scratchImag;
        }
      }
    } else {
      // Entries in front of the first sweep value belong to no point: they are parsed to get past
      // them, but neither stored nor loaded.
      int slot = point >= 0 && item < static_cast<int>(pass.slotOfItem.size()) ? pass.slotOfItem[item] : -1;
      ok = vr.itemValue(item, pass.store && point >= 0, &scratch, &scratchImag);
      if (ok && slot >= 0 && point < pass.limit) {
        (*pass.out[slot])[point] = scratch;
        if (pass.outImag[slot]) (*pass.outImag[slot])[point] = scratchImag;
      }
    }
    if (!ok) break;
    // For one group and two single traces a complete point has 3 entries plus the sweep value, 4
    // in all. The test below needs this number when the file stops without TRAILER or END, and it
    // also rejects a last number that touches the end of the file.
    ++entries;
  }
  // The point being read counts when the section ended cleanly or it has every entry.
  if (point >= 0 && (*done || (entries >= st->topEntries + obj->sweepCount && !lx.cutByEof))) ++*points;
  // Only an error text and code are left behind; the result is still 1, so a file that is still
  // being written or was cut delivers its complete points.
  if (!*done && lx.eof && !vr.bad) {
    gdlSetError("Error: File %s is incompleted !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
  }
  return 1;
}

int psfSweepTable(GdlObject* obj, GdlSweepTable& table) {
  PsfState* st = psfState(obj);
  if (!st || obj->sweepCount < 1) return 0;
  if (!obj->stream.seek(st->bodyStart)) return 0;
  table.data.assign(1, {});
  PsfPass pass;
  pass.sweep = &table.data[0];
  int64_t points;
  bool done;
  if (!psfWalk(obj, st, pass, &points, &done)) return 0;
  // The walk adds one value per sweep entry, complete or not. If the third point was cut off,
  // three values are reduced to two.
  table.data[0].resize(static_cast<size_t>(points));
  table.outerCount = 1;
  return 1;
}

int psfLoadSignals(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  PsfState* st = psfState(obj);
  if (!st) return 0;
  if (obj->sweepCount < 1) {
    // Unswept: every value was stored as the header was read. NONE values and
    // structures stay NaN.
    for (int i = 0; i < count; ++i) {
      // Complex values were stored as two numbers, so index 0 is the real and index 1 the
      // imaginary part.
      const GdlItem& it = obj->items[static_cast<size_t>(items[i])];
      bool complex = it.kind == GDL_KIND_COMPLEX_FLOAT || it.kind == GDL_KIND_COMPLEX_DOUBLE;
      if (it.kind == GDL_KIND_STRUCT || it.kind == GDL_KIND_ARRAY) continue;
      if (!values[i].values.empty() && !values[i].values[0].empty())
        values[i].values[0][0] = static_cast<float>(gdlItemValue(obj, it, 0));
      if (complex && !values[i].imag.empty() && !values[i].imag[0].empty())
        values[i].imag[0][0] = static_cast<float>(gdlItemValue(obj, it, 1));
    }
    return 1;
  }
  if (!obj->stream.seek(st->bodyStart)) return 0;
  PsfPass pass;
  pass.slotOfItem.assign(obj->items.size(), -1);
  // The walk writes only below this number of points, and the vectors are brought to at least this
  // length before their addresses are handed over, so the writes stay inside them.
  pass.limit = obj->outerSweepPoints.empty() ? 0 : obj->outerSweepPoints[0];
  for (int i = 0; i < count; ++i) {
    if (values[i].values.empty()) continue;
    auto& v = values[i].values[0];
    if (static_cast<int64_t>(v.size()) < pass.limit) v.resize(static_cast<size_t>(pass.limit), kNaN);
    // The slot is the position the vector is about to take in pass.out, so this has to come before
    // the push.
    pass.slotOfItem[items[i]] = static_cast<int>(pass.out.size());
    pass.out.push_back(&v);
    pass.outImag.push_back(values[i].imag.empty() ? nullptr : &values[i].imag[0]);
    if (!values[i].imag.empty() && static_cast<int64_t>(values[i].imag[0].size()) < pass.limit)
      values[i].imag[0].resize(static_cast<size_t>(pass.limit), kNaN);
  }
  int64_t points;
  bool done;
  int ok = psfWalk(obj, st, pass, &points, &done);
  // Values of a dropped partial point are not kept.
  for (size_t s = 0; s < pass.out.size(); ++s) {
    // Values are written before it is known whether their point is complete. With a limit of 100
    // and 99 complete points, index 99 may hold some signals of the broken point and is set back
    // to NaN for all of them.
    for (int64_t k = points; k < pass.limit; ++k) {
      (*pass.out[s])[k] = kNaN;
      if (pass.outImag[s]) (*pass.outImag[s])[k] = kNaN;
    }
  }
  return ok;
}

// Continues at blockPos. With readSize 100 the first call stops in front of the 101st sweep entry,
// and the next call starts with it. A readSize of 0 or less reads everything left in one go.
// Failure gives -1, otherwise the result is the value count of the sweep item.
int64_t psfReadData(GdlObject* obj) {
  PsfState* st = psfState(obj);
  if (!st) return -1;
  if (st->blockPos < 0) st->blockPos = st->bodyStart;
  if (!obj->stream.seek(st->blockPos)) return -1;
  if (obj->readSize > 0) gdlResetCounts(obj);
  PsfPass pass;
  pass.store = true;
  pass.maxPoints = obj->readSize > 0 ? obj->readSize : -1;
  int64_t points;
  bool done;
  if (!psfWalk(obj, st, pass, &points, &done)) return -1;
  if (done || pass.maxPoints < 0) st->blockPos = obj->stream.tell();
  return obj->items.empty() ? 0 : obj->items[obj->sweepCount - 1].count;
}

// The value section of an unswept file: "name" "type" value [PROP] per entry.
bool psfUnsweptValues(PsfHeaderReader& h) {
  // Declares and fills the items in one go, as there are no separate trace declarations here:
  // typedItem creates the item from name and type, and its value is then stored in the object's
  // arrays.
  GdlObject* obj = h.obj;
  PsfValueReader vr{obj, h.lx};
  if (!h.need()) return false;
  while (sectionOf(h.lx.tok) == SEC_NONE) {
    if (!quoted(h.lx.tok)) return h.syntax();
    std::string name = unescaped(h.lx.tok);
    if (!h.need()) return false;
    int item = h.typedItem(name, h.lx.tok);
    if (item < 0) return false;
    // A value may be the word NONE: no value.
    int64_t at = obj->stream.tell();
    // Saved with the position, because the token read to look for NONE may lie on a later line and
    // is read again as part of the value.
    int64_t line = obj->lineNo;
    if (!h.need()) return false;
    if (h.lx.tok != "NONE") {
      obj->stream.seek(at);
      obj->lineNo = line;
      if (!vr.itemValue(item, true, nullptr, nullptr)) return false;
    }
    if (!h.need()) return false;
    if (!h.itemProps(item, GDL_SCOPE_TRACE)) return false;
    if (h.lx.eof) return h.incomplete();
  }
  return true;
}

int psfReadHeader(GdlObject* obj) {
  if (obj->mode != GDL_TEXT) {
    gdlSetError("Error: Binary PSF is not supported, use GDL_TEXT instead.");
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  auto st = std::make_shared<PsfState>();
  obj->state = st;
  PsfHeaderReader h(obj, st.get());
  // One flag per section, indexed by PsfSection. They serve to refuse repeated sections and to
  // check that those a section depends on came before it.
  bool seen[7] = {};
  auto invalid = [&] {
    gdlSetError("Error: File %s is not valid PSF format !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  };
  bool haveToken = h.lx.next();
  while (haveToken) {
    int sec = sectionOf(h.lx.tok);
    if (sec == SEC_NONE) {
      // Words outside any section are passed over until a section word appears.
      haveToken = h.lx.next();
      continue;
    }
    if (seen[sec] && sec != SEC_END) return invalid();
    bool order = true;
    // Each section needs what it refers to: traces and sweep variables name types, and traces are
    // accepted only after a sweep. TRACE directly after TYPE makes the file invalid.
    switch (sec) {
      case SEC_HEADER:
        order = true;
        break;
      case SEC_TYPE:
        order = seen[SEC_HEADER];
        break;
      case SEC_SWEEP:
        order = seen[SEC_HEADER] && seen[SEC_TYPE];
        break;
      case SEC_TRACE:
        order = seen[SEC_HEADER] && seen[SEC_TYPE] && seen[SEC_SWEEP];
        break;
      case SEC_VALUE:
        order = seen[SEC_HEADER] && seen[SEC_TYPE];
        break;
      case SEC_TRAILER:
      case SEC_END:
        order = seen[SEC_HEADER] && seen[SEC_TYPE] && seen[SEC_VALUE];
        break;
    }
    if (!order) return invalid();
    seen[sec] = true;
    bool ok = true;
    switch (sec) {
      case SEC_HEADER:
        ok = h.headerEntries(GDL_SCOPE_HEADER);
        break;
      case SEC_TYPE:
        ok = h.typeSection();
        break;
      case SEC_SWEEP:
        ok = h.sweepSection();
        break;
      case SEC_TRACE:
        ok = h.traceSection();
        break;
      case SEC_VALUE:
        if (obj->sweepCount > 0) {
          if (!st->groups.empty() && !h.groupCheck(gdlPoolText(obj, obj->items[st->groups.back().item].name))) return 0;
          // A swept file is opened without reading its values, so the function returns here and
          // the trailer and END are not checked. The position is the start of every later pass
          // over the values.
          st->bodyStart = obj->stream.tell();
          st->blockPos = st->bodyStart;
          // All items less the sweep variable and the hidden group items. One sweep variable, one
          // group with 3 members and 2 single traces are 7 items and 5 signals.
          obj->signalCount = static_cast<int>(obj->items.size()) - obj->sweepCount - obj->hiddenCount;
          h.analysisType();
          return 1;
        }
        ok = psfUnsweptValues(h);
        break;
      case SEC_TRAILER:
        ok = h.headerEntries(GDL_SCOPE_TRAILER);
        break;
      case SEC_END:
        // Ends the loop, so text behind END is not looked at.
        haveToken = false;
        continue;
    }
    if (!ok) return 0;
    // Each section reader has left the next section word as the current token, so the loop must
    // not read another one.
    haveToken = !h.lx.eof;
  }
  // Reached only without a sweep variable. SWEEP, TRACE and TRAILER may be absent, but a missing
  // END means the file was cut.
  if (!seen[SEC_HEADER] || !seen[SEC_TYPE] || !seen[SEC_VALUE] || !seen[SEC_END]) {
    gdlSetError("Error: Invalid PSF file %s !!", obj->path.c_str());
    obj->lastError = GDL_ERR_BAD_DATA;
    return 0;
  }
  obj->signalCount = static_cast<int>(obj->items.size()) - obj->sweepCount - obj->hiddenCount;
  h.analysisType();
  return 1;
}

}  // namespace

// psfReadHeader has to run first: it creates the state, and the other three functions report
// failure without it.
const GdlReaderOps gdlPsfOps = {"PSF", false, psfReadHeader, psfReadData, psfSweepTable, psfLoadSignals, nullptr};
