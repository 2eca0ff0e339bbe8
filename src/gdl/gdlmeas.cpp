// Measurement file reader (GDL_FMT_MEAS): a version line, a second line, column names up
// to "alter#", then rows of reals, one per measurement run.
//
// Words end at blanks, tabs and line ends: rows written without leading blanks must not
// run into one another. A cell that does not convert ("failed") is NaN.
#include <algorithm>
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

bool endsNames(const std::string& w) { return w.compare(0, 6, "alter#") == 0 || (!w.empty() && w.back() == '#'); }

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
    gdlSetError("Incorrect header at line %lld of %s !!", static_cast<long long>(obj->lineNo + 1), obj->path.c_str());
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

// Walks the rows from dataStart: f(row) per complete row. A short last row is dropped
// (the rows before it stay) and reported; the number of rows, or -1.
template <class F>
int64_t eachRow(GdlObject* obj, F&& f) {
  if (!obj->stream.seek(obj->dataStart)) return -1;
  size_t columns = obj->items.size();
  std::vector<double> row(columns);
  std::string word;
  int64_t start;
  int64_t rows = 0;
  for (;;) {
    size_t k = 0;
    for (; k < columns; ++k) {
      if (!nextWord(obj, word, start)) break;
      double d;
      row[k] = gdlParseDouble(word, d) ? d : NAN;
    }
    if (k == 0) break;
    if (k < columns) {
      gdlSetError("Malformed file %s !!", obj->path.c_str());
      break;
    }
    if (!f(row)) return -1;
    ++rows;
  }
  return rows;
}

int64_t measReadData(GdlObject* obj) {
  // Every read starts the table again.
  for (GdlItem& it : obj->items) {
    it.count = it.total = 0;
    it.offsets.clear();
  }
  obj->data8.clear();
  obj->data4.clear();
  obj->data2.clear();
  obj->data1.clear();
  int64_t rows = eachRow(obj, [&](const std::vector<double>& row) {
    for (size_t c = 0; c < row.size(); ++c) {
      float v = static_cast<float>(row[c]);
      if (gdlGrowData(obj, static_cast<int>(c), &v, GDL_KIND_FLOAT, 4) < 0) return false;
    }
    return true;
  });
  if (rows < 0) return -1;
  for (size_t c = 0; c < obj->items.size(); ++c)
    if (!gdlAddEndMark(obj, static_cast<int>(c))) return -1;
  obj->outerCount = static_cast<int>(std::min<int64_t>(rows, INT32_MAX));
  obj->iteration.assign(1, 1);
  return rows;
}

// The rows as one sweep over the first column, so measurement files also plot.
int measSweepTable(GdlObject* obj, GdlSweepTable& table) {
  table.data.assign(1, {});
  int64_t rows = eachRow(obj, [&](const std::vector<double>& row) {
    table.data[0].push_back(row[0]);
    return true;
  });
  return rows < 0 ? 0 : 1;
}

int measLoadSignals(GdlObject* obj, const int* items, GdlSignalValues* values, int count) {
  std::vector<float>* dest[64];
  std::vector<std::vector<float>*> many;
  std::vector<float>** d = dest;
  if (count > 64) {
    many.resize(static_cast<size_t>(count));
    d = many.data();
  }
  for (int k = 0; k < count; ++k) d[k] = &values[k].values[0];
  int64_t limit = obj->outerSweepPoints.empty() ? 0 : obj->outerSweepPoints[0];
  int64_t at = 0;
  int64_t rows = eachRow(obj, [&](const std::vector<double>& row) {
    if (at >= limit) return true;
    for (int k = 0; k < count; ++k) (*d[k])[static_cast<size_t>(at)] = static_cast<float>(row[items[k]]);
    ++at;
    return true;
  });
  return rows < 0 ? 0 : 1;
}

}  // namespace

const GdlReaderOps gdlMeasOps = {"measurement",  false,           measReadHeader, measReadData,
                                 measSweepTable, measLoadSignals, nullptr};
