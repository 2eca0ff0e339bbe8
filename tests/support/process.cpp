/*
 * Starts a program with posix_spawnp, its standard streams redirected to files, and blocks until
 * it has ended. The redirections are queued as file actions, which the child carries out in the
 * order they were added before the program starts.
 */
#include "support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace sondrx::test {

int runProcess(const ProcessRun& run) {
  if (run.args.empty()) return -1;
  // The argument vector needs mutable char pointers, so they point into this local copy. It must
  // stay unchanged once the pointers are taken.
  std::vector<std::string> args = run.args;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The folder change is queued first, so that relative stream paths resolve inside that folder.
  if (!run.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, run.dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, run.in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptor 1 is already the output file at this step, so the copy sends both streams there.
  if (run.err.empty())
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  else
    posix_spawn_file_actions_addopen(&fa, 2, run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  // A signal handler in the test may interrupt the wait, which is then repeated; any other error
  // gives up.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runQuietly(std::vector<std::string> args) {
  ProcessRun run;
  run.args = std::move(args);
  return runProcess(run);
}

}  // namespace sondrx::test
