/*
 * Probes four directories in a fixed order by plain joining; an empty stored directory therefore
 * probes the bare name, and a hit there returns the same empty string as a miss.
 */
#include "builder/locate_tag_file.h"

#include "platform/dos_file.h"

namespace bront {

std::string LocateTagFile(const TagStatus& status, std::string_view name, std::string_view status_dir) {
  const std::string candidates[] = {status.Get(TagStatus::PathD), status.Get(TagStatus::PathC),
                                    status.Get(TagStatus::PathA), std::string(status_dir)};
  for (const std::string& directory : candidates) {
    if (FileExists(directory + std::string(name))) return directory;
  }
  return {};
}

}  // namespace bront
