// Text helpers shared by the readers: the token reader, the line splitter, numeric
// tests, the message channels and the path tree of hierarchical names.
#include <cctype>
#include <cstring>
#include <mutex>

#include "gdl/gdlreader.h"

// ---- token reader -------------------------------------------------------------------

namespace {
// Cuts text into tokens and words, tests numbers by their spelling, sends messages to switchable
// streams, and turns hierarchical names into short numbered ones and back. gdlReadLine builds one
// token per call in the stream's own buffer. The message functions share their streams and the
// callback under one mutex. The path tree grows through gdlPathAdd, its callers put numbers on the
// nodes, and gdlPathAbbrev and gdlPathUnabbrev then translate through those numbers.
constexpr const char* kDefaultSeparators = " \t\r\n";

// The test c > 0 keeps out the end of file and the NUL byte; strchr would find the latter at the
// end of every set.
bool isIn(const char* set, int c) { return c > 0 && set && std::strchr(set, c) != nullptr; }
}  // namespace

// Returns null when only separators are left before the end of the file. A token ends at a
// separator, a closing quote, a completed keyword or the end of the file.
const char* gdlReadLine(GdlStream* stream, const char* separators, const char* quotes, const char* const* keywords,
                        int keywordCount, int64_t* newlines) {
  if (!stream) {
    gdlError("Null file pointer!!");
    return nullptr;
  }
  if (!separators || !*separators) separators = kDefaultSeparators;
  bool noQuotes = !quotes || !*quotes;
  if (keywordCount < 0 || !keywords) keywordCount = 0;
  // Called only for characters really consumed, so one pushed back is not counted twice.
  auto countNewline = [&](int c) {
    if (c == '\n' && newlines) ++*newlines;
  };
  // Skips separators; leaves the next character unread.
  auto skipSeparators = [&]() {
    for (;;) {
      int c = stream->getc();
      if (c < 0) return;
      if (!isIn(separators, c) && !(noQuotes && c == '\n')) {
        stream->ungetc();
        return;
      }
      countNewline(c);
    }
  };
  std::string& token = stream->token;
  token.clear();
  skipSeparators();
  if (stream->peek() < 0) return nullptr;

  // One flag per keyword: still a candidate for the characters read so far.
  unsigned char fewCandidates[64];
  std::vector<unsigned char> manyCandidates;
  unsigned char* candidate = fewCandidates;
  if (keywordCount > 64) {
    manyCandidates.assign(static_cast<size_t>(keywordCount), 1);
    candidate = manyCandidates.data();
  }
  // Null and empty keywords are never candidates, which also spares the loop below from reading
  // them.
  for (int k = 0; k < keywordCount; ++k) candidate[k] = keywords[k] && keywords[k][0];

  int quote = 0;
  for (;;) {
    int c = stream->getc();
    if (c < 0) {
      // The unfinished quoted text is still returned after the message.
      if (quote) gdlError("file is incompleted");
      return token.empty() ? nullptr : token.c_str();
    }
    if (quote) {
      countNewline(c);
      // Inside quotes separators and line feeds are kept, and both quote characters stay in the
      // token. Only the character that opened the quote closes it.
      token.push_back(static_cast<char>(c));
      if (c == quote) {
        skipSeparators();
        return token.c_str();
      }
      continue;
    }
    // Tested before the separators, so without quotes a line feed inside a token joins its two
    // halves even when it is in the separator set: "ab", line feed, "cd" reads as "abcd".
    if (c == '\n' && noQuotes) {
      countNewline(c);
      continue;  // dropped: neither ends the token nor is kept
    }
    if (isIn(separators, c)) {
      countNewline(c);
      skipSeparators();
      if (!token.empty()) return token.c_str();
      continue;
    }
    // A quote character opens a quoted token only at its start; further on it is an ordinary
    // character.
    if (token.empty() && isIn(quotes, c)) {
      quote = c;
      token.push_back(static_cast<char>(c));
      continue;
    }
    size_t at = token.size();
    bool complete = false;
    for (int k = 0; k < keywordCount && !complete; ++k) {
      const char* kw = keywords[k];
      if (!kw || !kw[0]) continue;
      // A one-character keyword also ends a running token. With "=" as keyword, "a=b" gives "a",
      // "=" and "b": the first call pushes the "=" back and the second finds it with an empty
      // token.
      if (kw[1] == 0 && kw[0] == c) {
        if (!token.empty()) {
          stream->ungetc();
          return token.c_str();
        }
        complete = true;
        continue;
      }
      if (!candidate[k]) continue;
      // Longer keywords match from the start of the token only and end it at their last character.
      // With "begin" as keyword, "beginx" gives "begin" and then "x", but "xbegin" stays whole. Of
      // two keywords where one starts the other, the shorter always wins.
      if (std::strlen(kw) > at && kw[at] == c) {
        if (kw[at + 1] == 0) complete = true;
      } else {
        candidate[k] = 0;
      }
    }
    token.push_back(static_cast<char>(c));
    if (complete) {
      skipSeparators();
      return token.c_str();
    }
  }
}

