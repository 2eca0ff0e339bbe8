// Measurement file reader (format 4): a version line, a second line, column names up
// to "alter#", then rows of reals, one per measurement run.
//
// Words end at blanks, tabs and line ends: rows written without leading blanks must not
// run into one another. A cell that does not convert ("failed") is NaN.
#include <cmath>
#include <cstring>

#include "gdl/gdlreader.h"

namespace {

// The next word; its start position in start. False at the end of the file.
bool nextWord(GdlObject* obj, std::string& word, int64_t& start) {
  word.clear();
  int c;
  for (;;) {
    c = obj->stream.getc();
    if (c < 0) return false;
    if (c == '\n') {
      ++obj->lineNo;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\r') break;
  }
  obj->stream.ungetc();
  start = obj->stream.tell();
  while ((c = obj->stream.getc()) >= 0) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      obj->stream.ungetc();
      break;
    }
    word.push_back(static_cast<char>(c));
  }
  return true;
}

bool endsNames(const std::string& w) {
  return w.compare(0, 6, "alter#") == 0 || (!w.empty() && w.back() == '#');
}

int measReadHeader(GdlObject* obj) {
  if (!obj->stream.isOpen()) return 0;
  obj->lineNo = 0;
  std::string line;
  if (!obj->stream.readLine(line)) {
    gdlSetError("Empty file %s !!", obj->path.c_str());
    return 0;
  }
  obj->lineNo = 1;
  size_t v = line.find("VERSION");
  size_t q1 = v == std::string::npos ? v : line.find('\'', v);
  size_t q2 = q1 == std::string::npos ? q1 : line.find('\'', q1 + 1);
  if (q2 == std::string::npos) {
    gdlSetError("Incorrect header near line %lld in file %s !!", static_cast<long long>(obj->lineNo),
                obj->path.c_str());
    return 0;
  }
  obj->version = line.substr(q1 + 1, q2 - q1 - 1);  // of any length
  obj->analysis = GDL_ANAL_MEAS;
  if (!obj->stream.readLine(line)) {
    gdlSetError("Incorrect header at line %lld of %s !!", static_cast<long long>(obj->lineNo + 1),
                obj->path.c_str());
    return 0;
  }
  obj->lineNo = 2;
  std::string word;
  int64_t start = 0;
  bool lastName = false;
  while (!lastName) {
    if (!nextWord(obj, word, start)) {
      gdlSetError("No data found in %s !!", obj->path.c_str());
      return 0;
    }
    gdlAddSignal(obj, word, 9, GDL_KIND_FLOAT);
    lastName = endsNames(word);
  }
  if (!nextWord(obj, word, start)) {
    gdlSetError("No data found in %s !!", obj->path.c_str());
    return 0;
  }
  obj->token = word;
  obj->hasToken = true;
  obj->sweepCount = 1;
  obj->signalCount = static_cast<int>(obj->items.size()) - 1;
  obj->iteration.assign(1, 1);
  obj->stream.seek(start);  // the rows begin with the kept word
  return 1;
}

int64_t measReadData(GdlObject* obj) {
  if (!obj->stream.seek(obj->dataStart)) return -1;
  // Every read starts the table again.
  for (GdlItem& it : obj->items) {
    it.count = it.total = 0;
    it.offsets.clear();
  }
  obj->data8.clear();
  obj->data4.clear();
  obj->data2.clear();
  obj->data1.clear();
  size_t columns = obj->items.size();
  std::vector<float> row(columns);
  std::string word;
  int64_t start;
  int64_t rows = 0;
  bool cut = false;
  for (;;) {
    size_t k = 0;
    for (; k < columns; ++k) {
      if (!nextWord(obj, word, start)) break;
      double d;
      row[k] = gdlParseDouble(word, d) ? static_cast<float>(d) : NAN;
    }
    if (k == 0) break;
    if (k < columns) {
      cut = true;  // a short last row is dropped; the rows before it stay
      break;
    }
    for (size_t c = 0; c < columns; ++c)
      if (gdlGrowData(obj, static_cast<int>(c), &row[c], GDL_KIND_FLOAT, 4) < 0) return -1;
    ++rows;
  }
  for (size_t c = 0; c < columns; ++c)
    if (!gdlAddEndMark(obj, static_cast<int>(c))) return -1;
  obj->outerCount = static_cast<int>(rows);
  if (cut) gdlSetError("Malformed file %s !!", obj->path.c_str());
  return rows;
}

}  // namespace

const GdlReaderOps gdlMeasOps = {"measurement", false, measReadHeader, measReadData, nullptr, nullptr, nullptr};
