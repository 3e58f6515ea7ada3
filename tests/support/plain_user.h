// Tests of what a user without root's rights meets (a read-only file, a
// folder of another owner) run their programs as such a user, so that they
// test the same thing as root (in CI) and as a developer. As root that user
// is BRONT_TEST_USER, which .ci/run makes, else "nobody"; any other user is
// a plain user already.
#ifndef BRONT_TESTS_SUPPORT_PLAIN_USER_H_
#define BRONT_TESTS_SUPPORT_PLAIN_USER_H_

#include <sys/types.h>

#include <string>

namespace bront::test {

struct PlainUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::string error;  // why no plain user could be had; empty when one was
};

// The user the programs run as where RunOptions::as_plain_user asks for one.
PlainUser ThePlainUser();

// As root: gives every file and folder under `host_folder` (itself too) to
// the plain user, so that the rights it meets are the ones the test sets.
// Otherwise nothing to do. False, with `error` set, when it could not.
bool GiveToPlainUser(const std::string& host_folder, std::string* error);

// In a child process before exec: becomes `user` (from ThePlainUser, taken
// before the fork) when running as root. False when that failed.
bool BecomePlainUser(const PlainUser& user);

}  // namespace bront::test

#endif  // BRONT_TESTS_SUPPORT_PLAIN_USER_H_