std::vector<std::string> gdlSplitLine(std::string_view line, const char* separators, const char* comments) {
  if (!comments) comments = ";";
  // Each comment character cuts what the previous ones left, so the earliest of them in the line
  // decides. An empty set keeps the whole line.
  for (const char* c = comments; *c; ++c) {
    size_t p = line.find(*c);
    if (p != std::string_view::npos) line = line.substr(0, p);
  }
  std::vector<std::string> words;
  if (!separators) separators = kDefaultSeparators;
  size_t nsep = std::strlen(separators);
  // A single separator delimits fields, so empty ones count: "a,,b" gives "a", "" and "b". At most
  // one empty word is dropped at each end.
  if (nsep == 1) {
    size_t start = 0;
    for (;;) {
      size_t p = line.find(separators[0], start);
      words.emplace_back(line.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
      if (p == std::string_view::npos) break;
      start = p + 1;
    }
    if (!words.empty() && words.front().empty()) words.erase(words.begin());
    if (!words.empty() && words.back().empty()) words.pop_back();
    return words;
  }
  // With several separators a run of them counts as one and gives no empty words.
  const char* set = nsep == 0 ? " \t" : separators;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::strchr(set, line[i]) && line[i]) ++i;
    if (i >= line.size()) break;
    size_t b = i;
    while (i < line.size() && !(line[i] && std::strchr(set, line[i]))) ++i;
    words.emplace_back(line.substr(b, i - b));
  }
  return words;
}

// ---- numeric tests: each needs at least one digit where a number needs one ------------

int gdlIsDigits(std::string_view t) {
  if (t.empty()) return 0;
  for (char c : t)
    if (c < '0' || c > '9') return 0;
  return 1;
}

// One sign may lead; a sign alone leaves nothing and fails.
int gdlIsInteger(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  return gdlIsDigits(t);
}

// Takes "5", "-1." and ".5", but not ".", "1.2.3" or an exponent.
int gdlIsDecimal(std::string_view t) {
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
  int digits = 0, dots = 0;
  for (char c : t) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.' && ++dots <= 1)
      continue;
    else
      return 0;
  }
  return digits > 0 ? 1 : 0;
}

// The exponent is required: "1.5e-3" passes, while "1.5" and "1e" do not.
int gdlIsReal(std::string_view t) {
  size_t e = t.find('e');
  if (e == std::string_view::npos) e = t.find('E');
  if (e == std::string_view::npos) return 0;
  return gdlIsDecimal(t.substr(0, e)) && gdlIsInteger(t.substr(e + 1)) ? 1 : 0;
}

// Empty text counts as blank, a tab does not.
int gdlIsBlank(std::string_view t) {
  for (char c : t)
    if (c != ' ') return 0;
  return 1;
}

// ---- message channels -------------------------------------------------------------------

