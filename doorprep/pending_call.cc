/*
 * Settles a call left in the door's folder before a new one is prepared. The check for a pending
 * call comes first, then the update that carries it back, and that update's code is reduced to one
 * of two results: go on, or refuse the new call. Standard error and the console both hear of a
 * call carried back or refused.
 */
#include "doorprep/pending_call.h"

#include <cstdio>

#include "display/console.h"
#include "doorprep/door_exit_codes.h"
#include "postdoor/post_door.h"

namespace bront {

int CarryBackPendingCall(const std::string& door_dir, const std::string& status_dir, Console& console) {
  if (!HasPendingCall(door_dir)) return doorprep_exit::kDone;
  // No separator is added, so `door_dir` must already end in one. The path serves only the
  // messages below.
  const std::string exit_info = door_dir + "EXITINFO.BBS";
  const int code = CarryBackCall(door_dir, status_dir, console);
  // No exit record after all: the update that was cut short had carried it
  // back (and is finished now), or another run did meanwhile.
  if (code == post_door_exit::kExitInfoMissing) return doorprep_exit::kDone;
  if (code == post_door_exit::kDone) {
    std::fprintf(stderr, "brontel: %s: a call not carried back was found; it is carried back now, before this one\n",
                 exit_info.c_str());
    console.PrintLine("     The Call Left In " + door_dir + " Is Carried Back.. Preparing This One");
    return doorprep_exit::kDone;
  }
  std::fprintf(stderr,
               "brontel: %s: a call not carried back was found and could not be carried back (brontupd's code %d); "
               "this call is refused and the files are kept: run brontupd %s %s to see why\n",
               exit_info.c_str(), code, door_dir.c_str(), status_dir.c_str());
  console.PrintLine("     The Call Left In " + door_dir + " Could Not Be Carried Back.. This Call Is Refused");
  console.PrintLine("     Run Brontupd " + door_dir + " " + status_dir + " To See Why");
  return doorprep_exit::kPendingCallKept;
}

}  // namespace bront
