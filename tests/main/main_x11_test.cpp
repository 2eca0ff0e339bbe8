// sondrx on a real X server (Xvfb), driven by xdotool as a user would: it starts on the demo
// design with its plan, maps its window, records what the -e script starts, and quits on
// Ctrl+Q with status 0, the recording completed; a user adds a pane from the menu, zooms a box
// on a curve, drags a pane by its title to another place, and leaves through the Exit
// question, saving the display as a plan first.
// Skips when Xvfb or xdotool cannot run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& args, const fs::path& dir, const fs::path& log) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Waits up to ms for the child to end: its exit status, or -1 (it is then killed).
int waitFor(pid_t pid, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    int st = 0;
    if (::waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Xserver : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("sondrx-x11-" + std::to_string(::getpid()));
  pid_t xvfb = -1;
  std::string display;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy(fs::path(SONDRX_SOURCE_DIR) / "examples/demo", dir / "demo", fs::copy_options::recursive);
    const int n = 150 + ::getpid() % 500;
    display = ":" + std::to_string(n);
    xvfb = spawn({"Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, dir, dir / "xvfb.log");
    if (xvfb < 0) GTEST_SKIP() << "Xvfb cannot start";
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!fs::exists(socket)) GTEST_SKIP() << "Xvfb did not start: " << read(dir / "xvfb.log");
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The X keyboard library duplicates reply strings that are not NUL-terminated with strndup;
    // the sanitizer's strict string checks take that for an overflow, so they are off for this
    // program (our own code keeps them in every other test).
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
      const std::string opts = std::string(asan) + ":strict_string_checks=0";
      ::setenv("ASAN_OPTIONS", opts.c_str(), 1);
    }
    sondrx::test::ProcessRun probe;
    probe.args = {"xdotool", "getdisplaygeometry"};
    if (sondrx::test::runProcess(probe) != 0) GTEST_SKIP() << "xdotool cannot reach the X server";
  }
  void TearDown() override {
    if (xvfb > 0) {
      ::kill(xvfb, SIGTERM);
      ::waitpid(xvfb, nullptr, 0);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  int xdotool(std::vector<std::string> args, std::string* out = nullptr) {
    sondrx::test::ProcessRun run;
    args.insert(args.begin(), {"timeout", "10", "xdotool"});
    run.args = args;
    run.dir = dir.string();
    run.out = "xdo.txt";
    const int st = sondrx::test::runProcess(run);
    if (out) *out = read(dir / "xdo.txt");
    return st;
  }
};

TEST_F(Xserver, StartsWithThePlanRecordsAndQuitsOnCtrlQ) {
  std::ofstream(dir / "e.qil") << "startScript(\"rec.qil\");\npnlWindowPng(\"shot.png\");\n";
  std::ofstream(dir / "empty.qil") << "";
  const std::string bin = std::string(SONDRX_BIN_DIR) + "/sondrx";

  // The reference of the same run: the background start on an empty script.
  auto t0 = std::chrono::steady_clock::now();
  const pid_t bg = spawn({bin, "-b", "empty.qil"}, dir, dir / "bg.log");
  ASSERT_EQ(waitFor(bg, 20000), 0) << read(dir / "bg.log");
  const double bgMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  t0 = std::chrono::steady_clock::now();
  const pid_t app = spawn({bin, "demo/amp.sp", "-c", "overview", "-e", "e.qil"}, dir, dir / "app.log");
  ASSERT_GT(app, 0);
  std::string win;
  // The post window (titled with the banner), not the splash that may still be up.
  ASSERT_EQ(
      xdotool({"search", "--sync", "--onlyvisible", "--all", "--pid", std::to_string(app), "--name", "Trazel"}, &win),
      0)
      << read(dir / "app.log");
  const double mapMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  win = win.substr(0, win.find('\n'));
  std::printf("sondrx to its window mapped: %.0f ms (sondrx -b of an empty script: %.0f ms)\n", mapMs, bgMs);

  // The post window, titled by the banner, at its shipped share of the 1280x1024 screen.
  std::string name;
  xdotool({"getwindowname", win}, &name);
  EXPECT_EQ(name, "Trazel 97.4  (980105)\n");
  std::string geometry;
  xdotool({"getwindowgeometry", win}, &geometry);
  EXPECT_NE(geometry.find("896x819"), std::string::npos) << geometry;
  // The -e script has run once its picture is there.
  for (int i = 0; i < 200 && !fs::exists(dir / "shot.png"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(dir / "shot.png")) << read(dir / "app.log");

  xdotool({"windowfocus", "--sync", win});
  xdotool({"key", "ctrl+q"});
  EXPECT_EQ(waitFor(app, 10000), 0) << read(dir / "app.log");
  // The recording was completed at shut-down (it is written to a temporary and renamed).
  EXPECT_TRUE(fs::exists(dir / "rec.qil")) << read(dir / "app.log");
  EXPECT_GT(fs::exists(dir / "shot.png") ? fs::file_size(dir / "shot.png") : 0, 10000u);
  EXPECT_EQ(read(dir / "app.log").find("ERROR"), std::string::npos) << read(dir / "app.log");
}

// Waits up to ms for a window of that name: its id, or "".
std::string waitWindow(Xserver& x, const std::string& name, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    std::string out;
    if (x.xdotool({"search", "--onlyvisible", "--name", name}, &out) == 0 && !out.empty())
      return out.substr(0, out.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

TEST_F(Xserver, AUserAddsAPaneZoomsMovesAPaneAndSavesThePlanThroughTheExitQuestion) {
  std::ofstream(dir / "e.qil") << "startScript(\"rec.qil\");\npnlWindowPng(\"start.png\");\n";
  const std::string bin = std::string(SONDRX_BIN_DIR) + "/sondrx";
  const pid_t app = spawn({bin, "demo/amp.sp", "-c", "overview", "-e", "e.qil"}, dir, dir / "app.log");
  ASSERT_GT(app, 0);
  std::string win;
  // The post window (titled with the banner), not the splash that may still be up.
  ASSERT_EQ(
      xdotool({"search", "--sync", "--onlyvisible", "--all", "--pid", std::to_string(app), "--name", "Trazel"}, &win),
      0)
      << read(dir / "app.log");
  win = win.substr(0, win.find('\n'));
  // The picture is complete once its size holds still.
  std::uintmax_t size = 0;
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    const std::uintmax_t now = fs::file_size(dir / "start.png", ec);
    if (!ec && now > 0 && now == size) break;
    size = ec ? 0 : now;
  }
  ASSERT_TRUE(fs::exists(dir / "start.png")) << read(dir / "app.log");
  EXPECT_GT(fs::file_size(dir / "start.png"), 20000u);
  auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  xdotool({"windowactivate", "--sync", win});
  xdotool({"windowfocus", "--sync", win});
  settle();
  // The program's mapped windows: a menu that opens is one more.
  auto windows = [&] {
    std::string out;
    xdotool({"search", "--onlyvisible", "--pid", std::to_string(app)}, &out);
    return std::count(out.begin(), out.end(), '\n');
  };
  auto until = [](const std::function<bool()>& f, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (f()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // Opens a menu by its key and chooses an entry by its letter, each once the menu is up.
  auto menu = [&](const std::string& open, const std::string& letter) {
    const auto before = windows();
    xdotool({"key", open});
    if (!until([&] { return windows() > before; }, 5000)) return false;
    // Mapped is not yet holding the keyboard: give it a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool({"key", letter});
    return until([&] { return windows() == before; }, 5000);
  };
  // The recording grows in a temporary beside rec.qil until it is finished.
  auto recording = [&] {
    std::string text;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("rec.qil", 0) == 0) text += read(e.path());
    return text;
  };
  auto recorded = [&](const std::string& line) {
    return until([&] { return recording().find(line) != std::string::npos; }, 5000);
  };

  // Pane > Add Pane through the menu's keys: four panes, the new one at the bottom.
  ASSERT_TRUE(menu("alt+p", "a")) << read(dir / "app.log");
  ASSERT_TRUE(recorded("pnlAddPane();")) << recording();
  // A click on the first pane's plot selects it alone; View > Zoom In Box, then a box dragged
  // over the middle of its step response.
  xdotool({"mousemove", "--window", win, "500", "120", "click", "1"});
  ASSERT_TRUE(recorded("pnlSelectPane(1);")) << recording();
  ASSERT_TRUE(menu("alt+v", "b")) << read(dir / "app.log");
  settle();
  xdotool({"mousemove", "--window", win, "300", "80", "mousedown", "1"});
  for (const char* at : {"330 90", "360 110", "420 150", "460 170"}) {
    const std::string p = at;
    xdotool({"mousemove", "--window", win, p.substr(0, 3), p.substr(4)});
  }
  xdotool({"mouseup", "1"});
  settle();
  // The first pane dragged by its title (the middle button drags) onto the lower half of the
  // third: it moves below that one.
  xdotool({"mousemove", "--window", win, "540", "32", "mousedown", "2"});
  for (const char* y : {"60", "200", "400", "590"}) xdotool({"mousemove", "--window", win, "540", y});
  xdotool({"mouseup", "2"});
  ASSERT_TRUE(recorded("pnlMovePane(1, 3);")) << recording();

  // Exit: the display changed, so the question comes; Save (its default) asks for the plan's
  // name, and once the plan is written the program quits.
  xdotool({"key", "ctrl+q"});
  const std::string question = waitWindow(*this, "Exit system", 5000);
  ASSERT_FALSE(question.empty()) << read(dir / "app.log");
  xdotool({"windowactivate", "--sync", question});
  xdotool({"key", "Return"});
  const std::string saveDialog = waitWindow(*this, "Save Plan", 5000);
  ASSERT_FALSE(saveDialog.empty()) << read(dir / "app.log");
  xdotool({"windowactivate", "--sync", saveDialog});
  xdotool({"type", "saved"});
  xdotool({"key", "Return"});
  EXPECT_EQ(waitFor(app, 10000), 0) << read(dir / "app.log");

  const std::string rec = read(dir / "rec.qil");
  EXPECT_NE(rec.find("pnlAddPane();"), std::string::npos) << rec;
  EXPECT_NE(rec.find("pnlSelectPane(1);"), std::string::npos) << rec;
  EXPECT_NE(rec.find("planSave(\"saved\");\nquit();"), std::string::npos) << rec;
  const std::string plan = read(dir / "demo/amp.SAV/saved.cfg");
  ASSERT_FALSE(plan.empty()) << rec << read(dir / "app.log");
  size_t panes = 0;
  for (size_t at = plan.find("pnlAddPane();"); at != std::string::npos; at = plan.find("pnlAddPane();", at + 1))
    ++panes;
  EXPECT_EQ(panes, 4u) << plan;
  // The transient pane is third now, and the box zoom narrowed its time axis from the plan's
  // 0 to 20 us.
  EXPECT_NE(plan.find("pnlSetTitle(base+3, \"Transient: RC step\");"), std::string::npos) << plan;
  EXPECT_NE(plan.find("pnlSetTitle(base+1, \"AC: gain\");"), std::string::npos) << plan;
  EXPECT_NE(plan.find("pnlSetXScaleRange(base+3, 0, "), std::string::npos) << plan;
  EXPECT_EQ(plan.find("-1.0500000000000001e-006, 2.1000000000000002e-005);"), std::string::npos) << plan;
  // For a look at what the user saw: the recording, the plan and the window's picture.
  if (const char* keep = std::getenv("SONDRX_X11_KEEP")) {
    std::printf("%s\n----\n%s\n", rec.c_str(), plan.c_str());
    fs::copy_file(dir / "start.png", keep, fs::copy_options::overwrite_existing);
  }
  EXPECT_EQ(read(dir / "app.log").find("ERROR"), std::string::npos) << read(dir / "app.log");
}

}  // namespace
