/*
 * Decides whether a folder may take a sample board, records what was written there, and clears
 * what a later board no longer needs. The walk, the marker and the path lists are compared as
 * plain text, so all of them must spell a path alike, with '/' after a folder. The old marker's
 * list must be read by CheckSampleFolder before WriteSampleMarker replaces it, since
 * RemoveLeftovers needs it as `old_paths`. RemoveLeftovers reports nothing back, unlike the other
 * two.
 */
#include "tools/sample_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

namespace bront {

namespace fs = std::filesystem;

namespace {

// Folders are listed with a trailing '/', so that a file standing where the
// board had a folder (or the other way round) is not taken for the board's.
std::string Listed(const fs::directory_entry& entry, const std::string& root) {
  // Works on the path text without resolving links: root "b" and entry "b/TAG/USER.LST" give
  // "TAG/USER.LST".
  std::string relative = fs::path(entry.path()).lexically_relative(root).generic_string();
  // is_directory() follows links, so a link to a folder has to be excluded here to stay without a
  // slash.
  if (entry.is_directory() && !entry.is_symlink()) relative += '/';
  return relative;
}

bool ReadMarker(const std::string& root, std::vector<std::string>* listed) {
  std::ifstream in(fs::path(root) / kSampleMarkerName, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    listed->push_back(line);
  }
  return true;
}

}  // namespace

std::string CheckSampleFolder(const std::string& root, bool replace, std::vector<std::string>* listed) {
  listed->clear();
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(root, ec);
  if (!fs::exists(status)) return "";
  if (!fs::is_directory(status)) return root + " is not a folder: name a new or empty folder for the sample board";

  std::vector<std::string> present;
  std::vector<std::string> links;
  // A failed step sets `ec` and ends the loop; the check below then refuses rather than judge the
  // folder by half a listing.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    present.push_back(Listed(*it, root));
    if (it->is_symlink()) links.push_back(present.back());
  }
  if (ec) return root + " cannot be looked through (" + ec.message() + "): name a new or empty folder";
  if (present.empty()) return "";
  std::sort(present.begin(), present.end());

  if (!replace) {
    return root + " already holds " + present.front() +
           (present.size() > 1 ? " and " + std::to_string(present.size() - 1) + " more" : "") +
           ", and brontsample writes only into a new or empty folder: name another folder, or give --replace to "
           "write over a sample board brontsample wrote there earlier";
  }
  const fs::file_status marker = fs::symlink_status(fs::path(root) / kSampleMarkerName, ec);
  if (!fs::is_regular_file(marker) || !ReadMarker(root, listed)) {
    listed->clear();
    return root + " holds files but no " + kSampleMarkerName +
           ", so it is no sample board brontsample wrote: --replace writes only over one; name a new or empty "
           "folder";
  }
  // Must come before the name comparison: a link bearing a listed file's name would pass there,
  // and writing through it could change a file outside `root`.
  if (!links.empty()) {
    return root + " holds the symbolic link " + links.front() +
           ", which brontsample did not write: remove it or name a new or empty folder";
  }
  const std::set<std::string> known(listed->begin(), listed->end());
  // Only extra entries count; a listed path that is gone is no obstacle. A file "TAG/TEMP" does
  // not match a listed "TAG/TEMP/".
  for (const std::string& path : present) {
    if (path == kSampleMarkerName || known.count(path)) continue;
    return root + " holds " + path + ", which brontsample did not write: move it away, or name a new or empty folder";
  }
  return "";
}

bool WriteSampleMarker(const std::string& root, const std::vector<std::string>& paths, std::string* error) {
  const fs::path marker = fs::path(root) / kSampleMarkerName;
  const fs::path fresh = fs::path(root) / (std::string(kSampleMarkerName) + ".new");
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << "# A sample board written by brontsample. brontsample --replace writes over this folder\n"
           "# only while it holds nothing but these folders and files:\n";
    for (const std::string& path : paths) out << path << '\n';
    // Pushes the buffered bytes out, so that a failed write shows in the stream state before the
    // rename.
    out.flush();
    if (!out) {
      *error = fresh.string() + ": cannot write the marker (disk full?)";
      std::error_code ignored;
      fs::remove(fresh, ignored);
      return false;
    }
  }
  std::error_code ec;
  // Until this step the old marker stays as it was. The block above has already closed the new
  // file.
  fs::rename(fresh, marker, ec);
  if (ec) {
    *error = marker.string() + ": cannot put the marker in place: " + ec.message();
    fs::remove(fresh, ec);
    return false;
  }
  return true;
}

void RemoveLeftovers(const std::string& root, const std::vector<std::string>& old_paths,
                     const std::vector<std::string>& new_paths) {
  const std::set<std::string> keep(new_paths.begin(), new_paths.end());
  std::vector<std::string> folders;
  std::error_code ec;
  for (const std::string& path : old_paths) {
    if (keep.count(path) || path.empty()) continue;
    // The slash decides the treatment: a path listed as a file goes only while it is still a
    // regular file, not a folder or link put there since.
    if (path.back() == '/') {
      folders.push_back(path);
    } else if (fs::is_regular_file(fs::symlink_status(fs::path(root) / path, ec))) {
      fs::remove(fs::path(root) / path, ec);
    }
  }
  // Deepest first: a longer path below a folder sorts after it.
  std::sort(folders.rbegin(), folders.rend());
  for (const std::string& folder : folders) {
    const fs::path host = fs::path(root) / folder;
    // A folder still holding an unlisted file stays, and so its parents are not empty either.
    if (fs::is_directory(fs::symlink_status(host, ec)) && fs::is_empty(host, ec)) fs::remove(host, ec);
  }
}

}  // namespace bront
