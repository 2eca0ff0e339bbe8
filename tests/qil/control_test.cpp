// Control forms, definitions, loading and scrambled scripts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qil_test_support.h"

namespace {

namespace fs = std::filesystem;

struct LispCase {
  const char* text;
  const char* result;
};

// Control forms in list syntax (their arguments are forms, not surface calls).
const LispCase kControl[] = {
    {"(prog (x) (setq x 1) (go skip) (setq x 2) skip (return x))", "1"},
    {"(prog (x) (setq x 0) loop (setq x (add x 1)) (if (lessp x 5) (go loop)) (return x))", "5"},
    {"(prog () (return 5) 6)", "5"},
    {"(prog () (exit) 6)", "exit"},
    {"(prog (a) a)", "nil"},
    {"(progn)", "nil"},
    {"(if nil 1)", "nil"},
    {"(if 0 1 2 3)", "3"},
    {"(if 0.0 1 2)", "2"},
    {"(if (quote x) 1 2)", "1"},
    {"(cond (nil 1) (0 2) (t 3 4))", "4"},
    {"(cond (nil 1))", "nil"},
    {"(cond (t))", "nil"},
    {"(setq n 0)", "0"},
    {"(while (lessp n 3) (setq n (add n 1)))", "3"},
    {"(setq n 0)", "0"},
    {"(while (lessp n 3) (setq n (add n 1)) (exit) (setq n 100))", "exit"},
    {"n", "3"},
    {"(while nil 1)", "nil"},
    {"(foreach e nil (setq hit t))", "nil"},
    {"hit", "nil"},
    {"(setq s 0)", "0"},
    {"(foreach e (list 1 2 3) (setq s (add s e)))", "6"},
    {"s", "6"},
    {"(foreach e (list 1) lbl (setq s 7))", "7"},
    {"lbl", "((setq s 7))"},
    {"(do ((i 0 (add i 1)) (acc 0 (add acc i))) ((equal i 4) acc))", "nil"},  // result form runs outside
    {"(do ((i 0 (add i 1)) (acc 0 (add acc i))) ((equal i 4) acc) (setq out acc))", "nil"},
    {"out", "3"},
    {"(setq i 99)", "99"},
    {"(do ((i 0 (add i 1))) ((equal i 2) i) (setq seen i))", "99"},
    {"seen", "1"},
    {"(do ((i 0 (add i 1))) ((equal i 2) i))", "nil"},  // a body is required
    {"(do ((k 5)) ((equal k 5) k) 0)", "nil"},
    {"(do ((k 5 6)) ((equal k 6) 1) (setq kk k))", "1"},
    {"kk", "5"},
    {"(do ((k 1)) () (setq ran k))", "1"},
    {"(comment anything (at all))", "comment"},
    {"(desetq (a b) (list 1 2))", "(1 2)"},
    {"(list a b)", "(1 2)"},
    {"(eval (quote (add 1 2)))", "3"},
    {"(quote (1 . 2))", "(1 . 2)"},
};

TEST_F(QilTest, ControlForms) {
  QILsetConsole(&in, nullptr);
  for (const LispCase& c : kControl) EXPECT_EQ(lisp(c.text), c.result) << c.text;
}

TEST_F(QilTest, DesetqMessages) {
  QILsetConsole(&in, nullptr);
  EXPECT_EQ(lisp("(desetq (a b) (list 1))"), "nil");
  EXPECT_EQ(takeErr(), "desetq: arguments must have the same length\n");
  EXPECT_EQ(lisp("(desetq (a 5) (list 1 2))"), "nil");
  EXPECT_EQ(takeErr(), "desetq: only symbols are allowed in the fisrt list\n");
}

TEST_F(QilTest, DefinitionNotes) {
  struct {
    const char* text;
    const char* result;
    const char* error;
  } cases[] = {
      {"f(a) { a; }", "t", "Function f defined\n"},
      {"f(a) { a + 1; }", "t", "Function f redefined\n"},
      {"f(2);", "3", ""},
      {"car(a) { a; }", "nil", "Binary function car cannot be redefined\n"},
      {"protectfun(quote(f));", "t", ""},
      {"f(a) { 0; }", "nil", "Function f is write protected, cannot be redefined\n"},
      {"getd(quote(f));", "t", ""},
      {"getd(quote(nosuch));", "nil", ""},
      {"putd(quote(g), getd(quote(car)));", "binary", ""},
      {"g(list(4, 5));", "4", ""},
      {"h(a) { a; } putd(quote(h), getd(quote(cdr)));", "(t binary)", "Function h redefined\n"},
      {"putd(quote(car), getd(quote(cdr)));", "nil", "Binary function car cannot be redefined\n"},
      {"protectfun(quote(nosuch));", "nil", ""},
      {"protectvar(quote(nosuch));", "nil", ""},
  };
  for (auto& c : cases) {
    QILclearError();
    EXPECT_EQ(run(c.text), c.result) << c.text;
    EXPECT_EQ(error(), c.error) << c.text;
  }
  EXPECT_EQ(takeOut(), "Cannot protect the unbound symbol nosuch\nCannot protect the unbound symbol nosuch\n");
  EXPECT_EQ(run("getd(quote(h));"), "binary");
}

TEST_F(QilTest, PrintvartableAndStack) {
  run("gv = 1; protectvar(quote(gv));");
  takeOut();
  EXPECT_EQ(run("printvartable(global);"), "t");
  std::string o = takeOut();
  EXPECT_NE(o.find("gv = 1 [protected]\n"), std::string::npos) << o;
  EXPECT_NE(o.find("nil = nil [protected]\n"), std::string::npos) << o;
  EXPECT_EQ(run("printvartable(local);"), "t");
  EXPECT_EQ(takeOut(), "");
  run("show(p) { printvartable(local); }");
  run("show(8);");
  o = takeOut();
  EXPECT_NE(o.find("p = 8\n"), std::string::npos) << o;
  EXPECT_EQ(run("printvartable(special);"), "t");
  EXPECT_EQ(run("printvartable(other);"), "nil");
  run("st(p) { printstack(); }");
  takeOut();
  run("st(3);");
  o = takeOut();
  EXPECT_NE(o.find("(st (3))\n"), std::string::npos) << o;
}

TEST_F(QilTest, OblistAndFunnames) {
  run("myfun(a) { a; }");
  EXPECT_EQ(run("length(member(quote(myfun), funnames()));") != "nil", true);
  EXPECT_EQ(run("member(quote(piport), funnames());"), "nil");
  EXPECT_NE(run("member(quote(piport), oblist());"), "nil");
  EXPECT_EQ(run("member(quote(nil), oblist());"), "nil");
}

class QilFileTest : public QilTest {
 protected:
  void SetUp() override {
    QilTest::SetUp();
    dir = fs::temp_directory_path() / ("qil-test-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    QilTest::TearDown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static std::string scrambleByHand(const std::string& plain) {
    std::string s = plain;
    s[0] = char(uint8_t(s[0]) | 0x80);
    for (size_t i = 1; i < s.size(); ++i) {
      auto b = uint8_t(s[i]);
      s[i] = char(uint8_t((b << 3) | (b >> 5)));  // the rotation of our scrambled scripts
    }
    return s;
  }
  fs::path dir;
};

TEST_F(QilFileTest, LoadRunsScript) {
  std::string p = write("a.qil", "x = 2;\ny = x * 3; // trailing comment without newline");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(run("y;"), "6");
  EXPECT_EQ(run("load(5);"), "nil");
  EXPECT_EQ(takeErr(), "load: String or symbol expected for file name\n");
  EXPECT_EQ(run("load(\"" + (dir / "missing").string() + "\");"), "nil");
  EXPECT_EQ(takeErr(), "load: cannot find file \"" + (dir / "missing").string() + "\"\n");
}

TEST_F(QilFileTest, ScrambledScriptLoads) {
  std::string plain = "z = 40 + 2;\nprint(\"scrambled\");\n";
  std::string p = write("s.qil", scrambleByHand(plain));
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(run("z;"), "42");
  EXPECT_EQ(takeOut(), "\"scrambled\"");
  // with verbose off a scrambled script prints nothing
  run("QILverbose(nil);");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(takeOut(), "");
}

TEST_F(QilFileTest, EncryptDecryptRoundTrip) {
  std::string plain = "w = 7;\nv = w + 1;\n";
  std::string p = write("e.qil", plain);
  std::string q = "\"" + p + "\"";
  EXPECT_EQ(run("encrypt(" + q + ");"), "t");
  EXPECT_EQ(read(p), scrambleByHand(plain));
  EXPECT_EQ(run("encrypt(" + q + ");"), "nil");
  EXPECT_EQ(takeErr(), "encrypt: file " + p + " already encrypted\n");
  EXPECT_EQ(read(p), scrambleByHand(plain));
  EXPECT_EQ(run("load(" + q + ");"), "t");
  EXPECT_EQ(run("v;"), "8");
  EXPECT_EQ(run("decrypt(" + q + ");"), "t");
  EXPECT_EQ(read(p), plain);
  EXPECT_EQ(run("decrypt(" + q + ");"), "nil");
  EXPECT_EQ(takeErr(), "decrypt: file " + p + " is not encrypted\n");
  EXPECT_EQ(run("encrypt(\"" + (dir / "none").string() + "\");"), "nil");
  EXPECT_EQ(takeErr(), "encrypt: cannot find file \"" + (dir / "none").string() + "\"\n");
  EXPECT_EQ(run("decrypt(5);"), "nil");
  EXPECT_EQ(takeErr(), "decrypt: String or symbol expected for file name\n");
  std::string empty = write("empty.qil", "");
  EXPECT_EQ(run("encrypt(\"" + empty + "\");"), "t");
  EXPECT_EQ(read(empty), "");
  // every byte value survives
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  std::string b = write("bytes", all);
  EXPECT_EQ(run("encrypt(\"" + b + "\");"), "t");
  EXPECT_EQ(run("decrypt(\"" + b + "\");"), "t");
  EXPECT_EQ(read(b), all);
}

// The rewrite goes through a fresh temporary beside the file: nothing planted next to it is
// followed or clobbered, links stay links, permissions stay, nothing is left behind.
TEST_F(QilFileTest, EncryptRewritesSafely) {
  const std::string plain = "w = 7;\n";
  std::string p = write("e.qil", plain);
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string victim = write("victim", "precious");
  fs::create_symlink(victim, p + ".sxtmp-AAAAAA");
  EXPECT_EQ(run("encrypt(\"" + p + "\");"), "t");
  EXPECT_EQ(read(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(p));
  EXPECT_EQ(read(p), scrambleByHand(plain));
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::remove(p + ".sxtmp-AAAAAA");

  // through a link: the file it names is rewritten, the link stays
  std::string link = (dir / "link.qil").string();
  fs::create_symlink(p, link);
  EXPECT_EQ(run("decrypt(\"" + link + "\");"), "t");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(p), plain);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);  // e, link, victim

