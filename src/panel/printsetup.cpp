/*
 * Keeps the print options, moves them between the fields and the preferences, and starts prints
 * with them. The load helpers raise kit::State when a preference is missing or unusable, which
 * ends loadPrefs() at that point. print(), printToFile() and printFromScript() lead to the print
 * pass, which calls back into pageRect() for the drawing area and, unless another job maker is
 * installed, openJob() for the output. The pnlPrint built-in finds its setup through a stored
 * target function that is asked at each call.
 */
#include "panel/printsetup.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "error/error.h"
#include "general/pref.h"
#include "kit/exception.h"
#include "kit/prefs.h"
#include "panel/printpass.h"
#include "qil/qil.h"

// In these maps the numbers are what the option fields hold and the names are what the preferences
// store, so renaming an entry makes values saved earlier fail to load.
const pnlEnumMap kPrintPanesMap = {{0, "all"}, {1, "selected"}};
const pnlEnumMap kPrintPagesMap = {{0, "one"}, {1, "multiple"}};
const pnlEnumMap kPrintPaperMap = {{0, "letter"},      {1, "legal"},   {2, "a4"},
                                   {3, "lettersmall"}, {4, "a4small"}, {5, "b5"}};
const pnlEnumMap kPrintOrientationMap = {{0, "landscape"}, {1, "portrait"}};
const pnlEnumMap kPrintColorMap = {{0, "monochrome"}, {1, "polychrome"}};
const pnlEnumMap kPrintLineStyleMap = {{0, "primary"}, {1, "alternate"}};
const pnlEnumMap kPrintPortionMap = {{0, "entire"}, {1, "visible"}};
static const pnlEnumMap kBoolMap = {{1, "On"}, {0, ""}};

// A value outside the map raises instead of falling back to a default, so a bad option is not
// written to the preferences.
const std::string& printEnumName(int value, const pnlEnumMap& map) {
  for (const auto& [v, name] : map)
    if (v == value) return name;
  throw kit::State("Enum not in map.");
}

// The comparison is exact, including case: "a4" gives 2 in the paper map, while "A4" raises.
int printEnumValue(const std::string& name, const pnlEnumMap& map) {
  for (const auto& [v, n] : map)
    if (n == name) return v;
  throw kit::State("String not found in map.");
}

