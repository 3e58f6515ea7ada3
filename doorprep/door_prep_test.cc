// brontel run as the board runs it: what the caller and the local screen see,
// and every refusal with its exit code.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "doorprep/door_test_board.h"

namespace bront {
namespace {

using doorprep_test::CallArgs;
using doorprep_test::DoorTestBoard;

// Written out by hand instead of being taken from BannerTexts, so a changed banner in
// door_texts.cc must be repeated here and in kColourLocalScreen. The colour form ends the version
// line with a colour change where the plain form has the byte 0xE1.
const std::string kColourBanner =
    "\x1b[0;1;34m      ]-=(Brontel Blue Wave Utilities For TAG BBS Systems)=-[\r\n"
    "\x1b[0;1;33m                         Version 4.1"
    "\x1b[0;36m\r\n"
    "    Author......  Tobrenn\r\n"
    "    BBS Name....  Kelvarn\r\n"
    "    FIDO Address  1:229/412\r\n"
    "    BBS Phone...  1-613-555-0142\r\n"
    "\x1b[0;32m\r\n";
const std::string kPlainBanner =
    "      ]-=(Brontel Blue Wave Utilities For TAG BBS Systems)=-[\r\n"
    "                         Version 4.1\xE1\r\n"
    "\r\n"
    "    Author......  Tobrenn\r\n"
    "    BBS Name....  Kelvarn\r\n"
    "    FIDO Address  1:229/412\r\n"
    "    BBS Phone...  1-613-555-0142\r\n"
    "\r\n";
const std::string kCollecting = "          Collecting System And User Information\r\n";
const std::string kBuilding = "    Building  QBBS Files Needed For Blue Wave\r\n";
// Worked out from MakeCaller and CallArgs: speed parameter 24 is shown as 2400, the city "OTTAWA,
// ON" is cut at its comma, and the date word 0xBC67 splits into year 94, month 3, day 7.
const std::string kSummary =
    "    Connect Speed    = 2400\r\n"
    "    Real Name        = JOHN Q PUBLIC\r\n"
    "    User City        = OTTAWA\r\n"
    "    Home Phone       = 613-555-0100\r\n"
    "    Data Phone       = 613-555-0199\r\n"
    "    Security Level   = 20\r\n"
    "    Last Date On     = 03-07-94\r\n";
// Kept apart from kSummary, though the option in NoOutputLeavesSummaryAndAliasOut drops both. The
// name is the caller's handle, not the real name.
const std::string kAliasLine = "    Alias Name       = Johnny\r\n";
const std::string kWriting =
    "    Writing USERS.BBS, EXITINFO.BBS, ALIAS.BBS \r\n"
    "    This May Take A Few Seconds Please Wait\r\n";
// Three users: 33% and 67% show nothing, 100% overwrites the trailing 1.
const std::string kRebuild = "    Percent Done = 1\b100%";
const std::string kDone = "    DorInfo1.Def Written.. Conversion Complete\r\n";

const std::string kColourSilverXpress =
    "\x1b[0;1;33m\r\n\f\r\nSilverXpress Error!\r\n\r\n"
    "Please DO NOT use this utility with SilverXpress!\r\n"
    "It is the only thing that I ask...\r\n\r\nTobrenn\r\n";
const std::string kPlainSilverXpress =
    "\r\n\f\r\nSilverXpress Error!\r\n\r\n"
    "Please DO NOT use this utility with SilverXpress!\r\n"
    "It is the only thing that I ask...\r\n\r\nTobrenn\r\n";

// The local screen of the first call, USERS.BBS rebuilt, in colour.
const std::string kColourLocalScreen =
    "Share Detected... File Sharing Mode Established\n"
    "      ]-=(Brontel Blue Wave Utilities For TAG BBS Systems)=-[\n"
    "                         Version 4.1\n"
    "    Author......  Tobrenn\n"
    "    BBS Name....  Kelvarn\n"
    "    FIDO Address  1:229/412\n"
    "    BBS Phone...  1-613-555-0142\n"
    "\n"
    "          Collecting System And User Information\n"
    "    Building  QBBS Files Needed For Blue Wave\n"
    "    Connect Speed    = 2400\n"
    "    Real Name        = JOHN Q PUBLIC\n"
    "    User City        = OTTAWA\n"
    "    Home Phone       = 613-555-0100\n"
    "    Data Phone       = 613-555-0199\n"
    "    Security Level   = 20\n"
    "    Last Date On     = 03-07-94\n"
    "    Alias Name       = Johnny\n"
    "    Writing USERS.BBS, EXITINFO.BBS, ALIAS.BBS \n"
    "    This May Take A Few Seconds Please Wait\n"
    // The backspace moves the local cursor back; plain text shows no move.
    "    Percent Done = 100%    DorInfo1.Def Written.. Conversion Complete\n";

// The local screen's plain text of the same bytes: no escape sequences, CR,
// form feed or backspace; CP437 0xE1 as its UTF-8 glyph.
std::string PlainTextOf(const std::string& bytes) {
  // Works byte by byte. With "Percent Done = 1\b100%", the 1 is appended, the backspace removes
  // it, and "Percent Done = 100%" is left.
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // The inner loop stops on the closing 'm', and the outer ++i then steps over it. This suits
    // colour sequences; an escape with another final letter would swallow text up to the next 'm'.
    if (c == '\x1b') {
      while (i < bytes.size() && bytes[i] != 'm') ++i;
    } else if (c == '\xE1') {
      // One CP437 byte becomes two UTF-8 bytes, so the result can be longer than the input at this
      // point.
      out += "\xC3\x9F";
    } else if (c == '\b') {
      // The local screen's log shows what the backspace lets be written over.
      if (!out.empty() && out.back() != '\n') out.pop_back();
    } else if (c != '\r' && c != '\f') {
      // A line feed passes through here, which turns each CR LF into the bare LF of the local
      // screen.
      out += c;
    }
  }
  return out;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test must come first: with a text shorter than the ending, the unsigned subtraction
  // would wrap and compare() would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Compares both outputs in full, so a piece that is missing, doubled or out of order fails here.
// The other tests build on the same constants.
TEST(DoorPrepCallerTest, ColourBannerTextsSummaryAndPercentages) {
  DoorTestBoard b;
  test::PtyPair pty;
  // Held open from before the run until after it, because the received bytes and the line settings
  // are looked at once brontel has exited.
  pty.HoldDeviceOpen();
  const test::RunResult r = b.Run(CallArgs{}, {"BRONT_COM1=" + pty.device()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The form feed comes before the banner. The Share line of the local screen is missing from this
  // text, as it is not sent to the caller.
  EXPECT_EQ(pty.ReadAvailable(), "\f" + kColourBanner + kCollecting + kBuilding + kSummary + kAliasLine +
                                     kWriting + kRebuild + kDone);
  EXPECT_EQ(r.out, kColourLocalScreen);
  // The line is given back as the board set it: same speed, no hang-up on close.
  termios line{};
  ASSERT_EQ(tcgetattr(pty.master_fd(), &line), 0);
  // The call's speed parameter means 2400, so finding 38400 here shows that the line was not left
  // at the caller's connect rate.
  EXPECT_EQ(cfgetospeed(&line), B38400);
  EXPECT_EQ(line.c_cflag & HUPCL, 0u);
}

// Graphics "0" selects the plain texts. The local screen is derived from the caller's bytes here,
// while the colour test compares it with a screen written by hand, so PlainTextOf is not the sole
// witness.
TEST(DoorPrepCallerTest, PlainVariant) {
  DoorTestBoard b;
  CallArgs args;
  args.graphics = "0";
  std::string caller;
  const test::RunResult r = b.RunOnLine(args, &caller);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string expected =
      "\f" + kPlainBanner + kCollecting + kBuilding + kSummary + kAliasLine + kWriting + kRebuild + kDone;
  EXPECT_EQ(caller, expected);
  // The Share line is put in front by hand because it has no counterpart in the caller's bytes.
  // DoorTestBoard::Run sets BRONT_ENV=share when a test gives no BRONT_ENV of its own.
  EXPECT_EQ(r.out, "Share Detected... File Sharing Mode Established\n" + PlainTextOf(expected));
}

TEST(DoorPrepCallerTest, NoOutputLeavesSummaryAndAliasOut) {
  // The three spellings show that the option is found in either case and anywhere within the
  // parameter, even between other letters.
  for (const char* options : {"noout", "XNOOUTX", "/NOOUT"}) {
    DoorTestBoard b;
    CallArgs args;
    args.options = options;
    std::string caller;
    const test::RunResult r = b.RunOnLine(args, &caller);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // The progress texts stay: only kSummary and kAliasLine are gone from the sequence of the full
    // run.
    EXPECT_EQ(caller, "\f" + kColourBanner + kCollecting + kBuilding + kWriting + kRebuild + kDone) << options;
  }
}

TEST(DoorPrepCallerTest, SpeedTableInTheSummary) {
  struct Case {
    const char* speed;
    const char* shown;
  };
  // The board may pass a speed with or without its last two zeros: "24" and "2400" both give 2400,
  // "144" gives 14400, while "38400" is shown as it stands.
  for (const Case& c : {Case{"24", "2400"}, Case{"2400", "2400"}, Case{"38400", "38400"}, Case{"144", "14400"},
                        Case{"96", "9600"}}) {
    DoorTestBoard b;
    CallArgs args;
    args.speed = c.speed;
    std::string caller;
    const test::RunResult r = b.RunOnLine(args, &caller);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(caller.find("    Connect Speed    = " + std::string(c.shown) + "\r\n"), std::string::npos)
        << c.speed;
  }
}

TEST(DoorPrepCallerTest, LocalCallSendsNothingToThePort) {
  DoorTestBoard b;
  CallArgs args;
  // Port 0 marks a local call. RunOnLine still offers a working COM1, so the empty caller text
  // proves that nothing was sent, not that there was nowhere to send it.
  args.port = "0";
  args.speed = "0";
  std::string caller;
  const test::RunResult r = b.RunOnLine(args, &caller);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(caller, "");
  // A speed of 0 is a valid number and is shown as 0, unlike the empty speed that
  // ConnectRateNotANumber sees refused.
  EXPECT_NE(r.out.find("    Connect Speed    = 0\n"), std::string::npos) << r.out;
  EXPECT_TRUE(EndsWith(r.out, "    DorInfo1.Def Written.. Conversion Complete\n")) << r.out;
}

TEST(DoorPrepLocalTest, EnvironmentMessagesInOrder) {
  struct Case {
    const char* env;
    std::string graphics;
    std::string shown;
  };
  // The third row names the systems in the reverse of the order shown, so the message order is
  // brontel's own and not that of the list. The first row gives BRONT_ENV empty on purpose:
  // leaving it out would make Run add "share".
  const Case cases[] = {
      {"BRONT_ENV=", "1", ""},
      {"BRONT_ENV=share", "0", "Share Detected... File Sharing Mode Established\n"},
      {"BRONT_ENV=windows,os2,desqview,share", "1",
       "Share Detected... File Sharing Mode Established\n"
       "DesqView Detected.. Direct Video Off\n"
       "OS/2 Detected.. Direct Video Off\n"
       "Windows Detected.. Direct Video Off\n"},
      {"BRONT_ENV=os2", "1", "OS/2 Detected.. Direct Video Off\n"},
  };
  for (const Case& c : cases) {
    DoorTestBoard b;
    CallArgs args;
    args.graphics = c.graphics;
    std::string caller;
    const test::RunResult r = b.RunOnLine(args, &caller, {c.env});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // This piece is the same in the colour and plain banners, so whatever stands before it on the
    // local screen is the environment messages and nothing else.
    const std::string banner_start = "      ]-=(Brontel";
    // Must stop the test here: with no banner, find() gives npos and the substr() below would
    // return the whole output as if it were messages.
    ASSERT_NE(r.out.find(banner_start), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find(banner_start)), c.shown) << c.env;
    // Those lines are the sysop's only.
    EXPECT_EQ(caller.find("Detected"), std::string::npos) << c.env;
  }
}

// What must hold for every refusal before the door files are written.
void ExpectNothingWritten(const DoorTestBoard& b) {
  // DOORBASE.DAT is not part of this check; RecordParameterThatNamesNoCaller looks for it
  // separately.
  EXPECT_FALSE(b.board.Exists("QBBS\\EXITINFO.BBS"));
  EXPECT_FALSE(b.board.Exists("QBBS\\DORINFO1.DEF"));
  EXPECT_FALSE(b.board.Exists("QBBS\\MSG\\USERS.BBS"));
  EXPECT_FALSE(b.board.Exists("QBBS\\MSG\\ALIAS.BBS"));
}

TEST(DoorPrepRefusalTest, ConnectRateNotANumber) {
  // "24k" shows that the whole parameter must be a number; leading digits are not enough.
  for (const char* speed : {"fast", "", "24k"}) {
    DoorTestBoard b;
    CallArgs args;
    args.speed = speed;
    std::string caller;
    const test::RunResult r = b.RunOnLine(args, &caller);
    EXPECT_EQ(r.exit_code, 203) << speed;
    // An exact match although Run announces SHARE: the speed is checked before the environment
    // messages and the banner, so neither may appear.
    EXPECT_EQ(r.out, "Please Check Your Syntax!... \n" + std::string(speed) +
                         " Is Not A Valid Baud Rate!.. Read The Docs!\n");
    EXPECT_EQ(caller, "") << "the port is not taken over yet";
    ExpectNothingWritten(b);
  }
  // Left out altogether, as a board with too few parameters would start it.
  DoorTestBoard b;
  test::RunOptions options;
  // The speed is the eighth parameter. With three given it counts as empty, which leaves nothing
  // before " Is Not A Valid Baud Rate!" in the message.
  options.args = {"2400", "60", "2"};
  options.cwd = b.board.Host("QBBS");
  options.environment = b.board.Environment();
  const test::RunResult r = test::RunProgram("brontel", options);
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_EQ(r.out, "Please Check Your Syntax!... \n Is Not A Valid Baud Rate!.. Read The Docs!\n");
}

// The rows cover the three places searched, namely the current directory, the QuickBBS directory
// and the parent of the current directory, and a file name in lower case.
TEST(DoorPrepRefusalTest, SilverXpressBesideTheDoor) {
  struct Case {
    const char* file;  // placed below C:\ .
    std::string graphics;
  };
  // brontel runs in C:\WORK\NODE; its QuickBBS directory is C:\QBBS.
  const Case cases[] = {
      {"WORK\\NODE\\XPADM.EXE", "1"},
      {"WORK\\NODE\\xpmail.exe", "0"},
      {"QBBS\\XPMAIL.EXE", "1"},
      {"WORK\\XPADM.EXE", "0"},
  };
  for (const Case& c : cases) {
    DoorTestBoard b;
    b.board.MakeDir("WORK\\NODE");
    b.board.Write(c.file, "MZ");
    // Two levels deep, so that the current directory, its parent and C:\QBBS are three different
    // folders and each row tests one of them.
    b.cwd = "WORK\\NODE";
    CallArgs args;
    args.graphics = c.graphics;
    std::string caller;
    const test::RunResult r = b.RunOnLine(args, &caller);
    EXPECT_EQ(r.exit_code, 200) << c.file;
    const bool colour = c.graphics != "0";
    const std::string refusal = colour ? kColourSilverXpress : kPlainSilverXpress;
    // The refusal follows straight after the banner, without kCollecting, so the search comes
    // before the board's files are read.
    EXPECT_EQ(caller, "\f" + (colour ? kColourBanner : kPlainBanner) + refusal) << c.file;
    EXPECT_TRUE(EndsWith(r.out, PlainTextOf(refusal))) << r.out;
    ExpectNothingWritten(b);
  }
}

TEST(DoorPrepRefusalTest, MissingOrUnreadableFiles) {
  // Each row damages one thing through `setup`, either a file on the board or a parameter.
  // `caller_after_banner` then tells how far the run got before it stopped.
  struct Case {
    const char* name;
    std::function<void(DoorTestBoard&, CallArgs&)> setup;
    int code;
    std::string caller_after_banner;
    std::string local_end;
  };
  const std::string quick_cfg_hint =
      "Check The Path.. Or Make Sure You Have Executed The\n"
      "Brontcfg Program.. QUICKCFG.DAT Contains Need Information!\n";
  const std::string problems = "    Problems Reading System Files.. Run CheckDisk and Contact Author\n";
  // Missing QUICKCFG.DAT and STATUS.DAT are noticed right after the banner. A short STATUS.DAT or
  // a bad record stops the run after kCollecting, and a short QUICKCFG.DAT only after kBuilding.
  // Record 65538 is 65536 + 2: cut to 16 bits it would become 2 and prepare the door for the known
  // caller.
  const std::vector<Case> cases = {
      {"no QUICKCFG.DAT",
       [](DoorTestBoard& b, CallArgs&) { std::filesystem::remove(b.board.Host("QBBS\\QUICKCFG.DAT")); }, 1, "",
       "C:\\QBBS\\QUICKCFG.DAT - Does Not Exist!.. -\n" + quick_cfg_hint},
      {"QuickBBS directory in lower case",
       [](DoorTestBoard&, CallArgs& a) { a.qbbs = "c:\\qbbs\\nothere"; }, 1, "",
       "C:\\QBBS\\NOTHERE\\QUICKCFG.DAT - Does Not Exist!.. -\n" + quick_cfg_hint},
      {"short QUICKCFG.DAT",
       [](DoorTestBoard& b, CallArgs&) { b.board.Write("QBBS\\QUICKCFG.DAT", std::string(100, '\0')); }, 1,
       kCollecting + kBuilding, "C:\\QBBS\\QUICKCFG.DAT - Cannot Be Read!.. -\n" + quick_cfg_hint},
      {"no STATUS.DAT",
       [](DoorTestBoard& b, CallArgs&) { std::filesystem::remove(b.board.Host("TAG\\STATUS.DAT")); }, 2, "",
       "C:\\TAG\\STATUS.DAT Does Not Exist!.. Check Path And Try Again\n"},
      {"short STATUS.DAT",
       [](DoorTestBoard& b, CallArgs&) { b.board.Write("TAG\\STATUS.DAT", std::string(6252, '\0')); }, 3,
       kCollecting, problems},
      {"no USER.LST", [](DoorTestBoard& b, CallArgs&) { std::filesystem::remove(b.board.Host("TAG\\USER.LST")); },
       3, kCollecting, problems},
      {"record number at the end of USER.LST", [](DoorTestBoard&, CallArgs& a) { a.record = "4"; }, 3,
       kCollecting, problems},
      {"record number beyond 16 bits", [](DoorTestBoard&, CallArgs& a) { a.record = "65538"; }, 3, kCollecting,
       problems},
      {"negative record number", [](DoorTestBoard&, CallArgs& a) { a.record = "-1"; }, 3, kCollecting, problems},
  };
  for (const Case& c : cases) {
    DoorTestBoard b;
    CallArgs args;
    // Has to come before the run, since brontel reads the changed files and parameters as it
    // starts.
    c.setup(b, args);
    std::string caller;
    const test::RunResult r = b.RunOnLine(args, &caller);
    EXPECT_EQ(r.exit_code, c.code) << c.name;
    // An exact match, so the explanation in `local_end` is proved to stay on the local screen and
    // out of the caller's text.
    EXPECT_EQ(caller, "\f" + kColourBanner + c.caller_after_banner) << c.name;
    EXPECT_TRUE(EndsWith(r.out, c.local_end)) << c.name << "\n" << r.out;
    ExpectNothingWritten(b);
  }
}

// Run from "/", which no drive holds (as from cron): full directories need
// no current directory, a relative one does.
TEST(DoorPrepRefusalTest, CurrentDirectoryOnNoDrive) {
  struct Case {
    const char* name;
    std::function<void(const DoorTestBoard&, CallArgs&)> setup;
    int code;
  };
  const Case cases[] = {
      {"full DOS directories", [](const DoorTestBoard&, CallArgs&) {}, 0},
      {"host directories",
       [](const DoorTestBoard& b, CallArgs& a) {
         // One host path is given without a closing slash and the other with one; both forms must
         // lead to the same files.
         a.qbbs = b.board.Host("QBBS");
         a.tag = b.board.Host("TAG") + "/";
       },
       0},
      {"a relative QuickBBS directory", [](const DoorTestBoard&, CallArgs& a) { a.qbbs = "QBBS"; }, 4},
      {"a TAG directory from the current drive's root", [](const DoorTestBoard&, CallArgs& a) { a.tag = "\\TAG"; },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorTestBoard b;
    // Run passes a folder that starts with "/" on as a host path instead of placing it below C:\.
    b.cwd = "/";
    CallArgs args;
    c.setup(b, args);
    const test::RunResult r = b.Run(args);
    EXPECT_EQ(r.exit_code, c.code) << r.out << r.err;
    if (c.code == 4) {
      // The refusal names the setting that maps drive C, which lets the sysop see why the relative
      // directory could not be resolved.
      EXPECT_NE(r.out.find("BRONT_DRIVE_C"), std::string::npos) << r.out;
      ExpectNothingWritten(b);
      continue;
    }
    // Without a current directory on a drive the SilverXpress search is skipped with a note on
    // stderr, and the run still goes on to exit code 0.
    EXPECT_NE(r.err.find("brontel: the current directory is on no drive: SilverXpress is not looked for"),
              std::string::npos)
        << r.err;
    for (const char* file : {"QBBS\\EXITINFO.BBS", "QBBS\\DOORBASE.DAT", "QBBS\\DORINFO1.DEF",
                             "QBBS\\MSG\\USERS.BBS", "QBBS\\MSG\\ALIAS.BBS"}) {
      EXPECT_TRUE(b.board.Exists(file)) << file;
    }
  }
}

// Record 0 is the template of new users, and a record parameter that is not
// a number names no record: both are refused as a record past the end is,
// before any door or users file is written.
TEST(DoorPrepRefusalTest, RecordParameterThatNamesNoCaller) {
  const std::string problems = "    Problems Reading System Files.. Run CheckDisk and Contact Author\n";
  struct Case {
    const char* record;
    std::string err;
  };
  // USER.LST holds records 0 to 3, so 4 is the first one past the end. 65536 would turn into
  // record 0 in 16 bits; it gets the "no caller" message and not the "past the end" one, so the
  // parameter's range is judged before the file's length.
  const Case cases[] = {
      {"0", "brontel: record \"0\" is no caller of USER.LST (callers are records 1 and up)\n"},
      {"abc", "brontel: record \"abc\" is no caller of USER.LST (callers are records 1 and up)\n"},
      {"", "brontel: record \"\" is no caller of USER.LST (callers are records 1 and up)\n"},
      {"65536", "brontel: record \"65536\" is no caller of USER.LST (callers are records 1 and up)\n"},
      {"4", "brontel: record 4 is past the end of USER.LST, which has 4 records (callers 1 to 3)\n"},
      {"40", "brontel: record 40 is past the end of USER.LST, which has 4 records (callers 1 to 3)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    DoorTestBoard b;
    CallArgs args;
    args.record = c.record;
    std::string caller;
    const test::RunResult r = b.RunOnLine(args, &caller);
    EXPECT_EQ(r.exit_code, 3);
    // The caller's text simply stops after kCollecting. The sysop's screen gets the general
    // problem line, and the exact reason goes to stderr.
    EXPECT_EQ(caller, "\f" + kColourBanner + kCollecting);
    EXPECT_TRUE(EndsWith(r.out, problems)) << r.out;
    EXPECT_EQ(r.err, c.err);
    ExpectNothingWritten(b);
    EXPECT_FALSE(b.board.Exists("QBBS\\DOORBASE.DAT"));
  }
}

TEST(DoorPrepRefusalTest, ExitInfoThatCannotBeWrittenIsNoSuccess) {
  DoorTestBoard b;
  // A folder of that name makes opening the file for writing fail whatever rights the test runs
  // with, so it also works as root.
  b.board.MakeDir("QBBS\\EXITINFO.BBS");  // a folder where the file must go
  std::string caller;
  const test::RunResult r = b.RunOnLine(CallArgs{}, &caller);
  // The failure is remembered and not acted on at once: the remaining files are written, and the
  // exit code still reports it.
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_NE(r.out.find("    C:\\QBBS\\EXITINFO.BBS Could Not Be Written.. "), std::string::npos) << r.out;
  // The rest of the files are still made.
  EXPECT_TRUE(b.board.Exists("QBBS\\DORINFO1.DEF"));
  EXPECT_TRUE(b.board.Exists("QBBS\\MSG\\USERS.BBS"));
}

// Beside EXITINFO.BBS, the note of the counters the door is given, made anew
// for every call: an earlier call's note is never left.
TEST(DoorPrepFilesTest, DoorBaseNotesWhatTheDoorIsGiven) {
  DoorTestBoard b;
  // The old note is 100 bytes and the new one 64, so writing over it without cutting the file
  // would leave 36 bytes of x at the end.
  b.board.Write("QBBS\\DOORBASE.DAT", std::string(100, 'x'));
  CallArgs args;
  args.port = "0";
  const test::RunResult r = b.Run(args);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The explicit lengths are needed because the text contains zero bytes, at which a plain C
  // string would end.
  std::string expected = std::string("DBAS\x01\x00\x02\x00", 8);      // version 1, USER.LST record 2
  // A length byte of 13 and a field of 35 characters filled up with zeros, 36 bytes in all.
  expected += "\x0DJOHN Q PUBLIC" + std::string(35 - 13, '\0');        // the name the door sees
  // Words with the low byte first: 00 7D is 0x7D00, or 32000, the cap put on the caller's 40000
  // credits. The others are 5 posts, 4 downloads, 100 KB downloaded and 7 debits.
  expected += std::string("\x05\x00\x04\x00\x64\x00\x00\x7D\x07\x00", 10);  // 5, 4, 100 KB, 32000, 7
  expected += std::string(10, '\0');
  EXPECT_EQ(b.board.Read("QBBS\\DOORBASE.DAT"), expected);
}

// Needs no board, because main answers a lone --help or --version before it creates the console or
// reads a file.
TEST(DoorPrepProgramTest, HelpAndVersion) {
  test::RunOptions options;
  options.args = {"--help"};
  test::RunResult r = test::RunProgram("brontel", options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Usage: brontel"), std::string::npos);
  options.args = {"--version"};
  r = test::RunProgram("brontel", options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "brontel 4.1\n");
}

}  // namespace
}  // namespace bront
