// The cache settings a GlusterFS client mount needs for a board whose nodes
// share files: without them the client serves old pages after another mount
// wrote, and reads under a lock are stale.
#ifndef BRONT_CHECK_GLUSTER_SETTINGS_H_
#define BRONT_CHECK_GLUSTER_SETTINGS_H_

#include <string>
#include <vector>

namespace bront::check {

// "--fopen-keep-cache=off --attribute-timeout=0 --entry-timeout=0"
extern const char kGlusterMountSettings[];

// Which of the three settings the glusterfs client's arguments leave at their
// defaults, each as its good form ("--entry-timeout=0"); empty when all are set.
// An option may be given as "--name=value" or as "--name value".
std::vector<std::string> MissingGlusterCacheSettings(const std::vector<std::string>& args);

}  // namespace bront::check

#endif  // BRONT_CHECK_GLUSTER_SETTINGS_H_
