// Permission checks under test as root.
//
// Root passes every file permission check, so a test of a refused open or save runs its refused
// step in a child process that gives root up first:
//
//   EXPECT_EXIT(
//       {
//         sondrx::test::dropRoot();
//         ... the step that must be refused; on a wrong outcome print why to stderr ...
//         std::_Exit(ok ? 0 : 1);
//       },
//       ::testing::ExitedWithCode(0), "");
#pragma once

namespace sondrx::test {

// In a child process: when running as root, becomes the unprivileged user "nobody" (uid and gid
// 65534 where the user is unknown); otherwise nothing. Ends the process with status 3 when root
// cannot be given up, so such a test fails instead of passing for the wrong reason.
void dropRoot();

}  // namespace sondrx::test