namespace {

// The result refers to the object that find() pointed at, not to a copy. The loaders read it at
// once and do not hold it across a change of the preferences.
const kit::Value& required(const std::string& key, const char* what) {
  const kit::Value* v = kit::Prefs::global().find(key);
  if (!v) {
    errPostMessage("Couldn't open preference " + key, ErrSeverity::Refusal);
    throw kit::State(std::string("Couldn't load ") + what + " preference.");
  }
  return *v;
}

[[noreturn]] void wrongKind(const std::string& key, const char* what) {
  errPostMessage("Couldn't load value from " + key + " scrap.", ErrSeverity::Refusal);
  throw kit::State(std::string("Couldn't load ") + what + " preference scrap.");
}

// Being noreturn lets the integer and boolean loaders end in this call without a value to return.
[[noreturn]] void unknownKind(const std::string& key, const char* what) {
  errPostMessage("Unknown scrap type for preference " + key + ".", ErrSeverity::Refusal);
  throw kit::State(std::string("Unknown ") + what + " preference scrap class.");
}

// The numbers must stay in step with kPrintPaperMap; any number not listed becomes Letter.
kit::Paper kitPaper(int paper) {
  switch (paper) {
    case 1:
      return kit::Paper::Legal;
    case 2:
      return kit::Paper::A4;
    case 3:
      return kit::Paper::LetterSmall;
    case 4:
      return kit::Paper::A4Small;
    case 5:
      return kit::Paper::B5;
    default:
      return kit::Paper::Letter;
  }
}

// Quotes have no special meaning here, and runs of blanks yield no empty words: "lp -o  raw" gives
// "lp", "-o" and "raw". Array elements that are not text are skipped, and a value of any other
// kind gives an empty list, for which openJob() has its own default.
std::vector<std::string> textsOf(const kit::Value& v) {
  std::vector<std::string> out;
  if (v.isText() || v.isAtom()) {
    // A plain text is split at blanks; an array keeps arguments with blanks in them.
    std::string word;
    for (char c : v.asText()) {
      if (c == ' ' || c == '\t') {
        if (!word.empty()) out.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) out.push_back(word);
  } else if (v.isArray()) {
    for (const kit::Value& e : v.asArray())
      if (e.isText() || e.isAtom()) out.push_back(e.asText());
  }
  return out;
}

// The fallback covers a missing key or a value of another kind. A text that is present but empty
// is returned as it is, which lets a preference switch an option off in openJob().
std::string prefText(const char* key, const std::string& fallback) {
  const kit::Value* v = kit::Prefs::global().find(key);
  return v && (v->isText() || v->isAtom()) ? v->asText() : fallback;
}

}  // namespace

int printLoadEnumPref(const std::string& key, const pnlEnumMap& map) {
  const kit::Value& v = required(key, "enum");
  if (!v.isText() && !v.isAtom()) wrongKind(key, "enum");
  return printEnumValue(v.asText(), map);
}

void printSaveEnumPref(const std::string& key, int value, const pnlEnumMap& map) {
  kit::Prefs::global().set(key, kit::Value(printEnumName(value, map)));
}

// Two stored forms are accepted: a text found in kBoolMap, or an integer, where anything but zero
// counts as 1.
int printLoadBoolPref(const std::string& key) {
  const kit::Value& v = required(key, "boolean");
  if (v.isText() || v.isAtom()) return printEnumValue(v.asText(), kBoolMap);
  if (v.isInt()) return v.asInt() != 0 ? 1 : 0;
  unknownKind(key, "boolean");
}

// The stored form is kept: a preference that holds an integer gets 0 or 1, and a missing one or
// one of another kind gets the text from kBoolMap.
void printSaveBoolPref(const std::string& key, int value) {
  const kit::Value* old = kit::Prefs::global().find(key);
  if (old && old->isInt())
    kit::Prefs::global().set(key, kit::Value(value ? 1 : 0));
  else
    kit::Prefs::global().set(key, kit::Value(printEnumName(value ? 1 : 0, kBoolMap)));
}

std::string printLoadStringPref(const std::string& key) {
  const kit::Value& v = required(key, "string");
  if (!v.isText() && !v.isAtom()) wrongKind(key, "string");
  return v.asText();
}

void printSaveStringPref(const std::string& key, const std::string& value) {
  kit::Prefs::global().set(key, kit::Value(value));
}

int printLoadIntPref(const std::string& key) {
  const kit::Value& v = required(key, "integer");
  if (v.isInt()) return static_cast<int>(v.asInt());
  if (v.isText()) {
    // A value given on the command line arrives as text.
    const std::string& t = v.asText();
    int n = 0;
    // The whole text must be a number that fits an int. "12" and "-3" load, while "12pt", "+3", a
    // leading blank or an overflowing number is refused.
    auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return n;
    wrongKind(key, "integer");
  }
  unknownKind(key, "integer");
}

void printSaveIntPref(const std::string& key, int value) { kit::Prefs::global().set(key, kit::Value(value)); }

// ---- the setup --------------------------------------------------------------------------------

pnlPrintSetup::pnlPrintSetup(bool loadPrefs) {
  // Without a default printer the name stays empty, and openJob() then passes no printer argument
  // to the spooler.
  try {
    printer_ = kit::defaultPrinterName();
  } catch (const kit::Exception&) {
    printer_.clear();
  }
  if (!loadPrefs) return;
  try {
    // The parameter hides the method of the same name, so the call needs this->.
    this->loadPrefs();
  } catch (const kit::Exception&) {
    // Each failure was queued; the options keep their defaults from there on.
  }
}

pnlPrintSetup::~pnlPrintSetup() = default;

kit::Rect pnlPrintSetup::pageRect() const {
  // An inset larger than half a side leaves that side empty at its centre.
  auto inset = [](int& pos, int& len, int d) {
    if (2 * d > len) {
      pos += len / 2;
      len = 0;
    } else {
      pos += d;
      len -= 2 * d;
    }
  };
  kit::Rect r{0, 0, paperSize_.width, paperSize_.height};
  // Portrait trims both sides. A paper entry of 612 by 792 is held as 576 by 756, which gives x
  // 33, y 71, width 540 and height 648.
  if (orientation_ == Portrait) {
    r.x += 15;
    r.y += 35;
    inset(r.x, r.width, 18);
    inset(r.y, r.height, 36);
    r.height = std::max(0, r.height - 36);
    return r;
  }
  // Landscape swaps the sides first. The same 576 by 756 gives x 72, width 612 and height 540,
  // with y at 35 for the printer and -35 for a file, where the print pass turns the page itself.
  if (orientation_ == Landscape) {
    std::swap(r.width, r.height);
    r.y += destination_ == ToFile ? -35 : 35;
    inset(r.x, r.width, 72);
    r.height = std::max(0, r.height - 36);
    return r;
  }
  throw kit::State("Unexpected value for paper orientation.");
}

// Looks up the size for paper_, so paper_ must be set first. Each refusal queues a message and
// returns with paperSize_ unchanged; nothing is raised, so loadPrefs() carries on with the other
// options.
void pnlPrintSetup::loadPaper() {
  const kit::Value* dict = kit::Prefs::global().find("printpaperdict");
  if (!dict || !dict->isDict()) {
    errPostMessage("Couldn't open printpaper dictionary", ErrSeverity::Refusal);
    return;
  }
  std::string name;
  try {
    name = printEnumName(paper_, kPrintPaperMap);
  } catch (const kit::Exception&) {
    errPostMessage("Couldn't open printpaper dictionary", ErrSeverity::Refusal);
    return;
  }
  auto it = dict->asDict().find(name);
  if (it == dict->asDict().end()) {
    errPostMessage("Couldn't load " + name + " from printpaper preference dictionary", ErrSeverity::Refusal);
    return;
  }
  if (!it->second.isArray() || it->second.asArray().size() < 2) {
    errPostMessage("Couldn't load " + name + " scrap value from printpaper preference dictionary",
                   ErrSeverity::Refusal);
    return;
  }
  const kit::Array& a = it->second.asArray();
  if (!a[0].isNumber()) {
    errPostMessage(
        "Couldn't load width (element zero) from " + name + " scrap value in printpaper preference dictionary",
        ErrSeverity::Refusal);
    return;
  }
  if (!a[1].isNumber()) {
    errPostMessage(
        "Couldn't load height (element one) from " + name + " scrap value in printpaper preference dictionary",
        ErrSeverity::Refusal);
    return;
  }
  // Sizes beyond any paper are refused rather than overflowing the page arithmetic.
  const double w = a[0].asReal(), h = a[1].asReal();
  // The test is written as a negated range so that a NaN, which fails every comparison, is refused
  // too.
  if (!(w >= 0 && w <= 14400 && h >= 0 && h <= 14400)) {
    errPostMessage("Couldn't load " + name + " scrap value from printpaper preference dictionary",
                   ErrSeverity::Refusal);
    return;
  }
  // Fractions are cut off before the margin is taken: 612 by 792 becomes 576 by 756, and a width
  // of 595.28 becomes 559.
  paperSize_ = kit::Size{static_cast<int>(w) - 36, static_cast<int>(h) - 36};
}

// The options load in this order and the first one that raises stops the rest: those before it
// have their new values, those after it keep what they had.
void pnlPrintSetup::loadPrefs() {
  paper_ = printLoadEnumPref("printpaper", kPrintPaperMap);
  loadPaper();
  panes_ = printLoadEnumPref("PrintPanes", kPrintPanesMap);
  pages_ = printLoadEnumPref("PrintPages", kPrintPagesMap);
  orientation_ = printLoadEnumPref("PrintOrientation", kPrintOrientationMap);
  color_ = printLoadEnumPref("PrintColorScheme", kPrintColorMap);
  portion_ = printLoadEnumPref("PrintDataPortion", kPrintPortionMap);
  lineStyle_ = printLoadEnumPref("PrintLineStyle", kPrintLineStyleMap);
  file_ = printLoadStringPref("printfile");
  reverse_ = printLoadBoolPref("PrintReverseVideo");
  eps_ = printLoadBoolPref("printeps");
  ps_ = printLoadBoolPref("Printps");
  // A value of 1 for "spool" means print to a file, and savePrefs() writes it in the same sense.
  destination_ = printLoadBoolPref("spool") == 1 ? ToFile : ToPrinter;
  fontDelta_ = printLoadIntPref("PrintFontSizeDelta");
}

void pnlPrintSetup::savePrefs() {
  printSaveEnumPref("printpaper", paper_, kPrintPaperMap);
  printSaveEnumPref("PrintPanes", panes_, kPrintPanesMap);
  printSaveEnumPref("PrintPages", pages_, kPrintPagesMap);
  printSaveEnumPref("PrintOrientation", orientation_, kPrintOrientationMap);
  printSaveEnumPref("PrintColorScheme", color_, kPrintColorMap);
  printSaveEnumPref("PrintDataPortion", portion_, kPrintPortionMap);
  printSaveEnumPref("PrintLineStyle", lineStyle_, kPrintLineStyleMap);
  // An empty printer or file name is not written, so the name stored earlier survives.
  if (!printer_.empty()) printSaveStringPref("PrinterName", printer_);
  if (!file_.empty()) printSaveStringPref("printfile", file_);
  printSaveBoolPref("PrintReverseVideo", reverse_);
  printSaveBoolPref("printeps", eps_);
  printSaveBoolPref("Printps", ps_);
  printSaveBoolPref("spool", destination_ == ToFile ? 1 : 0);
  printSaveIntPref("PrintFontSizeDelta", fontDelta_);
  // Comes last, so an option value that is not in its map raises before this call is reached.
  prefSave();
}

std::unique_ptr<kit::PrintJob> pnlPrintSetup::openJob(const std::string& title) const {
  std::unique_ptr<kit::PrintJob> job;
  // Any one of the three sends the output to file_. The spooler is used only when both PostScript
  // options are off and the destination is the printer.
  if (eps_ == 1 || ps_ == 1 || destination_ == ToFile) {
    job = kit::openPostScript(file_, eps_ == 1);
  } else {
    // The spooler command is an argument vector from the preferences; the printer's name and
    // the title are single arguments of it, never parts of a command line.
    const kit::Value* cmd = kit::Prefs::global().find("PrintSpoolCommand");
    std::vector<std::string> argv = cmd ? textsOf(*cmd) : std::vector<std::string>{"lp"};
    // A command preference without usable words still needs a program to run.
    if (argv.empty()) argv.push_back("lp");
    // The option and its argument go in as a pair or not at all. With the defaults, a printer
    // "lab" and the title "sondrx", the vector is lp, -d, lab, -t, sondrx.
    std::string printerOption = prefText("PrintSpoolPrinterOption", "-d");
    if (!printer_.empty() && !printerOption.empty()) {
      argv.push_back(printerOption);
      argv.push_back(printer_);
    }
    std::string titleOption = prefText("PrintSpoolTitleOption", "-t");
    if (!title.empty() && !titleOption.empty()) {
      argv.push_back(titleOption);
      argv.push_back(title);
    }
    job = kit::openSpooler(std::move(argv));
  }
  job->setPaper(kitPaper(paper_));
  job->setTitle(title);
  return job;
}

void pnlPrintSetup::print() {
  static const char* kFailed =
      "An error occurred during printing.  Please check  your printer setup and  environment and try again.";
  // A failed print ends that print only: the next one starts clean.
  failed_ = false;
  if (!list_) {
    errPostMessage("Couldn't find panel to print.", ErrSeverity::Refusal);
    return;
  }
  // A pane that fails to draw both sets failed_ and raises, so this flag keeps the user from
  // getting two messages for one failure.
  bool reported = false;
  try {
    if (panes_ == AllPanes)
      pnlPrintPanes(*list_, *this);
    else
      pnlPrintSelected(*list_, *this);
  } catch (const std::exception& e) {
    // Every failure is reported with its reason, not only the printer's own.
    errPostMessage(std::string(kFailed) + "  (" + e.what() + ")", ErrSeverity::Refusal);
    reported = true;
  }
  if (failed_ && !reported) errPostMessage(kFailed, ErrSeverity::Refusal);
  failed_ = false;
}

// Returns 0 when the path is refused. A 1 says that the print was attempted; print() reports its
// own failures.
int pnlPrintSetup::printToFile(const std::string& path) {
  // The file is replaced only once the print is whole; here it is only checked that it can be.
  std::filesystem::path p(path);
  // A bare name such as "out.ps" has an empty parent, so the current directory is the one tested.
  std::filesystem::path dir = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
  // With an error code passed in, the file system queries below report trouble through it instead
  // of throwing.
  std::error_code ec;
  int err = 0;
  if (path.empty())
    err = ENOENT;
  else if (std::filesystem::is_directory(p, ec))
    err = EISDIR;
  else if (::access(dir.c_str(), W_OK) != 0 || (std::filesystem::exists(p, ec) && ::access(path.c_str(), W_OK) != 0))
    err = errno;
  if (err != 0) {
    errPostMessage("Couldn't open file \"" + path + "\" for writing: " + std::strerror(err), ErrSeverity::Refusal);
    return 0;
  }
  // openJob() reads the path from file_, so it is set before printing. The preferences are saved
  // first as well, so the path is remembered even if the print fails.
  file_ = path;
  savePrefs();
  print();
  return 1;
}

// Returns an empty text on success and otherwise the reason, which the built-in passes on as its
// error. The options set here stay in force after the call but are not saved to the preferences.
std::string pnlPrintSetup::printFromScript(const std::string& panes, const std::string& pages,
                                           const std::string& printer, const std::string& size,
                                           const std::string& orientation, const std::string& color) {
  // Arguments are matched by their first letters, without regard to case, and a text shorter than
  // n is used whole. The cast to unsigned char is needed because toupper() is undefined for
  // negative values.
  auto upper = [](const std::string& s, std::size_t n) {
    std::string out = s.substr(0, n);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  // Every argument is checked before any option changes.
  int pg, sz, orient, col, which;
  if (upper(pages, 1) == "S")
    pg = OnePerPage;
  else if (upper(pages, 1) == "M")
    pg = SharedPage;
  else
    return "Illegal page specification for pnlPrint (arg 2).";
  // Letter and legal share their first two letters, so three are compared. Only the start counts:
  // "lettersmall" selects plain letter and "a4small" plain A4.
  if (upper(size, 3) == "LET")
    sz = 0;
  else if (upper(size, 3) == "LEG")
    sz = 1;
  else if (upper(size, 2) == "A4")
    sz = 2;
  else
    return "Illegal size specification for pnlPrint (arg 4).";
  if (upper(orientation, 1) == "P")
    orient = Portrait;
  else if (upper(orientation, 1) == "L")
    orient = Landscape;
  else
    return "Illegal orientation specification for pnlPrint (arg 5).";
  if (upper(color, 1) == "C")
    col = 1;
  else if (upper(color, 1) == "M")
    col = 0;
  else
    return "Illegal color specification for pnlPrint (arg 6).";
  if (upper(panes, 1) == "A")
    which = AllPanes;
  else if (upper(panes, 1) == "S")
    which = SelectedPanes;
  else
    return "Illegal panel set specification in pnlPrint (arg 1).";
  if (!list_) return "Couldn't find panel to print.";

  pages_ = pg;
  paper_ = sz;
  // Must follow the change of paper_, since pageRect() works from the size loaded here.
  loadPaper();
  orientation_ = orient;
  color_ = col;
  printer_ = printer;
  try {
    if (which == AllPanes)
      pnlPrintPanes(*list_, *this);
    else
      pnlPrintSelected(*list_, *this);
  } catch (const std::exception& e) {
    // The reason goes back to the script as text, so the flag a failed pane has set is cleared
    // here.
    failed_ = false;
    return std::string("pnlPrint: ") + e.what();
  }
  return {};
}

// ---- pnlPrint ---------------------------------------------------------------------------------

namespace {

// Holds a function rather than a pointer, so the setup is looked up when the script calls and can
// follow a change of the pane list.
std::function<pnlPrintSetup*()>& scriptTarget() {
  static std::function<pnlPrintSetup*()> f;
  return f;
}

QILobject* biPrint(QILobject* args) {
  std::string a[6];
  for (int i = 0; i < 6; ++i) QILtextOf(QILarg(args, i), a[i]);
  // An empty target and a target that answers null end the same way: the error is set and nil
  // returned.
  pnlPrintSetup* s = scriptTarget() ? scriptTarget()() : nullptr;
  if (!s) {
    QILsetError("Couldn't find panel to print.");
    return QILnil();
  }
  std::string why = s->printFromScript(a[0], a[1], a[2], a[3], a[4], a[5]);
  if (!why.empty()) {
    QILsetError(why);
    return QILnil();
  }
  return QILt();
}

const QILbuiltinDef kPrintBuiltins[] = {
    {"pnlPrint", biPrint, "tttttt", 6, 6, 1},
};

}  // namespace

// A later call replaces the target for the built-in, because there is just one stored.
void pnlPrintDefineBuiltinsFor(std::function<pnlPrintSetup*()> target) {
  scriptTarget() = std::move(target);
  QILdefBuiltins(kPrintBuiltins);
}

// The pointer is captured as it is, so the setup must live as long as it remains the target. A
// null setup stores an empty function, and pnlPrint then reports that there is no panel.
void pnlPrintDefineBuiltins(pnlPrintSetup* setup) {
  pnlPrintDefineBuiltinsFor(setup ? std::function<pnlPrintSetup*()>([setup] { return setup; })
                                  : std::function<pnlPrintSetup*()>());
}
