/*
 * Generates a whole sample bulletin board: status, user, modem, message and file records built in
 * memory, then written as DOS-style folders and files below a host root. Each randomly filled
 * record draws from a stream chosen by seed, part and index, so it can be asked for alone and
 * comes out as it does in the full board. One writing routine serves both the real run and the
 * listing of paths; a flag in the file helper turns it into a plan that touches no disk. Folders
 * are made before the files in them, and the first failure ends the run with a message.
 */
#include "tools/sample_board.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "formats/encodings.h"
#include "tools/buffered_writer.h"
#include "tools/sample_random.h"

namespace bront {

namespace {

// Parts of the board, each with its own random stream.
enum Part : uint64_t { kStatusPart = 1, kUserPart, kFileBoardPart, kFileEntryPart, kNamePart };

constexpr std::string_view kColour = "\x03";  // TAG colour code: the byte 3, then a digit

constexpr std::array<std::string_view, 64> kFirstNames = {
    "James",   "Mary",   "Robert",  "Patricia", "John",    "Jennifer", "Michael", "Linda",
    "David",   "Susan",  "William", "Karen",    "Richard", "Nancy",    "Joseph",  "Lisa",
    "Thomas",  "Betty",  "Charles", "Sandra",   "Daniel",  "Ashley",   "Matthew", "Donna",
    "Anthony", "Carol",  "Mark",    "Michelle", "Paul",    "Emily",    "Steven",  "Amanda",
    "Andrew",  "Helen",  "Kenneth", "Melissa",  "Joshua",  "Deborah",  "Kevin",   "Laura",
    "Brian",   "Rebecca", "George", "Sharon",   "Edward",  "Cynthia",  "Ronald",  "Kathleen",
    "Timothy", "Amy",    "Jason",   "Shirley",  "Jeffrey", "Angela",   "Ryan",    "Anna",
    "Jacob",   "Brenda", "Gary",    "Pamela",   "Nicholas", "Nicole",  "Eric",    "Ruth"};
constexpr std::array<std::string_view, 64> kLastNames = {
    "Smith",    "Johnson",  "Williams", "Brown",    "Jones",    "Garcia",   "Miller",   "Davis",
    "Rodriguez", "Martinez", "Hernandez", "Lopez",  "Gonzalez", "Wilson",   "Anderson", "Thomas",
    "Taylor",   "Moore",    "Jackson",  "Martin",   "Lee",      "Perez",    "Thompson", "White",
    "Harris",   "Sanchez",  "Clark",    "Ramirez",  "Lewis",    "Robinson", "Walker",   "Young",
    "Allen",    "King",     "Wright",   "Scott",    "Torres",   "Nguyen",   "Hill",     "Flores",
    "Green",    "Adams",    "Nelson",   "Baker",    "Hall",     "Rivera",   "Campbell", "Mitchell",
    "Carter",   "Roberts",  "Gomez",    "Phillips", "Evans",    "Turner",   "Diaz",     "Parker",
    "Cruz",     "Edwards",  "Collins",  "Reyes",    "Stewart",  "Morris",   "Morales",  "Murphy"};
// Index 0 is "no middle initial".
constexpr std::string_view kInitials = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// 64 * 64 * 27 = 110592 names. Adding or removing an entry in one of the lists changes this number
// and with it which name a user gets, and the new number must still share no factor with
// kNameStride.
constexpr size_t kNameCount = kFirstNames.size() * kLastNames.size() * kInitials.size();
constexpr uint64_t kNameStride = 1000003;  // prime, so i -> i * stride mod kNameCount is one-to-one

constexpr std::array<std::string_view, 24> kHandleWords = {
    "Nightowl", "ByteRider", "Modem", "Zmodem", "Phreak", "Pixel", "Wizard", "Ranger",
    "Ghost",    "Cipher",    "Turbo", "Vector", "Shadow", "Falcon", "Raven", "Blaster",
    "Sector",   "Packet",    "Dragon", "Lynx",  "Comet",  "Echo",   "Baud",  "Matrix"};

constexpr std::array<std::string_view, 36> kCities = {
    "Springfield, IL", "Portland, OR",  "Austin, TX",     "Boulder, CO",   "Madison, WI",
    "Raleigh, NC",     "Tucson, AZ",    "Albany, NY",     "Omaha, NE",     "Dayton, OH",
    "Fresno, CA",      "Tulsa, OK",     "Boise, ID",      "Reno, NV",      "Salem, MA",
    "Duluth, MN",      "Mobile, AL",    "Akron, OH",      "Eugene, OR",    "Peoria, IL",
    "Toledo, OH",      "Lincoln, NE",   "Provo, UT",      "Macon, GA",     "Erie, PA",
    "Flint, MI",       "Tacoma, WA",    "Bangor, ME",     "Laredo, TX",    "Ames, IA",
    "Toronto",         "Amsterdam",     "Ottawa, ON",     "Halifax, NS",   "Auckland",
    "Kalamazoo, MI"};
constexpr std::array<std::string_view, 12> kComputers = {
    "386DX/40", "486DX2/66", "Pentium 90", "Amiga 1200", "Atari ST", "Mac LC",
    "286/12",   "486SX/25",  "XT clone",   "Pentium 60", "386SX/16", "Amiga 500"};
constexpr std::array<std::string_view, 12> kRemarks = {
    "Found the number on a local list", "Likes door games",  "Fido point wannabe",
    "Here for the file areas",          "Friend of the sysop", "Reads every echo",
    "Uploads shareware",                "Blue Wave user",    "Net lurker",
    "Wants more games",                 "ANSI artist",       "QWK refugee"};

constexpr std::array<std::string_view, 20> kAreaNames = {
    "Uploads",        "Utilities",   "Games",       "Graphics",      "Communications",
    "Programming",    "Archivers",   "Windows",     "OS/2",          "Text Files",
    "BBS Software",   "Door Games",  "Music",       "Education",     "Business",
    "Hamradio",       "Pictures",    "Virus Scans", "Networking",    "Sysop Tools"};
constexpr std::array<std::string_view, 30> kFileStems = {
    "PKZ",   "ARJ",   "LHA",    "DOOM",  "WOLF",  "TELIX", "QMODEM", "BWAVE",  "FDOOR", "SCAN",
    "TDRAW", "PAINT", "GIFVU",  "SORT",  "EDIT",  "QEDIT", "TPAS",   "BASIC",  "CHESS", "TETRIS",
    "MOD",   "TRACK", "NODELIST", "FIDO", "ZIPFIX", "DISK", "BACKUP", "MENU",  "FONT",  "ANSI"};
constexpr std::array<std::string_view, 8> kExtensions = {".ZIP", ".ARJ", ".LZH", ".EXE", ".TXT", ".GIF", ".MOD", ".COM"};
constexpr std::array<std::string_view, 40> kWords = {
    "shareware", "utility",  "for",      "DOS",     "the",      "latest",    "version", "of",
    "fast",      "archiver", "with",     "full",    "source",   "registered", "game",   "3D",
    "editor",    "viewer",   "BBS",      "door",    "offline",  "mail",      "reader",  "nodelist",
    "tools",     "and",      "docs",     "VGA",     "graphics", "sound",     "support", "new",
    "release",   "update",   "freeware", "classic", "terminal", "program",   "fix",     "beta"};

// A fixed TAG status record's day as the board sees it: the sample's "today".
constexpr int kTodayYear = 1995;
constexpr int kTodayMonth = 11;
constexpr int kTodayDay = 14;

std::string Decimal(int64_t value) { return std::to_string(value); }

std::string Padded(int64_t value, size_t width) {
  std::string text = Decimal(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

template <typename T, size_t N>
std::string_view PickFrom(SampleRandom& rng, const std::array<T, N>& items) {
  return rng.Pick(std::span<const T>(items));
}

uint16_t DateWord(int year, int month, int day) { return TagDate{year, month, day}.ToWord(); }

uint16_t RandomDate(SampleRandom& rng, int first_year, int last_year) {
  int year = rng.Between(first_year, last_year);
  int month = rng.Between(1, 12);
  // Months after November 1995 are set back to November, which makes that month more frequent in
  // that year than the others. The day below stops at 28 so that it exists in every month,
  // February included.
  if (year == kTodayYear && month > kTodayMonth) month = kTodayMonth;
  return DateWord(year, month, rng.Between(1, 28));
}

uint16_t RandomTime(SampleRandom& rng) {
  return DosTime{rng.Between(0, 23), rng.Between(0, 59), rng.Between(0, 59)}.ToWord();
}

std::string Phone(SampleRandom& rng) {
  return Padded(rng.Between(201, 989), 3) + "-555-" + Padded(rng.Between(0, 9999), 4);
}

std::string Password(SampleRandom& rng) {
  std::string text;
  int length = rng.Between(4, 12);
  for (int i = 0; i < length; ++i) {
    text.push_back(rng.Chance(75) ? static_cast<char>('A' + rng.Below(26)) : static_cast<char>('0' + rng.Below(10)));
  }
  return text;
}

// A name of its own for every user up to kNameCount; later ones get a number.
std::string UserRealName(uint64_t seed, int number) {
  // The offset depends on the seed alone, so all users of a board share it and two numbers below
  // kNameCount cannot meet in one slot. The stream is separate from the user's own, which lets
  // SampleStatus work out a caller's name without building the record.
  const uint64_t offset = SampleRandom::For(seed, kNamePart, 0).Below(kNameCount);
  const uint64_t index = static_cast<uint64_t>(number);
  // Reducing the index first keeps the product near 1.1 * 10^11, far below the limit of 64 bits.
  // With offset 0, user 3 gives 3000009 mod 110592 = 14025; then first is 14025 mod 64 = 9, last
  // is 219 mod 64 = 27 and initial is 14025 / 4096 = 3, the letter C.
  const uint64_t slot = (index % kNameCount * kNameStride + offset) % kNameCount;
  const size_t first = slot % kFirstNames.size();
  const size_t last = slot / kFirstNames.size() % kLastNames.size();
  const size_t initial = slot / (kFirstNames.size() * kLastNames.size());
  std::string name(kFirstNames[first]);
  if (initial != 0) {
    name += ' ';
    name += kInitials[initial];
  }
  name += ' ';
  name += kLastNames[last];
  // Number 110592 falls into the same slot as 0 and gets the suffix 2, number 221184 gets 3, and
  // so on, which keeps repeated names apart.
  if (index >= kNameCount) name += " " + Decimal(static_cast<int64_t>(index / kNameCount + 1));
  return name;
}

// Two sets of ten PC text attributes: set 0 TAG's plain default, set 1 the user's colours.
void SetColours(TagUser& user, SampleRandom& rng) {
  static constexpr std::array<uint8_t, 10> kPlain = {0x07, 0x0F, 0x0E, 0x0B, 0x0A, 0x0C, 0x0D, 0x09, 0x1F, 0x8E};
  // Writes straight into the record: set 0 takes the first kColourSetSize bytes and set 1 the
  // next, so the field must have room for both, and kPlain must have at least kColourSetSize
  // entries.
  uint8_t* colours = user.Data(TagUser::ColourSets);
  for (int i = 0; i < kColourSetSize; ++i) {
    colours[i] = kPlain[static_cast<size_t>(i)];
    // About seven in ten keep the plain value. A colour of the user's own lies between 1 and 0x7F:
    // 0 would be black on black, and the top bit, which makes text blink, stays clear.
    colours[kColourSetSize + i] = rng.Chance(70) ? kPlain[static_cast<size_t>(i)] : static_cast<uint8_t>(rng.Between(1, 0x7F));
  }
}

FlagSet Letters(std::string_view letters) {
  FlagSet set;
  for (char c : letters) set.Add(c);
  return set;
}

// Draws nothing at random, so record 0 is the same for every seed.
void FillTemplate(TagUser& user) {
  // Record 0: the values TAG gives a new caller.
  user.Set(TagUser::SecLevel, 10);
  user.Set(TagUser::AccessFlags, Letters("A"));
  OptionSet options;
  options.Add(16);
  user.Set(TagUser::Options, options);
  user.Set(TagUser::ScreenLines, 24);
  user.Set(TagUser::Byte500, 80);
  user.Set(TagUser::Credits, 50);
  user.Set(TagUser::UserNumber, 0);
  user.Set(TagUser::Gender, 'M');
}

// The values are fixed, and only the second colour set depends on the seed. The real name and the
// data phone are repeated in SampleStatus as SysopName and String341, so a change has to be made
// in both places.
void FillSysop(TagUser& user, SampleRandom& rng) {
  user.Set(TagUser::Handle, "Sysop");
  user.Set(TagUser::RealName, "Morgan Kessler");
  user.Set(TagUser::String74, "1 Modem Lane");
  user.Set(TagUser::String105, "486DX2/66");
  user.Set(TagUser::CityState, "Springfield, IL");
  user.Set(TagUser::String167, "The one who answers the phone");
  user.Set(TagUser::LastOnDate, DateWord(kTodayYear, kTodayMonth, kTodayDay));
  user.Set(TagUser::LastOnTime, DosTime{8, 15, 30}.ToWord());
  user.Set(TagUser::Password, "BLUEWAVE");
  user.Set(TagUser::HomePhone, "217-555-0100");
  user.Set(TagUser::String232, "62701");
  user.Set(TagUser::DataPhone, "217-555-0199");
  user.Set(TagUser::String256, "Runs the board");
  user.Set(TagUser::Date379, DateWord(1961, 4, 2));
  user.Set(TagUser::Date381, DateWord(1993, 2, 1));
  user.Set(TagUser::Real446, 2500.0);
  user.Set(TagUser::UploadK, 48211.0);
  user.Set(TagUser::DownloadK, 1204.5);
  user.Set(TagUser::UserNumber, 1);
  user.Set(TagUser::Posts, 1834);
  user.Set(TagUser::Calls, 2210);
  user.Set(TagUser::Uploads, 611);
  user.Set(TagUser::Downloads, 95);
  user.Set(TagUser::MinutesUsed, 42);
  user.Set(TagUser::Credits, 32767);
  user.Set(TagUser::Date492, DateWord(1993, 2, 1));
  user.Set(TagUser::SecLevel, 255);
  user.Set(TagUser::ScreenLines, 25);
  user.Set(TagUser::Byte500, 80);
  user.Set(TagUser::Gender, 'M');
  user.Set(TagUser::AccessFlags, Letters("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  OptionSet options;
  for (int option : {1, 2, 5, 16, 23}) options.Add(option);
  user.Set(TagUser::Options, options);
  user.Set(TagUser::Date516, DateWord(1995, 1, 1));
  SetColours(user, rng);
}

// Every call on rng moves the stream on, so a draw added, removed or moved changes the fields
// after it for the same seed. The real name is the exception, as UserRealName uses a stream of its
// own.
void FillCaller(TagUser& user, uint64_t seed, int number, SampleRandom& rng) {
  const std::string real_name = UserRealName(seed, number);
  std::string handle = real_name;
  if (rng.Chance(60)) handle = std::string(PickFrom(rng, kHandleWords)) + Decimal(rng.Between(1, 999));
  user.Set(TagUser::Handle, handle);
  user.Set(TagUser::RealName, real_name);
  user.Set(TagUser::String74, Decimal(rng.Between(1, 9999)) + " " + std::string(PickFrom(rng, kLastNames)) + " St");
  user.Set(TagUser::String105, PickFrom(rng, kComputers));
  user.Set(TagUser::CityState, PickFrom(rng, kCities));
  user.Set(TagUser::String167, PickFrom(rng, kRemarks));
  // Drawn once and stored twice, in Date381 and Date492, so that the two agree.
  const uint16_t first_call = RandomDate(rng, 1993, 1994);
  user.Set(TagUser::LastOnDate, RandomDate(rng, 1994, kTodayYear));
  user.Set(TagUser::LastOnTime, RandomTime(rng));
  user.Set(TagUser::Password, Password(rng));
  user.Set(TagUser::HomePhone, Phone(rng));
  user.Set(TagUser::String232, Padded(rng.Between(1000, 99999), 5));
  user.Set(TagUser::DataPhone, rng.Chance(70) ? Phone(rng) : std::string());
  if (rng.Chance(40)) user.Set(TagUser::String256, PickFrom(rng, kRemarks));
  user.Set(TagUser::Date379, RandomDate(rng, 1940, 1980));
  user.Set(TagUser::Date381, first_call);
  for (CharField field : {TagUser::Char391, TagUser::Char392, TagUser::Char393, TagUser::Char394})
    user.Set(field, rng.Chance(50) ? 'Y' : 'N');
  user.Set(TagUser::Real446, static_cast<double>(rng.Between(0, 500)));
  // Whole and half kilobytes, so that the rounding of the conversions is exercised.
  user.Set(TagUser::UploadK, rng.Between(0, 40000) / 2.0);
  user.Set(TagUser::DownloadK, rng.Between(0, 90000) / 2.0);
  // The field takes a signed word, so from 32768 on the stored number wraps: user 40000 is stored
  // as -25536. The record's place in the file still gives the true number.
  user.Set(TagUser::UserNumber, static_cast<int16_t>(static_cast<uint16_t>(number)));
  // Bounds three of the counters below: at most two posts a call, one download a call and one
  // upload for every three calls. With 1 or 2 calls, calls / 3 is 0, and so is Uploads.
  const int calls = rng.Between(1, 900);
  user.Set(TagUser::Posts, static_cast<uint16_t>(rng.Between(0, calls * 2)));
  user.Set(TagUser::Calls, static_cast<uint16_t>(calls));
  user.Set(TagUser::Uploads, static_cast<uint16_t>(rng.Between(0, calls / 3)));
  user.Set(TagUser::Downloads, static_cast<uint16_t>(rng.Between(0, calls)));
  user.Set(TagUser::Word480, static_cast<uint16_t>(rng.Between(0, 60)));
  user.Set(TagUser::MinutesUsed, static_cast<uint16_t>(rng.Between(0, 90)));
  // One caller in twenty gets more than 32000, up to the largest word. From 32768 on such a value
  // turns negative if it is taken as signed; 65535 would become -1.
  user.Set(TagUser::Credits, static_cast<uint16_t>(rng.Chance(5) ? rng.Between(32001, 65535) : rng.Between(0, 2000)));
  user.Set(TagUser::Debits, static_cast<uint16_t>(rng.Between(0, 300)));
  user.Set(TagUser::Word488, static_cast<uint16_t>(rng.Between(0, 20)));
  user.Set(TagUser::Word490, static_cast<uint16_t>(rng.Between(0, 20)));
  user.Set(TagUser::Date492, first_call);

  static constexpr std::array<uint8_t, 10> kLevels = {10, 10, 10, 20, 20, 20, 20, 30, 50, 100};
  // Repeats in the table are weights: 10 comes up three times in ten, 20 four times, and 30, 50
  // and 100 once each. Before that, one caller in a hundred gets level 0, which has no minutes in
  // SampleStatus.
  user.Set(TagUser::SecLevel, rng.Chance(1) ? uint8_t{0} : kLevels[static_cast<size_t>(rng.Below(kLevels.size()))]);
  user.Set(TagUser::Byte498, static_cast<uint8_t>(rng.Between(0, 9)));
  user.Set(TagUser::Byte499, static_cast<uint8_t>(rng.Between(0, 9)));
  user.Set(TagUser::Byte500, 80);
  static constexpr std::array<uint8_t, 6> kScreens = {24, 24, 24, 25, 23, 43};
  user.Set(TagUser::ScreenLines, kScreens[static_cast<size_t>(rng.Below(kScreens.size()))]);
  user.Set(TagUser::Byte502, static_cast<uint8_t>(rng.Between(0, 3)));
  const int gender = rng.Between(0, 99);
  user.Set(TagUser::Gender, gender < 60 ? 'M' : gender < 97 ? 'F' : ' ');

  FlagSet flags = Letters("A");
  for (char letter = 'B'; letter <= 'Z'; ++letter)
    if (rng.Chance(12)) flags.Add(letter);
  user.Set(TagUser::AccessFlags, flags);
  OptionSet options;
  if (rng.Chance(80)) options.Add(16);  // ANSI colour
  if (rng.Chance(30)) options.Add(23);
  if (rng.Chance(20)) options.Add(1);   // may earn the automatic flag
  // Gives each of the 24 options another chance of 5 in 100, also the three drawn above, so option
  // 16 ends up set in 1 - 0.2 * 0.95 = 81 percent of the callers.
  for (int option = 0; option < 24; ++option)
    if (rng.Chance(5)) options.Add(option);
  user.Set(TagUser::Options, options);
  user.Set(TagUser::Date516, RandomDate(rng, 1994, kTodayYear));
  user.Set(TagUser::Date518, RandomDate(rng, 1994, kTodayYear));
  SetColours(user, rng);
  user.Set(TagUser::Word578, static_cast<uint16_t>(rng.Between(0, 1000)));
}

// Where a list file of each mark lives: the mark, and the directory it names.
struct ListPlace {
  char mark;  // 0: no mark, the list stands in the area's own folder
  const char* directory;
};
// The index is the area number modulo 4, so area 5 has the mark @. The directories for + and ` are
// the ones SampleStatus stores as PathA and PathC; a change here has to be made there too.
constexpr std::array<ListPlace, 4> kListPlaces = {{{0, nullptr},
                                                   {'@', "C:\\TAG\\"},
                                                   {'+', "C:\\TAG\\FILES\\"},
                                                   {'`', "C:\\TAG\\UTIL\\"}}};

const ListPlace& PlaceOf(int area) { return kListPlaces[static_cast<size_t>(area) % kListPlaces.size()]; }

std::string AreaFolder(int area) { return "C:\\FILES\\AREA" + Padded(area, 4) + "\\"; }
std::string ListBaseName(int area) { return "AREA" + Padded(area, 4); }

std::string Description(SampleRandom& rng) {
  std::string text;
  if (rng.Chance(10)) text += std::string(kColour) + static_cast<char>('1' + rng.Below(9));
  int words = rng.Between(3, 9);
  for (int i = 0; i < words; ++i) {
    if (i > 0) text += ' ';
    std::string word(PickFrom(rng, kWords));
    // Only a lower-case ASCII letter is raised, so a first word such as DOS or 3D stays as it is.
    if (i == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    text += word;
  }
  if (rng.Chance(30)) text += " v" + Decimal(rng.Between(1, 9)) + "." + Decimal(rng.Between(0, 99));
  return text;
}

// --- Writing ---------------------------------------------------------------

// Host path of a DOS path on drive C: below `root`.
std::string HostPath(const std::string& root, std::string_view dos_path) {
  // Dropping just C: leaves the first backslash, which becomes the slash between root and path:
  // root /tmp/b and C:\TAG\USER.LST give /tmp/b/TAG/USER.LST. The DOS path must begin with a
  // drive, as its first two characters are cut without a check.
  std::string path = root;
  std::string_view rest = dos_path.substr(2);  // "C:" off
  for (char c : rest) path.push_back(c == '\\' ? '/' : c);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Writes the board's folders and files, and keeps the list of them (relative,
// '/'-separated, folders ending in '/'). A plan only lists them.
class BoardFiles {
 public:
  // The error string belongs to the caller and is written when a step fails, so it must not be
  // null and must outlive this object.
  BoardFiles(const std::string& root, bool plan_only, std::string* error)
      : root_(root), plan_only_(plan_only), error_(error) {}

  bool MakeFolder(std::string_view dos_dir) {
    // Every folder on the way is the board's too.
    for (size_t end = dos_dir.find('\\', 3); end != std::string_view::npos; end = dos_dir.find('\\', end + 1)) {
      std::string relative = Relative(dos_dir.substr(0, end + 1));
      if (std::find(paths_.begin(), paths_.end(), relative) == paths_.end()) paths_.push_back(relative);
    }
    // Returns only after the paths are listed, so a plan and a complete real run give the same
    // list.
    if (plan_only_) return true;
    std::error_code ec;
    std::filesystem::create_directories(HostPath(root_, dos_dir), ec);
    // Failure is read from ec because create_directories also returns false when the folder
    // already exists, which is no error here.
    if (ec) return Fail(dos_dir, "cannot make the folder: " + ec.message());
    return true;
  }
  // Writes the file through `fill(BufferedWriter&)`.
  template <typename Fill>
  bool Write(std::string_view dos_path, Fill fill) {
    // Listed before the file is made, so a file that fails is still in the list and the caller can
    // see how far the run came.
    paths_.push_back(Relative(dos_path));
    if (plan_only_) return true;
    BufferedWriter out(HostPath(root_, dos_path));
    if (!out.ok()) return Fail(dos_path, "cannot create the file");
    // Nothing comes back from fill to be checked: write errors show up in the result of Finish,
    // which therefore has to be called after the last append.
    fill(out);
    if (!out.Finish()) return Fail(dos_path, "cannot write the file (disk full?)");
    return true;
  }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  static std::string Relative(std::string_view dos_path) {
    std::string relative;
    for (char c : dos_path.substr(3)) relative.push_back(c == '\\' ? '/' : c);  // "C:\\" off
    return relative;
  }
  bool Fail(std::string_view dos_path, const std::string& what) {
    *error_ = std::string(dos_path) + " (" + HostPath(root_, dos_path) + "): " + what;
    return false;
  }

  std::string root_;
  bool plan_only_;
  std::string* error_;
  std::vector<std::string> paths_;
};

}  // namespace

// Returns an empty string when the options can be used, otherwise a message about the first one
// out of range. At least one user is needed because record 1 is the sysop; areas and files may
// both be 0.
std::string CheckSampleOptions(const SampleBoardOptions& options) {
  if (options.users < 1 || options.users > kSampleMaxUsers)
    return "--users must lie between 1 and " + Decimal(kSampleMaxUsers);
  if (options.file_areas < 0 || options.file_areas > kSampleMaxFileAreas)
    return "--file-areas must lie between 0 and " + Decimal(kSampleMaxFileAreas);
  if (options.files_per_area < 0 || options.files_per_area > kSampleMaxFilesPerArea)
    return "--files-per-area must lie between 0 and " + Decimal(kSampleMaxFilesPerArea);
  return {};
}

TagStatus SampleStatus(const SampleBoardOptions& options) {
  SampleRandom rng = SampleRandom::For(options.seed, kStatusPart, 0);
  TagStatus status;
  status.Set(TagStatus::PathA, "C:\\TAG\\FILES\\");
  status.Set(TagStatus::PathB, "C:\\TAG\\TEXT\\");
  // Callers start at 2, so a board with the sysop alone names the sysop. Otherwise the range ends
  // at the number of users or at kSampleLargestRealUserNumber, whichever is smaller.
  const int last_caller = options.users > 1 ? rng.Between(2, std::min(options.users, kSampleLargestRealUserNumber)) : 1;
  // UserRealName gives the name found in that caller's record because both places pass the same
  // seed and number.
  status.Set(TagStatus::LastCaller, last_caller == 1 ? std::string("Morgan Kessler") : UserRealName(options.seed, last_caller));
  status.Set(TagStatus::String341, "217-555-0199");
  status.Set(TagStatus::Byte354, 1);
  status.Set(TagStatus::AutoFlagLetter, 'R');
  status.Set(TagStatus::AutoFlagMinLevel, 20);
  status.Set(TagStatus::StartDate, "01-01-95");
  status.Set(TagStatus::MainAddress, NetAddress{1, 234, 56, 0});
  status.Set(TagStatus::ModemIndex, 0);
  status.Set(TagStatus::PathC, "C:\\TAG\\UTIL\\");
  status.Set(TagStatus::PathD, kSampleTagDir);
  status.Set(TagStatus::Byte856, 1);
  status.Set(TagStatus::Byte857, 2);
  status.Set(TagStatus::SystemName, "The Sample Board");
  status.Set(TagStatus::SysopName, "Morgan Kessler");
  status.Set(TagStatus::String946, "C:\\TAG\\NODE1\\");
  status.Set(TagStatus::String987, "2.6d");
  status.Set(TagStatus::String1004, "Springfield, IL");
  status.Set(TagStatus::String1025, "C:\\TAG\\TEMP\\");
  status.Set(TagStatus::Real3545, static_cast<double>(rng.Between(1000, 90000)));
  status.Set(TagStatus::Real3551, static_cast<double>(rng.Between(10, 900)));
  status.Set(TagStatus::DownloadKToday, rng.Between(0, 20000) / 2.0);
  status.Set(TagStatus::Word3581, static_cast<uint16_t>(rng.Between(0, 500)));
  status.Set(TagStatus::Word3583, static_cast<uint16_t>(rng.Between(0, 600)));
  status.Set(TagStatus::CallCount, static_cast<uint16_t>(rng.Between(1000, 60000)));
  status.Set(TagStatus::PostsToday, static_cast<uint16_t>(rng.Between(0, 80)));
  status.Set(TagStatus::Word3589, static_cast<uint16_t>(rng.Between(0, 50)));
  status.Set(TagStatus::Word3591, static_cast<uint16_t>(rng.Between(0, 50)));
  status.Set(TagStatus::Word3593, static_cast<uint16_t>(rng.Between(0, 50)));
  status.Set(TagStatus::Word3603, static_cast<uint16_t>(rng.Between(0, 50)));
  status.Set(TagStatus::Word3605, static_cast<uint16_t>(rng.Between(0, 50)));
  status.Set(TagStatus::DownloadsToday, static_cast<uint16_t>(rng.Between(0, 120)));
  status.Set(TagStatus::NodeNumber, 1);
  status.Set(TagStatus::MultiNode, 1);
  status.Set(TagStatus::Byte3660, 2);
  for (int level = 0; level < kSecurityLevels; ++level) {
    // Minutes a day by level, and the posts-per-call ratio that earns the automatic flag.
    uint16_t minutes = level == 0 ? 0 : level == 255 ? 999 : static_cast<uint16_t>(std::min(30 + level, 240));
    // Level 10 gets 30 + 10 = 40 minutes; from level 210 on the sum is held at 240. Levels 0 and
    // 255 stand outside the rule with 0 and 999.
    SetLevelTime(status, level, minutes);
    // The ratio starts at level 20, the value of AutoFlagMinLevel above, and ends before 100; the
    // other levels get 0.
    SetLevelRatio(status, level, level >= 20 && level < 100 ? 5 : 0);
  }
  return status;
}

TagUser SampleUser(const SampleBoardOptions& options, int number) {
  TagUser user;
  // The stream depends on the seed and the number and not on options.users, so user 5 stays the
  // same when the board is made larger.
  SampleRandom rng = SampleRandom::For(options.seed, kUserPart, static_cast<uint64_t>(number));
  if (number == 0) {
    FillTemplate(user);
  } else if (number == 1) {
    FillSysop(user, rng);
  } else {
    FillCaller(user, options.seed, number, rng);
  }
  return user;
}

std::vector<TagModem> SampleModems(const SampleBoardOptions&) {
  // Both records are fixed and take nothing from the options. The ^M in the strings is two
  // characters, a caret and an M, and not a carriage return byte.
  std::vector<TagModem> modems(2);
  modems[0].Set(TagModem::ModemSetting, 1);
  modems[0].Set(TagModem::InitString, "AT&F&C1&D2S0=0V1X4M0^M");
  modems[0].Set(TagModem::BusyString, "ATH1M0^M");
  modems[0].Set(TagModem::ModemValue, 38400);
  modems[1].Set(TagModem::ModemSetting, 0);
  modems[1].Set(TagModem::InitString, "ATZ^M~~~AT&C1&D2^M");
  modems[1].Set(TagModem::BusyString, "ATM0H1^M");
  modems[1].Set(TagModem::ModemValue, 19200);
  return modems;
}

std::vector<TagMsgBoard> SampleMessageBoards(const SampleBoardOptions&) {
  struct BoardRow {
    const char* name;
    uint8_t kind;
    uint8_t format;  // 2 = Hudson
    uint8_t hudson_board;
    const char* path;
    const char* origin;
    NetAddress address;  // zone 0: a local board
    char first_letter;
    uint8_t first_level;
    uint8_t mode;
    uint8_t kinds_code;
  };
  // The rows keep pointers into this string, so it has to be declared before the table and stay
  // unchanged while the table is used.
  const std::string origin = "The Sample Board * Springfield IL * 217-555-0199";
  // Colour codes stand in a literal of their own because a hex escape would otherwise take the
  // digit after it along. Each Hudson row has its own board number, 1 to 10; the row of format 1
  // has 0. Zones 1, 77 and 42 stand beside local rows with an empty address, two networked rows
  // have an empty origin, and one address has a point.
  const BoardRow rows[] = {
      {"\x03" "3Local \x03" "5General Chat", 0, 2, 1, kSampleHudsonDir, "", {}, 'A', 10, 0, 0},
      {"Sysop Feedback", 1, 2, 2, kSampleHudsonDir, "", {}, 'A', 10, 1, 1},
      {"\x03" "2FidoNet Netmail", 3, 2, 3, kSampleHudsonDir, "", {1, 234, 56, 0}, 'N', 20, 1, 2},
      {"FidoNet C++ Echo", 2, 2, 4, kSampleHudsonDir, origin.c_str(), {1, 234, 56, 0}, 'E', 20, 0, 0},
      {"FidoNet Sysops", 2, 2, 5, kSampleHudsonDir, origin.c_str(), {1, 234, 56, 1}, 'S', 50, 0, 0},
      {"RetroNet General", 2, 2, 6, kSampleHudsonDir, "", {77, 1, 100, 0}, 'E', 20, 0, 0},
      {"RetroNet Files Talk", 2, 2, 7, kSampleHudsonDir, origin.c_str(), {77, 1, 100, 0}, 'E', 20, 2, 0},
      {"PascalNet Echo", 2, 2, 8, kSampleHudsonDir, origin.c_str(), {42, 10, 3, 0}, 'E', 20, 0, 1},
      {"Squish Archive", 0, 1, 0, "C:\\TAG\\SQUISH\\", "", {}, 'A', 10, 0, 0},
      {"Local Games Talk", 4, 2, 9, kSampleHudsonDir, "", {}, 'A', 10, 0, 0},
      {"\x03" "4Announcements", 0, 2, 10, kSampleHudsonDir, "", {}, 'A', 10, 2, 0},
  };
  std::vector<TagMsgBoard> boards;
  for (const BoardRow& row : rows) {
    TagMsgBoard board;
    board.Set(TagMsgBoard::Name, row.name);
    board.Set(TagMsgBoard::BoardKind, row.kind);
    board.Set(TagMsgBoard::BaseFormat, row.format);
    board.Set(TagMsgBoard::HudsonBoard, row.hudson_board);
    board.Set(TagMsgBoard::MsgPath, row.path);
    board.Set(TagMsgBoard::Origin, row.origin);
    board.Set(TagMsgBoard::FirstLetter, row.first_letter);
    board.Set(TagMsgBoard::SecondLetter, 'A');
    board.Set(TagMsgBoard::FirstLevel, row.first_level);
    board.Set(TagMsgBoard::SecondLevel, static_cast<uint8_t>(row.first_level + 10));
    board.Set(TagMsgBoard::FirstLimit, 100);
    board.Set(TagMsgBoard::SecondLimit, 250);
    board.Set(TagMsgBoard::KindsOverride, 0);
    board.Set(TagMsgBoard::ModeCode, row.mode);
    // Zone 0 is what marks a local board, so a network row must have another zone or its
    // UsesAddress would be 0.
    const bool networked = row.address.zone != 0;
    board.Set(TagMsgBoard::UsesAddress, networked ? 1 : 0);
    board.Set(TagMsgBoard::Zone, row.address.zone);
    board.Set(TagMsgBoard::Net, row.address.net);
    board.Set(TagMsgBoard::Node, row.address.node);
    board.Set(TagMsgBoard::Point, row.address.point);
    board.Set(TagMsgBoard::KindsCode, row.kinds_code);
    boards.push_back(board);
  }
  return boards;
}

TagFileBoard SampleFileBoard(const SampleBoardOptions& options, int area) {
  SampleRandom rng = SampleRandom::For(options.seed, kFileBoardPart, static_cast<uint64_t>(area));
  TagFileBoard board;
  std::string name(kAreaNames[static_cast<size_t>(area) % kAreaNames.size()]);
  // The names repeat after 20 areas and then get a number: area 20 is Uploads 2, as 20 / 20 + 1 =
  // 2.
  if (area >= static_cast<int>(kAreaNames.size())) name += " " + Decimal(area / static_cast<int>(kAreaNames.size()) + 1);
  if (rng.Chance(30)) name = std::string(kColour) + static_cast<char>('1' + rng.Below(9)) + name;
  board.Set(TagFileBoard::Name, name);
  const ListPlace& place = PlaceOf(area);
  // The name has no extension; SampleListPath adds it. Area 0 gives AREA0000, and area 5 gives @A5
  // for the file C:\TAG\A5.DIR. The letter A and the number have to be formed the same way in both
  // functions.
  board.Set(TagFileBoard::ListName, place.mark == 0 ? ListBaseName(area) : std::string(1, place.mark) + "A" + Decimal(area));
  board.Set(TagFileBoard::AreaPath, AreaFolder(area));
  board.Set(TagFileBoard::AreaOptions, rng.Chance(20) ? 1 : 0);
  static constexpr std::array<uint8_t, 5> kLevels = {10, 10, 20, 50, 255};
  // Area 0 is fixed at 10, the lowest of these levels, so a board with areas has at least one of
  // that level. Level 255 lies above the 100 that FillCaller gives at most, and it is paired with
  // the letter Z.
  const uint8_t level = area == 0 ? 10 : kLevels[static_cast<size_t>(rng.Below(kLevels.size()))];
  board.Set(TagFileBoard::Level, level);
  board.Set(TagFileBoard::Letter, level == 255 ? 'Z' : 'A');
  board.Set(TagFileBoard::AreaFlags, rng.Chance(30) ? 1 : 0);
  return board;
}

std::string SampleListPath(const SampleBoardOptions&, int area) {
  const ListPlace& place = PlaceOf(area);
  if (place.mark == 0) return AreaFolder(area) + ListBaseName(area) + ".DIR";
  return std::string(place.directory) + "A" + Decimal(area) + ".DIR";
}

TagFileEntry SampleFileEntry(const SampleBoardOptions& options, int area, int number) {
  // Combines area and number into one index. WriteBoard numbers files from 1 to at most
  // kSampleMaxFilesPerArea, so no two files of a board share a stream: the last possible file of
  // area 0 comes just before the first of area 1. The widening to 64 bits comes before the
  // multiplication, so the product is not limited to the range of int.
  SampleRandom rng = SampleRandom::For(options.seed, kFileEntryPart,
                                       static_cast<uint64_t>(area) * kSampleMaxFilesPerArea + static_cast<uint64_t>(number));
  // A name of its own within the area: a stem cut to leave room for the number.
  std::string number_text = Decimal(number);
  std::string stem(PickFrom(rng, kFileStems));
  // The stem keeps what the number leaves free of the eight characters, and at least one: NODELIST
  // with 7 becomes NODELIS7, with 1234 it becomes NODE1234. No stem contains a digit, so different
  // numbers of up to seven digits give different names.
  stem = stem.substr(0, 8 - std::min<size_t>(number_text.size(), 7)) + number_text;
  std::string file_name = stem.substr(0, 8) + std::string(PickFrom(rng, kExtensions));
  // TAG pads some names to the field; the conversions strip blanks and NULs.
  const int padding = rng.Between(0, 99);
  // A name has at most 8 + 4 = 12 characters, so resizing only adds. One in ten gets blanks and
  // one in twenty NULs; a name that is already 12 long stays as it is.
  if (padding < 10) file_name.resize(12, ' ');
  else if (padding < 15) file_name.resize(12, '\0');
  TagFileEntry entry;
  entry.Set(TagFileEntry::FileName, file_name);
  entry.Set(TagFileEntry::Description, Description(rng));
  return entry;
}

SlkTable SampleLimits() {
  SlkTable table;
  for (int level = 0; level < kSecurityLevels; ++level) {
    // Each bound excludes its own level: level 10 gets 500, not 100, and level 254 still gets
    // 8000. Level 255 gets 32767, the largest value a signed word can hold.
    int16_t limit = level < 10 ? 100 : level < 20 ? 500 : level < 30 ? 1000 : level < 50 ? 2000
                  : level < 100 ? 4000 : level < 255 ? 8000 : 32767;
    table.SetLimit(level, limit);
  }
  return table;
}

namespace {

// Stops at the first step that fails and leaves on disk what was written so far. A summary count
// is set only after the file it belongs to is complete, so after a failure the counts tell what
// was finished.
bool WriteBoard(BoardFiles& files, const SampleBoardOptions& options, SampleBoardSummary* summary) {
  for (const char* dir : {"C:\\TAG\\", "C:\\TAG\\FILES\\", "C:\\TAG\\TEXT\\", "C:\\TAG\\UTIL\\", "C:\\TAG\\NODE1\\",
                          "C:\\TAG\\TEMP\\", kSampleHudsonDir, "C:\\TAG\\SQUISH\\", "C:\\FILES\\", kSampleDoorDir}) {
    if (!files.MakeFolder(dir)) return false;
  }

  if (!files.Write("C:\\TAG\\STATUS.DAT", [&](BufferedWriter& out) { out.AppendRecord(SampleStatus(options)); }))
    return false;
  if (!files.Write("C:\\TAG\\USER.LST", [&](BufferedWriter& out) {
        // Runs to users inclusive because record 0 is the template: 3 users make 4 records. A
        // record's place in the file is thus the user's number.
        for (int number = 0; number <= options.users; ++number) out.AppendRecord(SampleUser(options, number));
      }))
    return false;
  summary->users = options.users;
  if (!files.Write("C:\\TAG\\MODEM.DAT", [&](BufferedWriter& out) {
        for (const TagModem& modem : SampleModems(options)) out.AppendRecord(modem);
      }))
    return false;
  const std::vector<TagMsgBoard> boards = SampleMessageBoards(options);
  if (!files.Write("C:\\TAG\\MBOARDS.DAT", [&](BufferedWriter& out) {
        for (const TagMsgBoard& board : boards) out.AppendRecord(board);
      }))
    return false;
  summary->message_boards = static_cast<int>(boards.size());

  // An empty Hudson base: the counters of MSGINFO.BBS (lowest, highest and
  // active message numbers, then the active count of each of the 200 boards)
  // are all zero, and so are the other four files.
  constexpr size_t kMsgInfoSize = 406;
  // Three counters and 200 board counts of two bytes each make 406. This path is spelled out while
  // the other four use kSampleHudsonDir, so both must name one folder.
  if (!files.Write("C:\\TAG\\MSGS\\MSGINFO.BBS",
                   [&](BufferedWriter& out) { out.Append(std::string(kMsgInfoSize, '\0')); }))
    return false;
  for (const char* name : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS"}) {
    if (!files.Write(std::string(kSampleHudsonDir) + name, [](BufferedWriter&) {})) return false;
  }

  if (!files.Write("C:\\TAG\\FBOARDS.DAT", [&](BufferedWriter& out) {
        for (int area = 0; area < options.file_areas; ++area) out.AppendRecord(SampleFileBoard(options, area));
      }))
    return false;
  for (int area = 0; area < options.file_areas; ++area) {
    // Every area gets its folder, also those whose list lies in one of the shared directories.
    if (!files.MakeFolder(AreaFolder(area))) return false;
    if (!files.Write(SampleListPath(options, area), [&](BufferedWriter& out) {
          // The header takes record 0, so the files are numbered from 1, and number and place
          // agree. With 0 files per area the list consists of the header alone.
          out.AppendRecord(TagFileEntry{});  // the header record, never a file
          for (int number = 1; number <= options.files_per_area; ++number)
            out.AppendRecord(SampleFileEntry(options, area, number));
        }))
      return false;
    summary->file_entries += options.files_per_area;
  }
  summary->file_areas = options.file_areas;

  if (!files.Write(std::string(kSampleDoorDir) + "SLK.DAT",
                   [&](BufferedWriter& out) { out.AppendRecord(SampleLimits()); }))
    return false;
  return true;
}

}  // namespace

bool WriteSampleBoard(const std::string& root, const SampleBoardOptions& options, SampleBoardSummary* summary,
                      std::string* error) {
  *summary = {};
  // Checked before anything is made, so options out of range leave the disk untouched and the
  // summary empty.
  if (std::string wrong = CheckSampleOptions(options); !wrong.empty()) {
    *error = wrong;
    return false;
  }
  BoardFiles files(root, false, error);
  const bool written = WriteBoard(files, options, summary);
  // Taken after a failure as well, so the caller can find what was begun.
  summary->paths = files.paths();
  return written;
}

std::vector<std::string> SampleBoardPaths(const SampleBoardOptions& options) {
  std::string error;
  SampleBoardSummary summary;
  // The empty root is not used, since a plan returns before a host path is formed.
  BoardFiles files("", true, &error);
  // The result is not needed, as in a plan both MakeFolder and Write return true. The options are
  // used as given, without a call of CheckSampleOptions.
  WriteBoard(files, options, &summary);
  return files.paths();
}

}  // namespace bront