namespace {
// Guards all the variables below. It is not recursive, so nothing called with it held may take it
// again.
std::mutex gStreamMutex;
FILE* gErrorStream = nullptr;
FILE* gWarningStream = nullptr;
FILE* gMessageStream = nullptr;
FILE* gErrorCopy = nullptr;
FILE* gWarningCopy = nullptr;
FILE* gMessageCopy = nullptr;
GdlErrorCallback gCallback = nullptr;
bool gStreamsSet = false;

// Needs the mutex held. Sets the three main streams to stderr on first use; the copies stay null
// until set.
void initLocked() {
  if (gStreamsSet) return;
  gErrorStream = gWarningStream = gMessageStream = stderr;
  gStreamsSet = true;
}

std::string formatV(const char* format, va_list args) {
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and the second pass on the
  // original.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One byte more than the text, for the NUL that vsnprintf writes; the resize below cuts it off.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

void emit(FILE* main, FILE* copy, const char* prefix, const std::string& text, bool newline) {
  for (FILE* f : {main, copy}) {
    // A null stream is skipped, so setting one to null silences that output.
    if (!f) continue;
    std::fprintf(f, "%s%s%s", prefix, text.c_str(), newline ? "\n" : "");
    std::fflush(f);
  }
}

FILE* swap(FILE*& slot, FILE* f) {
  std::lock_guard<std::mutex> lock(gStreamMutex);
  // Done before the exchange: the caller gets stderr rather than null as the first old stream, and
  // a later first message cannot overwrite f.
  initLocked();
  FILE* old = slot;
  slot = f;
  return old;
}
}  // namespace

// Puts the main streams back to stderr; the copy streams and the callback stay as they are.
void gdlInitStreams() {
  std::lock_guard<std::mutex> lock(gStreamMutex);
  gStreamsSet = false;
  initLocked();
}

void gdlError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatV(format, args);
  va_end(args);
  GdlErrorCallback cb;
  {
    std::lock_guard<std::mutex> lock(gStreamMutex);
    initLocked();
    emit(gErrorStream, gErrorCopy, "ERROR: ", text, true);
    cb = gCallback;
  }
  // Called after the mutex is released, so the callback may itself write messages or change
  // streams without a deadlock.
  if (cb) cb(1);
}

void gdlWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatV(format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gStreamMutex);
  initLocked();
  emit(gWarningStream, gWarningCopy, "WARNING: ", text, true);
}

// Adds neither prefix nor line feed; the format must bring its own.
void gdlMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatV(format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gStreamMutex);
  initLocked();
  emit(gMessageStream, gMessageCopy, "", text, false);
}

FILE* gdlSetErrorStream(FILE* f) { return swap(gErrorStream, f); }
FILE* gdlSetWarningStream(FILE* f) { return swap(gWarningStream, f); }
FILE* gdlSetMessageStream(FILE* f) { return swap(gMessageStream, f); }
FILE* gdlSetErrorCopyStream(FILE* f) { return swap(gErrorCopy, f); }
FILE* gdlSetWarningCopyStream(FILE* f) { return swap(gWarningCopy, f); }
FILE* gdlSetMessageCopyStream(FILE* f) { return swap(gMessageCopy, f); }

GdlErrorCallback gdlSetErrorCallback(GdlErrorCallback f) {
  std::lock_guard<std::mutex> lock(gStreamMutex);
  GdlErrorCallback old = gCallback;
  gCallback = f;
  return old;
}

// ---- path tree --------------------------------------------------------------------------

namespace {
// Node 0 is the root and fills table slot 0, so the first path added gets slot 1.
void ensureRoot(GdlPathTree* tree) {
  if (!tree->nodes.empty()) return;
  tree->nodes.push_back(GdlPathNode{});
  tree->table.push_back(0);
}

// The parent takes the upper 32 bits and the name entry the lower: parent 1 with entry 2 gives
// 0x100000002.
uint64_t childKey(int parent, int entry) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(parent)) << 32) | static_cast<uint32_t>(entry);
}
}  // namespace

// Gives each distinct component name one index into names and newest, which must grow together.
// Instances with the same name under different parents share it.
int gdlPathHash(GdlPathTree* tree, std::string_view name, bool create) {
  std::string key(name);
  auto it = tree->entryOf.find(key);
  if (it != tree->entryOf.end()) return it->second;
  if (!create) return -1;
  int e = static_cast<int>(tree->names.size());
  tree->names.push_back(key);
  tree->newest.push_back(-1);
  tree->entryOf.emplace(std::move(key), e);
  return e;
}

