// Writes starting inputs for the fuzz targets, made from the sample board's
// records, so that the fuzzers begin from plausible users, status records
// and files instead of zeros. Usage: bront_fuzz_seeds FOLDER; each target's
// inputs go to FOLDER/<target>/.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "display/output_engine.h"
#include "formats/exit_info.h"
#include "formats/qbbs_user.h"
#include "formats/slk_table.h"
#include "formats/tag_boards.h"
#include "formats/tag_status.h"
#include "formats/tag_user.h"
#include "tools/dump_tables.h"
#include "tools/sample_board.h"
#include "users/convert.h"

namespace bront {
namespace {

namespace fs = std::filesystem;

// Builds one input front to back, in the order the targets read it.
class Seed {
 public:
  Seed& Byte(uint8_t b) {
    bytes_ += static_cast<char>(b);
    return *this;
  }
  // The low byte goes first because FuzzInput::Word reads it first; Long does the same with its
  // words, so 14400 (0x3840) is written as 40 38 00 00.
  Seed& Word(uint16_t w) { return Byte(static_cast<uint8_t>(w & 0xFF)).Byte(static_cast<uint8_t>(w >> 8)); }
  Seed& Long(uint32_t l) { return Word(static_cast<uint16_t>(l & 0xFFFF)).Word(static_cast<uint16_t>(l >> 16)); }
  Seed& Text(std::string_view text) {
    bytes_ += text;
    return *this;
  }
  template <typename Record>
  Seed& Rec(const Record& record) {
    // The whole record goes in without a length, since FuzzInput::TakeRecord takes exactly
    // Record::kSize bytes back.
    bytes_.append(reinterpret_cast<const char*>(record.bytes.data()), record.bytes.size());
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Inputs are numbered from seed-1 in the order they are written, so a second run replaces files of
// the same name. Files with higher numbers from an earlier, longer run stay.
class SeedFolder {
 public:
  SeedFolder(const fs::path& root, std::string_view target) : folder_(root / target) {
    fs::create_directories(folder_);
  }
  void Write(const Seed& seed) {
    std::ofstream file(folder_ / ("seed-" + std::to_string(++count_)), std::ios::binary | std::ios::trunc);
    file.write(seed.bytes().data(), static_cast<std::streamsize>(seed.bytes().size()));
  }

 private:
  fs::path folder_;
  int count_ = 0;
};

// One set of options for every seed, so that users, status and areas come from the same board.
const SampleBoardOptions kBoard{};

TagUser AnsiUser(int number) {
  TagUser user = SampleUser(kBoard, number);
  OptionSet options = user.Get(TagUser::Options);
  options.Add(16);
  user.Set(TagUser::Options, options);
  return user;
}

void AnsiScreenSeeds(const fs::path& root) {
  SeedFolder folder(root, "ansi_screen");
  // Beside ordinary moves and colours, the text ends in awkward sequences: repeated escapes, a
  // position with its numbers left out, and 99;99, which lies outside the 80x25 screen.
  const std::string text =
      "\x1b[2J\x1b[1;1HHello \x1b[0;1;33;44mWorld\x1b[s\x1b[5;10H\x1b[7mX\x1b[u\x1b[K\x1b[3A\x1b[2B"
      "\x1b[10C\x1b[4D\x1b[0;5;31;47m\x1b[8m\x1b[2m\x1b[m\r\n\b\a\x0c\x1b\x1b\x1bX\x1b[;H\x1b[99;99f";
  // 0 to 3 choose each renderer in turn, 4 starts with escape sequences off, 9 turns the window on
  // and 17 lets NUL switch the sequences. The four bounds are written for every flag value because
  // the target reads them before the text, though only 9 uses them.
  for (uint8_t flags : {0, 1, 2, 3, 4, 8 | 1, 16 | 1}) {
    folder.Write(Seed().Byte(flags).Byte(10).Byte(5).Byte(60).Byte(20).Text(text));
  }
  Seed colours;
  colours.Byte(1).Byte(0).Byte(0).Byte(0).Byte(0);
  for (int a = 0; a < 256; ++a) colours.Text(AttrToAnsi(static_cast<int16_t>(a))).Text("#");
  folder.Write(colours);
  Seed scroll;
  // Flags 9 is the colour terminal with a window of rows 1 to 3 over all 80 columns, so 30 lines
  // must scroll inside it.
  scroll.Byte(9).Byte(1).Byte(1).Byte(80).Byte(3);
  for (int line = 0; line < 30; ++line) scroll.Text("line of text that wraps past the edge of the window\r\n");
  folder.Write(scroll);
}

void CodedTextSeeds(const fs::path& root) {
  SeedFolder folder(root, "coded_text");
  // A literal is split after a hex escape where the next character is a hex digit: "\x15C" would
  // be read as one escape, not as code 0x15 followed by C. The last text is 254 bytes, just under
  // the 255 that ExpandMacros keeps, so a replacement longer than its code can run into the limit.
  const std::vector<std::string> texts = {
      "\x03" "1Hello \x15R (\x15J), from \x15" "C. \x03" "9Calls \x15" "5, level \x15S\r\n",
      "\x13" "B on node \x13#, \x13" "D \x13T \x13! \x13% \x13I \x13S \x13" "5\x14" "40|\x15" "U\x14" "60|",
      "\x0c\x03" "4\x15YA \x15YD \x15YJ \x15yN\x10\x03" "7after the pause \x15" "2/\x15" "4 \x15L",
      std::string(kPausePromptText),
      std::string(250, 'x') + "\x15R\x15R",
  };
  for (const std::string& text : texts) {
    for (uint8_t flags : {0, 1}) {
      // The order must be the target's: flags, drop count, clock, length, text, user, status. The
      // drop count is unused here because flag 2 is clear. The target adds one to the month and
      // day bytes, so 3 gives month 4, while hour 0x0e stays 14. None of the six clock bytes may
      // be zero, since a NUL would end the literal early and shift all that follows.
      folder.Write(Seed()
                       .Byte(flags)
                       .Word(0)
                       .Text("\x03\x07\x0e\x05\x09\x2c")
                       .Word(static_cast<uint16_t>(text.size()))
                       .Text(text)
                       .Rec(flags ? AnsiUser(2) : SampleUser(kBoard, 2))
                       .Rec(SampleStatus(kBoard)));
    }
  }
}

void ConvertUserSeeds(const fs::path& root) {
  SeedFolder folder(root, "convert_user");
  const TagStatus status = SampleStatus(kBoard);
  for (int number = 0; number < 6; ++number) {
    // Odd users get a connect rate of 14400 and even ones get 0.
    folder.Write(Seed().Long(number % 2 ? 14400 : 0).Rec(SampleUser(kBoard, number)).Rec(status));
  }
}

// A plausible file of each kind brontdump knows, some records long.
std::string SampleFile(std::string_view type, size_t record_size) {
  Seed file;
  const TagStatus status = SampleStatus(kBoard);
  const AutoFlagRule rule = AutoFlagRule::FromStatus(status);
  if (type == "STATUS.DAT") {
    file.Rec(status);
  } else if (type == "USER.LST") {
    for (int n = 0; n < 3; ++n) file.Rec(SampleUser(kBoard, n));
  } else if (type == "MODEM.DAT") {
    for (const TagModem& modem : SampleModems(kBoard)) file.Rec(modem);
  } else if (type == "MBOARDS.DAT") {
    std::vector<TagMsgBoard> boards = SampleMessageBoards(kBoard);
    for (size_t n = 0; n < boards.size() && n < 3; ++n) file.Rec(boards[n]);
  } else if (type == "FBOARDS.DAT") {
    for (int area = 1; area <= 2; ++area) file.Rec(SampleFileBoard(kBoard, area));
  } else if (type == "DIR") {
    // A default-constructed entry takes the first place, ahead of sample entries 1 to 3.
    file.Rec(TagFileEntry{});
    for (int n = 1; n <= 3; ++n) file.Rec(SampleFileEntry(kBoard, 1, n));
  } else if (type == "SLK.DAT") {
    file.Rec(SampleLimits());
  } else if (type == "USERS.BBS" || type == "ALIAS.BBS" || type == "EXITINFO.BBS") {
    for (int n = 1; n <= 2; ++n) {
      TagUser user = SampleUser(kBoard, n);
      // ConvertUser may add the automatic flag letter to the record it is given, so it works on a
      // local copy.
      ConvertedUser converted = ConvertUser(user, ConversionVariant::kCompareRebuild, rule);
      if (type == "USERS.BBS") file.Rec(converted.user);
      if (type == "ALIAS.BBS") file.Rec(converted.alias);
      if (type == "EXITINFO.BBS" && n == 1) {
        ExitInfo exit_info;
        // Only the user part is filled in; the rest stays as ExitInfo's constructor leaves it.
        std::copy(converted.user.bytes.begin(), converted.user.bytes.end(), exit_info.Data(ExitInfo::User));
        file.Rec(exit_info);
      }
    }
  } else {
    // A kind with no branch above still gets a seed: one record of zero bytes.
    file.Text(std::string(record_size, '\0'));
  }
  return file.bytes();
}

void RecordDumpSeeds(const fs::path& root) {
  SeedFolder folder(root, "record_dump");
  const auto layouts = AllLayouts();
  for (size_t kind = 0; kind < layouts.size(); ++kind) {
    const std::string bytes = SampleFile(layouts[kind].type, layouts[kind].record_size);
    for (uint8_t flags : {0, 1, 2 | 8, 1 | 4 | 16}) {
      // The kind is the index into AllLayouts, so changing that order changes what existing seeds
      // mean. Flags 10 shows passwords and takes the kind from the file's name; 21 is JSON of
      // record 1 alone, with the file named twice. The record byte is present even where flag 4 is
      // clear, as the target reads it regardless.
      folder.Write(Seed().Byte(static_cast<uint8_t>(kind)).Byte(flags).Byte(1).Text(bytes));
    }
  }
}

void LimitNumberSeeds(const fs::path& root) {
  SeedFolder folder(root, "limit_number");
  // This target has no header, so the text is the whole input. The values sit on both sides of the
  // 32-bit limits: 2147483647 and -$80000000 fit, 2147483648 is one too many, and a lone "$", "-"
  // or blank has no digits.
  for (const char* text : {"0", "  60", "-1", "+32767", "2147483647", "-2147483648", "2147483648", "$7FFFFFFF",
                           "-$80000000", "$ffff", "  -$1a", "12a", "$", "-", " "}) {
    folder.Write(Seed().Text(text));
  }
}

void TextLinesSeeds(const fs::path& root) {
  SeedFolder folder(root, "text_lines");
  struct Line {
    std::string_view before, name, description;
  };
  const Line lines[] = {
      {"", "FILE.ZIP", "A description of the file"},
      {"EARLIER.ZIP  older line\r\n", "LONGNAME.TXT", "line\rbreaks\nand\x1a" "end"},
      {"", " A B \0C", "John Q Public"},
  };
  for (const Line& l : lines) {
    // The first two texts have their lengths written ahead, each in one byte and so at most 255.
    // The description has no length and runs to the end, so it must come last.
    folder.Write(Seed()
                     .Byte(static_cast<uint8_t>(l.before.size()))
                     .Byte(static_cast<uint8_t>(l.name.size()))
                     .Byte(1)
                     .Byte(50)
                     .Text(l.before)
                     .Text(l.name)
                     .Text(l.description));
  }
}

}  // namespace
}  // namespace bront

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bront_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  bront::AnsiScreenSeeds(root);
  bront::CodedTextSeeds(root);
  bront::ConvertUserSeeds(root);
  bront::RecordDumpSeeds(root);
  bront::LimitNumberSeeds(root);
  bront::TextLinesSeeds(root);
  return 0;
}