  // a folder is no script
  EXPECT_EQ(run("encrypt(\"" + dir.string() + "\");"), "nil");
  EXPECT_EQ(takeErr(), "encrypt: cannot find file \"" + dir.string() + "\"\n");
}

TEST_F(QilFileTest, EncryptRefusesReadOnlyFile) {
  const std::string plain = "w = 7;\n";
  std::string p = write("ro.qil", plain);
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto refused = [&] {
    return run("encrypt(\"" + p + "\");") == "nil" &&
           takeErr() == "encrypt: cannot open file \"" + p + "\" for writing: Permission denied\n" && read(p) == plain;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(refused());
    return;
  }
  // root may write any file: check as an ordinary user in a child process
  EXPECT_EXIT(
      {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
        std::_Exit(refused() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read(p), plain);
}

// What a rename would lose is kept: other hard links see the new text, a read-only folder
// still lets a writable file be rewritten (in place), and a dangling or looping link is neither
// replaced nor followed for ever.
TEST_F(QilFileTest, EncryptKeepsLinksAndWorksInReadOnlyFolders) {
  const std::string plain = "h = 1;\n";
  std::string p = write("h.qil", plain);
  std::string other = (dir / "other.qil").string();
  fs::create_hard_link(p, other);
  EXPECT_EQ(run("encrypt(\"" + p + "\");"), "t");
  EXPECT_EQ(read(other), scrambleByHand(plain));
  EXPECT_EQ(fs::hard_link_count(p), 2u);
  EXPECT_EQ(run("decrypt(\"" + other + "\");"), "t");
  EXPECT_EQ(read(p), plain);

  // a link to a link to the file
  std::string l1 = (dir / "l1").string(), l2 = (dir / "l2").string();
  fs::create_symlink(p, l1);
  fs::create_symlink(l1, l2);
  EXPECT_EQ(run("encrypt(\"" + l2 + "\");"), "t");
  EXPECT_TRUE(fs::is_symlink(l1));
  EXPECT_TRUE(fs::is_symlink(l2));
  EXPECT_EQ(read(p), scrambleByHand(plain));
  EXPECT_EQ(run("decrypt(\"" + l2 + "\");"), "t");

  // links that go round
  std::string a = (dir / "loopA").string(), b = (dir / "loopB").string();
  fs::create_symlink(b, a);
  fs::create_symlink(a, b);
  EXPECT_EQ(run("encrypt(\"" + a + "\");"), "nil");
  EXPECT_EQ(takeErr(), "encrypt: cannot find file \"" + a + "\"\n");
  EXPECT_TRUE(fs::is_symlink(a));

  // a folder that takes no new files: the file is rewritten where it is
  fs::path ro = dir / "ro";
  fs::create_directory(ro);
  std::string q = (ro / "s.qil").string();
  std::ofstream(q) << plain;
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  auto rewritten = [&] { return run("encrypt(\"" + q + "\");") == "t" && read(q) == scrambleByHand(plain); };
  if (::geteuid() != 0) {
    EXPECT_TRUE(rewritten()) << takeErr();
  } else {
    ::chown(q.c_str(), 65534, 65534);
    ::chown(ro.c_str(), 65534, 65534);
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(2);
          std::_Exit(rewritten() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  fs::permissions(ro, fs::perms::owner_all);
}

// A temporary that an interrupted rewrite left beside the file goes with the next rewrite;
// files of other names stay.
TEST_F(QilFileTest, StaleTemporariesAreRemovedByTheNextWrite) {
  std::string p = write("t.qil", "t = 1;\n");
  std::string stale = write("t.qil.sxtmp-AbC123", "half");
  std::string keep = write("t.qil.backup", "mine");
  std::string otherStale = write("u.qil.sxtmp-AbC123", "not this file's");
  EXPECT_EQ(run("encrypt(\"" + p + "\");"), "t");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_TRUE(fs::exists(otherStale));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find("t.qil.sxtmp-"), std::string::npos) << e.path();
}

TEST_F(QilFileTest, ByteOrderMarkIsNotScrambled) {
  std::string p = write("bom.qil", "\xEF\xBB\xBFq = 3;\n");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(run("q;"), "3");
  // it is plain: decrypt refuses it and leaves it as it was; encrypt scrambles the script
  // without the mark, and the result loads
  const std::string q = "\"" + p + "\"";
  EXPECT_EQ(run("decrypt(" + q + ");"), "nil");
  EXPECT_EQ(takeErr(), "decrypt: file " + p + " is not encrypted\n");
  EXPECT_EQ(read(p), "\xEF\xBB\xBFq = 3;\n");
  EXPECT_EQ(run("encrypt(" + q + ");"), "t");
  EXPECT_EQ(read(p), scrambleByHand("q = 3;\n"));
  run("q = 0;");
  EXPECT_EQ(run("load(" + q + ");"), "t");
  EXPECT_EQ(run("q;"), "3");
  EXPECT_EQ(run("decrypt(" + q + ");"), "t");
  EXPECT_EQ(read(p), "q = 3;\n");
}

TEST_F(QilFileTest, LoadFileFromOpenStream) {
  std::string p = write("f.qil", "lf = 11;");
  FILE* f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  QILloadFile(f);
  std::fclose(f);
  EXPECT_EQ(run("lf;"), "11");
}

TEST_F(QilFileTest, LoadedSyntaxErrorReportsLine) {
  std::string p = write("bad.qil", "a = 1;\nb = 2;\nc = ;\n");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(error(), "QIL: Parsing error in line 3: syntax error.");
  EXPECT_EQ(run("a;"), "nil");  // nothing of a script that does not parse runs
}

// What is not a regular file would block the load or never end: refused at once.
TEST_F(QilFileTest, LoadRefusesWhatIsNotARegularFile) {
  std::string fifo = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {fifo, std::string("/dev/zero"), dir.string()}) {
    EXPECT_EQ(run("load(\"" + p + "\");"), "nil") << p;
    EXPECT_EQ(takeErr(), "load: \"" + p + "\" is not a regular file\n");
  }
}

// A script is one program: a statement answering the exit value ends it; inside a loop exit
// ends the pass, inside a function its body.
TEST_F(QilFileTest, ExitEndsTheScript) {
  std::string p = write("x.qil", "a = 1;\nexit();\na = 2;\n");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(run("a;"), "1");
  p = write("q.qil", "b = 1;\nquit();\nb = 2;\n");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(run("b;"), "1");
  // a function ended by exit answers the exit value, which ends the script in turn
  p = write("w.qil", "f() { exit(); c = 5; }\nc = 1;\nf();\nc = 2;\n");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(run("c;"), "1");
  EXPECT_EQ(lisp("(setq i 0) (while (lessp i 3) (setq i (add i 1)) (exit) (setq i 100)) i"), "3");
  // the outer script goes on after a loaded one ends
  std::string inner = write("inner.qil", "d = 1;\nexit();\nd = 2;\n");
  p = write("outer.qil", "load(\"" + inner + "\");\nd = d + 10;\n");
  EXPECT_EQ(run("load(\"" + p + "\");"), "t");
  EXPECT_EQ(run("d;"), "11");
}

}  // namespace

namespace {

// Forms built by hand in list syntax can have any shape: each gives a value or an error.
TEST_F(QilTest, MalformedControlFormsAreHarmless) {
  QILsetConsole(&in, nullptr);
  const char* forms[] = {
      "(car . 5)",
      "(if . 5)",
      "(quote 1 . 2)",
      "(setq a . 5)",
      "(defun f . 5)",
      "(prog (x) . 5)",
      "(prog 5 6)",
      "(cond . 5)",
      "(cond 5)",
      "(cond (t . 5))",
      "(do 1 2 3)",
      "(do ((i)) (t . 1) 2)",
      "(do (5 (j 1 . 2)) (t . 3) 4)",
      "(foreach 5 (list 1) 3)",
      "(foreach e 5 6)",
      "(foreach e (list 1 2) . 7)",
      "(while nil . 5)",
      "(desetq 5 6)",
      "(desetq (a . b) (list 1 2))",
      "(defun g (a . b) a)",
      "(g 1)",
      "(defun h 5 6)",
      "(h 1)",
      "(go 5)",
      "(return)",
      "(printvartable 5)",
      "(eval (quote (quote)))",
      "(list 1 . 2)",
  };
  for (const char* f : forms) {
    QILclearError();
    lisp(f);
  }
  takeErr();
  EXPECT_EQ(lisp("(add 1 1)"), "2");
}

}  // namespace
