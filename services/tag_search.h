// Finding TAG's files and reading the status and one user record; the refusal
// to run beside SilverXpress.
#ifndef BRONT_SERVICES_TAG_SEARCH_H_
#define BRONT_SERVICES_TAG_SEARCH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/tag_status.h"
#include "formats/tag_user.h"

namespace bront {

// The directory (DOS text ending in "\", or empty when not found) holding
// `name`: PathD, [preferred], PathA, PathB, PathC (each as stored, a directory
// of that name counting too), then a file of that name in the current
// directory and in each absolute entry of the host's PATH (':'-separated host
// paths, each turned into its DOS form through the drive table; an entry no
// drive holds is skipped). A directory found by that last step is given with
// its drive letter, blanks and NULs removed, ending in "\".
std::string FindTagFileDir(const TagStatus& status, std::string_view name);
std::string FindTagFileDir(const TagStatus& status, std::string_view name, std::string_view preferred);

// Reads STATUS.DAT in `directory` (a "\" is added when missing, so the empty
// directory is the current drive's root) and record `n` of the USER.LST that
// FindTagFileDir finds from it, in ReadingFileMode(). False when a file is
// missing or cannot be opened or read (a record not read stays as it was), or when n is
// outside USER.LST (then record 0 is read).
bool ReadStatusAndUser(TagStatus& status, TagUser& user, std::string_view directory, int16_t n);

// XPADM.EXE or XPMAIL.EXE in `directory` (empty = current directory).
bool SilverXpressPresent(std::string_view directory);

// The file mode for files a program only reads: 20h with SHARE, else 02h.
uint8_t ReadingFileMode();

}  // namespace bront

#endif  // BRONT_SERVICES_TAG_SEARCH_H_
