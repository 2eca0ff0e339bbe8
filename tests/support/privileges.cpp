#include "support/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sondrx::test {

void dropRoot() {
  if (::geteuid() != 0) return;
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* pw = ::getpwnam("nobody")) {
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  // Groups first: once the uid is given up, the rest can no longer be changed.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0) {
    std::perror("dropRoot");
    std::_Exit(3);
  }
}

}  // namespace sondrx::test