// Only components followed by a dot are walked: "x1.x2.out" ends at the node of x2, and a name
// without a dot at the root. Without create, the first unknown component gives -1 and no path node
// is added.
int gdlPathWalk(GdlPathTree* tree, std::string_view path, bool create) {
  if (!tree) return -1;
  ensureRoot(tree);
  int node = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) break;  // the text after the last dot is a leaf
    std::string_view comp = path.substr(start, dot - start);
    start = dot + 1;
    int entry = gdlPathHash(tree, comp, create);
    if (entry < 0) return -1;
    auto it = tree->childOf.find(childKey(node, entry));
    if (it != tree->childOf.end()) {
      node = it->second;
      continue;
    }
    if (!create) return -1;
    GdlPathNode n;
    n.entry = entry;
    n.parent = node;
    // The new node goes to the front of its parent's child list and of the chain of nodes with the
    // same name.
    n.nextSibling = tree->nodes[node].firstChild;
    n.older = tree->newest[entry];
    int index = static_cast<int>(tree->nodes.size());
    tree->nodes.push_back(n);
    // Indexed anew, since the push_back may have moved the nodes.
    tree->nodes[node].firstChild = index;
    tree->newest[entry] = index;
    tree->childOf.emplace(childKey(node, entry), index);
    node = index;
  }
  return node;
}

int gdlPathAdd(GdlPathTree* tree, std::string_view path) {
  if (!tree) return -1;
  int node = gdlPathWalk(tree, path, true);
  // Adds a slot even for a path already in the tree, so slots count the calls, not the nodes.
  if (node >= 0) tree->table.push_back(node);
  return node;
}

std::string gdlPathJoin(const GdlPathTree* tree, int node, std::string_view leaf) {
  std::vector<int> chain;
  // The size test ends the climb even if the parent links formed a loop. A root or out-of-range
  // node gives the leaf alone.
  while (tree && node > 0 && node < static_cast<int>(tree->nodes.size()) && chain.size() < tree->nodes.size()) {
    chain.push_back(node);
    node = tree->nodes[node].parent;
  }
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += tree->names[tree->nodes[*it].entry];
    out += '.';
  }
  out += leaf;
  return out;
}

namespace {
// "n<digits>_<rest>": the number and the leaf.
bool splitAbbrev(std::string_view text, int64_t& number, std::string_view& leaf) {
  if (text.size() < 3 || text[0] != 'n') return false;
  size_t i = 1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  // Rejects "n_x", "n12" and "n12_": the digits, the underscore and the leaf must all be there.
  if (i == 1 || i >= text.size() || text[i] != '_' || i + 1 >= text.size()) return false;
  if (!gdlParseInt(text.substr(1, i - 1), number)) return false;
  leaf = text.substr(i + 1);
  return true;
}
}  // namespace

bool gdlPathAbbrev(GdlPathTree* tree, std::string_view name, std::string& out) {
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // The last dot is passed along, as the walk takes only components that end in one. For
    // "x1.x2.out" with number 5 on the node of x2 the result is "n5_out".
    int node = tree ? gdlPathWalk(tree, name.substr(0, dot + 1), false) : -1;
    if (node < 0) {
      std::string prefix(name.substr(0, dot + 1));
      gdlSetError("Error: subcircuit prefix '%s' not found\n", prefix.c_str());
      return false;
    }
    out.assign(1, 'n');
    out += std::to_string(tree->nodes[node].number);
    out += '_';
    out.append(name.substr(dot + 1));
    return true;
  }
  int64_t number;
  std::string_view leaf;
  // A name already in short form passes unchanged; otherwise "OUT" becomes "n0_out". Only this
  // branch lowers the case.
  if (splitAbbrev(name, number, leaf)) {
    out = std::string(name);
    return true;
  }
  out.assign("n0_");
  for (char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

bool gdlPathUnabbrev(GdlPathTree* tree, std::string_view text, std::string& out) {
  int64_t number;
  std::string_view leaf;
  if (splitAbbrev(text, number, leaf)) {
    // Number 0 stands for a name without a path, so no tree is needed.
    if (number == 0) {
      out = std::string(leaf);
      return true;
    }
    if (tree) {
      // Numbered by the caller: find the node that carries the number.
      int node = -1;
      // Tries the slot equal to the number first, which hits when nodes are numbered in the order
      // they were added. Otherwise the scan below takes the first slot whose node carries it.
      if (number < static_cast<int64_t>(tree->table.size()) && tree->nodes[tree->table[number]].number == number)
        node = tree->table[number];
      for (size_t i = 1; node < 0 && i < tree->table.size(); ++i)
        if (tree->nodes[tree->table[i]].number == number) node = tree->table[i];
      if (node > 0) {
        out = gdlPathJoin(tree, node, leaf);
        return true;
      }
    }
  }
  std::string t(text);
  gdlSetError("Error: can't unmap '%s'\n", t.c_str());
  return false;
}
