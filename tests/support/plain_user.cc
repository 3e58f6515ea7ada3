/*
 * Picks an unprivileged user, hands it a folder tree and switches a child process to it. All three
 * functions depend on the effective user id: without root the current user is taken as it is and
 * nothing is changed.
 */
#include "tests/support/plain_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace bront::test {

PlainUser ThePlainUser() {
  PlainUser user;
  if (geteuid() != 0) {
    user.uid = geteuid();
    user.gid = getegid();
    user.name = "this user";
    return user;
  }
  const char* wanted = std::getenv("BRONT_TEST_USER");
  user.name = wanted != nullptr && *wanted != '\0' ? wanted : "nobody";
  const passwd* entry = getpwnam(user.name.c_str());
  // A name with uid 0 is refused because it would keep root's rights. uid and gid are still 0 on
  // this return, so callers must look at `error` first.
  if (entry == nullptr || entry->pw_uid == 0) {
    user.error = "the tests run as root and need a plain user, but \"" + user.name +
                 "\" is none: set BRONT_TEST_USER to one (.ci/run makes one with useradd)";
    return user;
  }
  user.uid = entry->pw_uid;
  user.gid = entry->pw_gid;
  return user;
}

bool GiveToPlainUser(const std::string& host_folder, std::string* error) {
  if (geteuid() != 0) return true;
  const PlainUser user = ThePlainUser();
  if (!user.error.empty()) {
    *error = user.error;
    return false;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  // lchown changes a symbolic link itself, so a link's target outside the tree keeps its owner.
  if (lchown(host_folder.c_str(), user.uid, user.gid) != 0) {
    *error = "cannot give " + host_folder + " to " + user.name;
    return false;
  }
  for (fs::recursive_directory_iterator it(host_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (lchown(it->path().c_str(), user.uid, user.gid) != 0) {
      *error = "cannot give " + it->path().string() + " to " + user.name;
      return false;
    }
  }
  if (ec) *error = "cannot look through " + host_folder + ": " + ec.message();
  return !ec;
}

bool BecomePlainUser(const PlainUser& user) {
  if (geteuid() != 0) return true;
  // The groups go first: after setuid the process no longer has the right to change them.
  return user.error.empty() && setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

}  // namespace bront::test
