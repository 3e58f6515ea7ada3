#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_path.h"
#include "platform/fault_point.h"
#include "platform/io_error.h"
#include "platform/testing_temp_folder.h"

namespace bront {
namespace {

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempFolder;

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A record of `size` bytes whose bytes tell its number and `tag`.
std::vector<uint8_t> NumberedRecord(size_t size, int number, uint8_t tag = 0) {
  std::vector<uint8_t> record(size);
  for (size_t i = 0; i < size; ++i) {
    record[i] = static_cast<uint8_t>((number * 7 + static_cast<int>(i) + tag * 31) & 0xFF);
  }
  return record;
}

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Drives();
    disk_.MakeFile("Tag/User.lst", "AAAABBBBCC");
    disk_.MakeFile("Tag/Status.dat", "status");
    disk_.MakeFile("Qbbs/Users.Bbs", "old users file");
    disk_.MakeDir("Empty");
    one_file_.MakeFile("ONE.TXT", "1");
    DriveTable table;
    table.SetDrive('C', disk_.path());
    table.SetDrive('D', empty_root_.path());
    table.SetDrive('E', one_file_.path());
    SetDrives(table);
    TakeIoError();
  }
  void TearDown() override {
    SetDrives(saved_);
    TakeIoError();
  }

  DriveTable saved_;
  TempFolder disk_;
  TempFolder empty_root_;
  TempFolder one_file_;
};

TEST(IoErrorState, TakeReturnsTheLatestFailureAndClearsIt) {
  TakeIoError();
  EXPECT_EQ(PeekIoError(), 0);
  SetIoError(dos_error::kAccessDenied);
  SetIoError(dos_error::kReadError);
  EXPECT_EQ(PeekIoError(), dos_error::kReadError);
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);
  EXPECT_EQ(TakeIoError(), 0);
}

// Names are looked up once a run, but what the run itself makes, renames or
// deletes in a folder is seen at once: a name looked up before (found in
// another case, or not found) is looked up again after.
TEST_F(DosFileTest, ANameLookedUpBeforeTheRunChangedItsFolderIsLookedUpAgain) {
  struct Case {
    const char* what;
    std::function<bool()> change;
    std::string name;      // looked up before and after the change
    std::string expected;  // its host spelling after, below C:
  };
  const std::vector<Case> cases = {
      {"created", [] { DosFile file(1); return file.Create("C:\\QBBS\\NEW.DAT") && file.Close(); }, "C:\\QBBS\\new.dat",
       "Qbbs/NEW.DAT"},
      {"deleted, then created", [] {
         DosFile file(1);
         return DeleteDosFile("C:\\QBBS\\USERS.BBS") && file.Create("C:\\QBBS\\USERS.BBS") && file.Close();
       }, "C:\\QBBS\\USERS.BBS", "Qbbs/USERS.BBS"},
      {"renamed to", [] { return RenameDosFile("C:\\QBBS\\USERS.BBS", "C:\\QBBS\\OLDUSERS.BBS"); },
       "C:\\QBBS\\oldusers.bbs", "Qbbs/OLDUSERS.BBS"},
      {"renamed from", [] { return RenameDosFile("C:\\QBBS\\USERS.BBS", "C:\\QBBS\\OLDUSERS.BBS"); },
       "C:\\QBBS\\USERS.BBS", "Qbbs/USERS.BBS"},
  };
  for (const Case& c : cases) {
    SetDrives(Drives());  // forgets the names the cases before looked up
    ASSERT_TRUE(Drives().DosToHost(c.name)) << c.what;
    ASSERT_TRUE(c.change()) << c.what << ": " << TakeIoError();
    EXPECT_EQ(Drives().DosToHost(c.name), disk_.Host(c.expected)) << c.what;
    std::filesystem::remove_all(disk_.Host("Qbbs"));
    disk_.MakeFile("Qbbs/Users.Bbs", "old users file");
  }
}

TEST_F(DosFileTest, ASuccessLeavesAPendingErrorInPlace) {
  DosFile file(4);
  EXPECT_FALSE(file.Open("C:\\TAG\\MISSING.DAT", file_mode::kReadWrite));
  EXPECT_TRUE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadWrite));
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotFound);
}

struct OpenFailure {
  std::string dos_name;
  uint8_t mode;
  int error;
};

TEST_F(DosFileTest, FailedOpensGiveTheirDosNumbers) {
  const OpenFailure cases[] = {
      {"C:\\TAG\\MISSING.DAT", file_mode::kReadWrite, dos_error::kFileNotFound},
      {"C:\\TAG\\MISSING.DAT", file_mode::kReadOnlyDenyWrite, dos_error::kFileNotFound},
      {"C:\\NOPE\\USER.LST", file_mode::kReadWrite, dos_error::kPathNotFound},
      {"C:\\TAG\\USER.LST\\X.DAT", file_mode::kReadWrite, dos_error::kPathNotFound},
      {"Q:\\USER.LST", file_mode::kReadWrite, dos_error::kPathNotFound},
      {"C:\\TAG", file_mode::kReadWrite, dos_error::kAccessDenied},
      {"C:\\TAG", file_mode::kReadOnlyDenyWrite, dos_error::kAccessDenied},
      {"C:\\TAG\\USER.LST", 0x23, dos_error::kInvalidAccessCode},
  };
  for (const OpenFailure& c : cases) {
    SCOPED_TRACE(c.dos_name);
    DosFile file(4);
    EXPECT_FALSE(file.Open(c.dos_name, c.mode));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(TakeIoError(), c.error);
  }
}

TEST_F(DosFileTest, FailedCreatesGiveTheirDosNumbers) {
  const std::pair<std::string, int> cases[] = {
      {"C:\\NOPE\\NEW.DAT", dos_error::kPathNotFound},
      {"C:\\TAG\\", dos_error::kPathNotFound},
      {"C:\\EMPTY", dos_error::kAccessDenied},
      {"Q:\\NEW.DAT", dos_error::kPathNotFound},
  };
  for (const auto& [dos_name, error] : cases) {
    SCOPED_TRACE(dos_name);
    DosFile file(4);
    EXPECT_FALSE(file.Create(dos_name));
    EXPECT_EQ(TakeIoError(), error);
  }
  EXPECT_EQ(disk_.Names(), (std::vector<std::string>{"Empty", "Qbbs", "Tag"}));
}

TEST_F(DosFileTest, OperationsOnAClosedFileGiveError103) {
  DosFile file(4);
  uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_FALSE(file.Read(buffer));
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
  EXPECT_FALSE(file.Write(buffer));
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
  EXPECT_FALSE(file.WriteBytes("x"));
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
  EXPECT_FALSE(file.Seek(0));
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
  EXPECT_EQ(file.RecordCount(), 0);
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
  EXPECT_FALSE(file.Flush());
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(TakeIoError(), dos_error::kFileNotOpen);
  EXPECT_EQ(buffer[0], 9);
}

TEST_F(DosFileTest, WritingAReadOnlyOpenIsDenied) {
  DosFile file(4);
  ASSERT_TRUE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite));
  EXPECT_FALSE(file.Write("ZZZZ"));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(disk_.ReadFile("Tag/User.lst"), "AAAABBBBCC");
}

TEST_F(DosFileTest, PartialTailRecordIsNeitherCountedNorRead) {
  DosFile file(4);
  ASSERT_TRUE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite));
  EXPECT_EQ(file.RecordCount(), 2);
  char buffer[4];
  ASSERT_TRUE(file.Read(buffer));
  EXPECT_EQ(std::string(buffer, 4), "AAAA");
  ASSERT_TRUE(file.Read(buffer));
  EXPECT_EQ(std::string(buffer, 4), "BBBB");
  EXPECT_EQ(TakeIoError(), 0);

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_FALSE(file.Read(buffer));
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);
  EXPECT_EQ(std::string(buffer, 4), "####");
  EXPECT_EQ(file.Position(), 2);  // a failed read does not move

  // The failure does not block what follows.
  ASSERT_TRUE(file.Seek(1));
  ASSERT_TRUE(file.Read(buffer));
  EXPECT_EQ(std::string(buffer, 4), "BBBB");
  EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(DosFileTest, ReadsOutsideTheFileFailWithError100) {
  disk_.MakeFile("Tag/Empty.dat", "");
  DosFile file(4);
  ASSERT_TRUE(file.Open("C:\\TAG\\EMPTY.DAT", file_mode::kReadWrite));
  EXPECT_EQ(file.RecordCount(), 0);
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_FALSE(file.Read(buffer));
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);

  ASSERT_TRUE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadWrite));
  ASSERT_TRUE(file.Seek(1000));  // beyond the end is a valid position
  EXPECT_FALSE(file.Read(buffer));
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);
  EXPECT_FALSE(file.Seek(-1));
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);
  EXPECT_FALSE(file.Seek(INT64_MAX));
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST_F(DosFileTest, BufferedWritesAreCountedAndReadBackAfterSeeks) {
  constexpr size_t kSize = 585;  // a USER.LST record; 300 of them span several buffers
  std::vector<std::vector<uint8_t>> expected;
  DosFile file(kSize);
  ASSERT_TRUE(file.Create("C:\\TAG\\NEW.LST"));
  for (int i = 0; i < 300; ++i) {
    expected.push_back(NumberedRecord(kSize, i));
    ASSERT_TRUE(file.Write(expected.back().data()));
  }
  EXPECT_EQ(file.RecordCount(), 300);
  EXPECT_EQ(file.Position(), 300);

  std::vector<uint8_t> buffer(kSize);
  ASSERT_TRUE(file.Seek(10));
  ASSERT_TRUE(file.Read(buffer.data()));
  EXPECT_EQ(buffer, expected[10]);

  // Overwrite one record in the middle, then read across it.
  expected[150] = NumberedRecord(kSize, 150, 1);
  ASSERT_TRUE(file.Seek(150));
  ASSERT_TRUE(file.Write(expected[150].data()));
  ASSERT_TRUE(file.Seek(149));
  for (int i = 149; i <= 152; ++i) {
    ASSERT_TRUE(file.Read(buffer.data()));
    EXPECT_EQ(buffer, expected[static_cast<size_t>(i)]) << i;
  }
  // Read, then write the next record, then read the one after (a read-modify-write pass).
  expected[153] = NumberedRecord(kSize, 153, 2);
  ASSERT_TRUE(file.Write(expected[153].data()));
  ASSERT_TRUE(file.Read(buffer.data()));
  EXPECT_EQ(buffer, expected[154]);
  ASSERT_TRUE(file.Seek(153));
  ASSERT_TRUE(file.Read(buffer.data()));
  EXPECT_EQ(buffer, expected[153]);

  // Append past the end.
  expected.push_back(NumberedRecord(kSize, 300, 3));
  ASSERT_TRUE(file.Seek(300));
  ASSERT_TRUE(file.Write(expected.back().data()));
  EXPECT_EQ(file.RecordCount(), 301);
  ASSERT_TRUE(file.Seek(300));
  ASSERT_TRUE(file.Read(buffer.data()));
  EXPECT_EQ(buffer, expected[300]);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(TakeIoError(), 0);

  std::string on_disk = disk_.ReadFile("Tag/NEW.LST");
  std::string wanted;
  for (const auto& record : expected) wanted += Bytes(record);
  EXPECT_EQ(on_disk.size(), wanted.size());
  EXPECT_TRUE(on_disk == wanted);
}

// Reads, writes, text writes and seeks mixed at random on one file, checked
// after every step against the same operations on a string.
TEST_F(DosFileTest, MixedOperationsMatchAPlainModel) {
  constexpr size_t kSize = 37;
  std::string model;
  for (int i = 0; i < 4000; ++i) model += Bytes(NumberedRecord(kSize, i));
  disk_.MakeFile("Tag/Mixed.dat", model);

  DosFile file(kSize);
  ASSERT_TRUE(file.Open("C:\\TAG\\MIXED.DAT", file_mode::kReadWrite));
  std::mt19937 random(12345);
  int64_t position = 0;  // in bytes
  for (int step = 0; step < 30000; ++step) {
    SCOPED_TRACE(step);
    int choice = static_cast<int>(random() % 100);
    if (choice < 8) {
      // Anywhere in the file, or a little way back (into what was just written or read).
      int64_t records = static_cast<int64_t>(model.size() / kSize);
      int64_t record = static_cast<int64_t>(random() % static_cast<uint32_t>(records + 4));
      if (random() % 2 == 0) {
        record = std::max<int64_t>(0, position / static_cast<int64_t>(kSize) - static_cast<int64_t>(random() % 30));
      }
      ASSERT_TRUE(file.Seek(record));
      position = record * static_cast<int64_t>(kSize);
    } else if (choice < 52) {
      std::vector<uint8_t> buffer(kSize, 0xEE);
      bool whole = position + static_cast<int64_t>(kSize) <= static_cast<int64_t>(model.size());
      ASSERT_EQ(file.Read(buffer.data()), whole);
      if (whole) {
        ASSERT_EQ(Bytes(buffer), model.substr(static_cast<size_t>(position), kSize));
        position += static_cast<int64_t>(kSize);
      } else {
        ASSERT_EQ(TakeIoError(), dos_error::kReadError);
        ASSERT_EQ(buffer, std::vector<uint8_t>(kSize, 0xEE));
      }
    } else if (choice < 96) {
      std::vector<uint8_t> record = NumberedRecord(kSize, step, 5);
      ASSERT_TRUE(file.Write(record.data()));
      size_t at = static_cast<size_t>(position);
      if (model.size() < at + kSize) model.resize(at + kSize, '\0');
      model.replace(at, kSize, Bytes(record));
      position += static_cast<int64_t>(kSize);
    } else if (choice < 98) {
      std::string text(1 + random() % 50, static_cast<char>('a' + step % 26));
      ASSERT_TRUE(file.WriteBytes(text));
      size_t at = static_cast<size_t>(position);
      if (model.size() < at + text.size()) model.resize(at + text.size(), '\0');
      model.replace(at, text.size(), text);
      position += static_cast<int64_t>(text.size());
    } else {
      ASSERT_EQ(file.RecordCount(), static_cast<int64_t>(model.size() / kSize));
    }
    ASSERT_EQ(file.Position(), position / static_cast<int64_t>(kSize));
  }
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(TakeIoError(), 0);
  std::string on_disk = disk_.ReadFile("Tag/Mixed.dat");
  EXPECT_EQ(on_disk.size(), model.size());
  EXPECT_TRUE(on_disk == model);
}

TEST_F(DosFileTest, ReadingBackWhatIsStillBuffered) {
  DosFile file(4);
  ASSERT_TRUE(file.Create("C:\\SMALL.DAT"));
  const char* records[] = {"r000", "r001", "r002", "r003", "r004"};
  for (const char* record : records) ASSERT_TRUE(file.Write(record));
  char buffer[4];
  ASSERT_TRUE(file.Seek(3));
  ASSERT_TRUE(file.Read(buffer));
  EXPECT_EQ(std::string(buffer, 4), "r003");
  ASSERT_TRUE(file.Write("w004"));  // the record after the one read
  ASSERT_TRUE(file.Seek(1));
  ASSERT_TRUE(file.Write("w001"));
  ASSERT_TRUE(file.Write("w002"));
  ASSERT_TRUE(file.Seek(0));
  std::string all;
  while (file.Read(buffer)) all.append(buffer, 4);
  EXPECT_EQ(TakeIoError(), dos_error::kReadError);  // the read past the end
  EXPECT_EQ(all, "r000w001w002r003w004");
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(disk_.ReadFile("SMALL.DAT"), "r000w001w002r003w004");
}

TEST_F(DosFileTest, RecordsLargerThanTheBuffer) {
  constexpr size_t kSize = 70000;
  DosFile file(kSize);
  ASSERT_TRUE(file.Create("C:\\BIG.DAT"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file.Write(NumberedRecord(kSize, i).data()));
  EXPECT_EQ(file.RecordCount(), 3);
  std::vector<uint8_t> buffer(kSize);
  for (int i : {2, 0, 1}) {
    ASSERT_TRUE(file.Seek(i));
    ASSERT_TRUE(file.Read(buffer.data()));
    EXPECT_EQ(buffer, NumberedRecord(kSize, i));
  }
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(disk_.ReadFile("BIG.DAT").size(), 3 * kSize);
}

TEST_F(DosFileTest, TextIsAppendedAtTheWritePosition) {
  DosFile file;
  ASSERT_TRUE(file.Create("C:\\QBBS\\FILES.BBS"));
  EXPECT_TRUE(file.WriteBytes("FIRST.ZIP  A file\r\n"));
  EXPECT_TRUE(file.WriteBytes(""));
  EXPECT_TRUE(file.WriteBytes("SECOND.ZIP Another\r\n"));
  EXPECT_EQ(file.RecordCount(), 39);
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(disk_.ReadFile("Qbbs/FILES.BBS"), "FIRST.ZIP  A file\r\nSECOND.ZIP Another\r\n");
}

TEST_F(DosFileTest, OpeningAnotherFileFlushesTheFirst) {
  DosFile file(4);
  ASSERT_TRUE(file.Create("C:\\ONE.DAT"));
  ASSERT_TRUE(file.Write("1111"));
  ASSERT_TRUE(file.Write("2222"));
  ASSERT_TRUE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite));
  EXPECT_EQ(disk_.ReadFile("ONE.DAT"), "11112222");
  EXPECT_EQ(file.RecordCount(), 2);
}

TEST_F(DosFileTest, DestructorFlushesWrites) {
  {
    DosFile file(4);
    ASSERT_TRUE(file.Create("C:\\ONE.DAT"));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(file.Write("abcd"));
  }
  EXPECT_EQ(disk_.ReadFile("ONE.DAT").size(), 400u);
  EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(DosFileTest, CreateRewritesAnExistingFileUnderItsOwnName) {
  DosFile file(5);
  ASSERT_TRUE(file.Create("C:\\QBBS\\USERS.BBS"));
  EXPECT_EQ(file.RecordCount(), 0);  // emptied
  ASSERT_TRUE(file.Write("NEW  "));
  ASSERT_TRUE(file.Close());
  ASSERT_TRUE(file.Create("C:\\QBBS\\ALIAS.BBS"));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(disk_.Names("Qbbs"), (std::vector<std::string>{"ALIAS.BBS", "Users.Bbs"}));
  EXPECT_EQ(disk_.ReadFile("Qbbs/Users.Bbs"), "NEW  ");
  EXPECT_EQ(file.host_path(), "");
}

TEST_F(DosFileTest, OpenFindsTheFileInAnyCase) {
  DosFile file(4);
  ASSERT_TRUE(file.Open("c:\\tag\\user.lst", file_mode::kReadOnlyDenyWrite));
  EXPECT_EQ(file.host_path(), disk_.Host("Tag/User.lst"));
  char buffer[4];
  ASSERT_TRUE(file.Read(buffer));
  EXPECT_EQ(std::string(buffer, 4), "AAAA");
}

enum class Way { kReadOnly, kReadWrite, kCreate };

bool OpenThe(DosFile& file, Way way, const char* name) {
  switch (way) {
    case Way::kReadOnly: return file.Open(name, file_mode::kReadOnlyDenyWrite);
    case Way::kReadWrite: return file.Open(name, file_mode::kReadWrite);
    case Way::kCreate: return file.Create(name);
  }
  return false;
}

// Open-file-description locks conflict between two opens of one process just
// as between two nodes, so a table of pairs covers the sharing rules.
TEST_F(DosFileTest, SharingModesBetweenTwoOpens) {
  struct Case {
    Way first;
    Way second;
    bool second_opens;
  };
  const Case cases[] = {
      {Way::kReadOnly, Way::kReadOnly, true},   {Way::kReadOnly, Way::kReadWrite, false},
      {Way::kReadOnly, Way::kCreate, false},    {Way::kReadWrite, Way::kReadOnly, false},
      {Way::kReadWrite, Way::kReadWrite, false}, {Way::kReadWrite, Way::kCreate, false},
      {Way::kCreate, Way::kReadOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.first) * 10 + static_cast<int>(c.second));
    disk_.MakeFile("Tag/Status.dat", "status");
    DosFile first, second;
    ASSERT_TRUE(OpenThe(first, c.first, "C:\\TAG\\STATUS.DAT"));
    EXPECT_EQ(OpenThe(second, c.second, "C:\\TAG\\STATUS.DAT"), c.second_opens);
    EXPECT_EQ(TakeIoError(), c.second_opens ? 0 : dos_error::kAccessDenied);
    if (c.first != Way::kCreate) {
      EXPECT_EQ(disk_.ReadFile("Tag/Status.dat"), "status");  // a refused create cuts nothing
    }
    second.Close();
    first.Close();
    TakeIoError();
    EXPECT_TRUE(OpenThe(second, c.second, "C:\\TAG\\STATUS.DAT")) << "free again after close";
  }
}

TEST_F(DosFileTest, DeleteDosFile) {
  EXPECT_TRUE(DeleteDosFile("C:\\TAG\\USER.LST"));
  EXPECT_EQ(disk_.Names("Tag"), (std::vector<std::string>{"Status.dat"}));
  const std::pair<std::string, int> failures[] = {
      {"C:\\TAG\\USER.LST", dos_error::kFileNotFound},
      {"C:\\NOPE\\USER.LST", dos_error::kPathNotFound},
      {"C:\\EMPTY", dos_error::kAccessDenied},
      {"Q:\\X", dos_error::kPathNotFound},
  };
  for (const auto& [name, error] : failures) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DeleteDosFile(name));
    EXPECT_EQ(TakeIoError(), error);
  }
  DosFile held;
  ASSERT_TRUE(held.Open("C:\\TAG\\STATUS.DAT", file_mode::kReadOnlyDenyWrite));
  EXPECT_FALSE(DeleteDosFile("C:\\TAG\\STATUS.DAT"));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_EQ(disk_.Names("Tag"), (std::vector<std::string>{"Status.dat"}));
}

TEST_F(DosFileTest, RenameDosFile) {
  // Over an existing name in another case, which keeps its spelling.
  EXPECT_TRUE(RenameDosFile("C:\\TAG\\STATUS.DAT", "C:\\TAG\\USER.LST"));
  EXPECT_EQ(disk_.Names("Tag"), (std::vector<std::string>{"User.lst"}));
  EXPECT_EQ(disk_.ReadFile("Tag/User.lst"), "status");
  // To a new name, as given.
  EXPECT_TRUE(RenameDosFile("C:\\TAG\\USER.LST", "C:\\TAG\\USER.OLD"));
  EXPECT_EQ(disk_.Names("Tag"), (std::vector<std::string>{"USER.OLD"}));
  const std::pair<std::string, int> failures[] = {
      {"C:\\TAG\\USER.LST", dos_error::kFileNotFound},
      {"C:\\EMPTY", dos_error::kAccessDenied},
  };
  for (const auto& [name, error] : failures) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(RenameDosFile(name, "C:\\TAG\\OTHER"));
    EXPECT_EQ(TakeIoError(), error);
  }
  // Held by another open: refused, as a delete is.
  DosFile held;
  ASSERT_TRUE(held.Open("C:\\TAG\\USER.OLD", file_mode::kReadOnlyDenyWrite));
  EXPECT_FALSE(RenameDosFile("C:\\TAG\\USER.OLD", "C:\\TAG\\USER.LST"));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_EQ(disk_.Names("Tag"), (std::vector<std::string>{"USER.OLD"}));
}

// A file that cannot be opened to ask for its lock (read-only to this user,
// as a DOS read-only file) is not deleted unasked: another node may hold it.
TEST_F(DosFileTest, AFileThatCannotBeOpenedToAskIsNotDeleted) {
  chmod(disk_.path().c_str(), 0755);
  chmod(disk_.Host("Tag").c_str(), 0777);
  chmod(disk_.Host("Tag/User.lst").c_str(), 0444);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Root opens any file; a plain user meets the file's own permissions.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(64);
    int result = 0;
    if (DeleteDosFile("C:\\TAG\\USER.LST")) result |= 1;
    if (TakeIoError() != dos_error::kAccessDenied) result |= 2;
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(disk_.ReadFile("Tag/User.lst"), "AAAABBBBCC");
}

TEST_F(DosFileTest, FileExistsIsADosDirectorySearch) {
  const std::pair<std::string, bool> cases[] = {
      {"C:\\TAG\\USER.LST", true},
      {"c:\\tag\\user.lst", true},
      {"C:\\TAG", true},  // a directory counts
      {"C:\\T?G", true},
      {"C:\\TAG\\", false},  // no name to search for
      {"", false},
      {"C:\\TAG\\MISSING.DAT", false},
      {"C:\\NOPE\\USER.LST", false},
      {"C:\\TAG\\*.LST", true},
      {"C:\\TAG\\*.lst", true},
      {"C:\\TAG\\*.XYZ", false},
      {"C:\\TAG\\U?ER.LST", true},
      {"C:\\TAG\\U?R.LST", false},
      {"C:\\TAG\\USER.*", true},
      {"C:\\TAG\\USER", false},
      {"C:\\TAG\\*", true},
      {"C:\\TAG\\*.*", true},
      {"C:\\EMPTY\\*.*", true},  // a subdirectory holds its "." entry
      {"C:\\EMPTY\\*.LST", false},
      {"C:\\NOPE\\*.*", false},
      {"C:\\T*\\USER.LST", false},  // wildcards only in the last name
      {"D:\\*.*", false},           // an empty root holds nothing
      {"E:\\*.*", true},
      {"E:\\one.*", true},
      {"E:ONE.TXT", true},
  };
  for (const auto& [name, exists] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileExists(name), exists);
  }
}

TEST_F(DosFileTest, RegularFileExistsWantsAFile) {
  const std::pair<std::string, bool> cases[] = {
      {"C:\\TAG\\USER.LST", true}, {"C:\\TAG", false},         {"C:\\T?G", false},
      {"C:\\TAG\\*.*", true},      {"C:\\EMPTY\\*.*", false},  {"C:\\TAG\\MISSING.DAT", false},
  };
  for (const auto& [name, exists] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RegularFileExists(name), exists);
  }
}

TEST_F(DosFileTest, DirectoryExistsSearchesForStarDotStar) {
  const std::pair<std::string, bool> cases[] = {
      {"C:\\TAG", true},           {"C:\\TAG\\", true},  {"c:\\tag", true},
      {"C:\\EMPTY\\", true},       {"C:\\", true},       {"C:", true},
      {"C:\\TAG\\USER.LST", false}, {"C:\\NOPE", false},  {"D:\\", false},
      {"D:", false},               {"E:\\", true},       {"Q:\\", false},
  };
  for (const auto& [name, exists] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DirectoryExists(name), exists);
  }
  EXPECT_EQ(TakeIoError(), 0);  // searches leave no pending error
}

// One look through a folder answers for several names as a search for each would.
TEST_F(DosFileTest, AnyFileExistsAnswersAsASearchForEachName) {
  disk_.MakeFile("Qbbs/xpadm.exe", "MZ");
  disk_.MakeDir("Qbbs/XPMAIL.EXE");  // a directory counts, as in a search
  disk_.MakeFile("Work/Xpmail.exe", "MZ");
  disk_.MakeFile("Work/XPMAIL.exe", "MZ");
  // A link that leads nowhere is found as written and finds nothing, even
  // beside a real file of the same name in another case.
  disk_.MakeFile("Link/xpadm.EXE", "MZ");
  ASSERT_EQ(symlink("nowhere", disk_.Host("Link/XPADM.EXE").c_str()), 0);
  struct Case {
    std::string dir;
    bool any;
  };
  const Case cases[] = {
      {"C:\\QBBS\\", true}, {"C:\\QBBS", true}, {"c:\\qbbs", true}, {"C:\\WORK\\", true},
      {"C:\\TAG\\", false}, {"C:\\NOPE\\", false}, {"C:\\LINK\\", false}, {"D:\\", false},
      {"Q:\\", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const std::string dir = c.dir.back() == '\\' ? c.dir : c.dir + "\\";
    EXPECT_EQ(FileExists(dir + "XPADM.EXE") || FileExists(dir + "XPMAIL.EXE"), c.any);
    EXPECT_EQ(AnyFileExists(c.dir, {"XPADM.EXE", "XPMAIL.EXE"}), c.any);
    EXPECT_EQ(AnyFileExists(c.dir, {"XPMAIL.EXE", "XPADM.EXE"}), c.any);
  }
  EXPECT_FALSE(AnyFileExists("C:\\QBBS\\", {}));
  EXPECT_TRUE(AnyFileExists("C:\\TAG\\", {"MISSING.DAT", "user.lst"}));
  ScopedCwd cwd(disk_.Host("Qbbs"));
  EXPECT_TRUE(AnyFileExists("", {"XPADM.EXE"}));
  EXPECT_FALSE(AnyFileExists("..\\", {"XPADM.EXE", "XPMAIL.EXE"}));
  EXPECT_EQ(TakeIoError(), 0);
}

TEST_F(DosFileTest, RelativeNamesInSearches) {
  ScopedCwd cwd(disk_.Host("Tag"));
  EXPECT_TRUE(FileExists("USER.LST"));
  EXPECT_TRUE(FileExists("*.DAT"));
  EXPECT_TRUE(DirectoryExists("..\\QBBS"));
  EXPECT_TRUE(DirectoryExists(""));
  EXPECT_FALSE(FileExists("..\\USER.LST"));
  DosFile file(4);
  EXPECT_TRUE(file.Open("USER.LST", file_mode::kReadOnlyDenyWrite));
}

TEST_F(DosFileTest, OpenWithRetryAttemptCounts) {
  ScopedEnv pause("BRONT_RETRY_PAUSE_MS", "1");
  DosFile file(4);
  int attempts = 0;
  int error = OpenWithRetry(11, [&] {
    ++attempts;
    file.Open("C:\\TAG\\USER.LST", file_mode::kReadWrite);
    return TakeIoError();
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(attempts, 1);  // a free file takes one attempt

  attempts = 0;
  error = OpenWithRetry(11, [&] {
    ++attempts;
    file.Open("C:\\TAG\\MISSING.DAT", file_mode::kReadWrite);
    return TakeIoError();
  });
  EXPECT_EQ(error, dos_error::kFileNotFound);
  EXPECT_EQ(attempts, 11);
}

// The pauses between attempts: a few milliseconds at first, so that a lock
// held for a moment costs little, doubling to a second at most, so that the
// usual 11 attempts still wait out a holder for about three seconds.
TEST_F(DosFileTest, RetryPausesGrowFromAFewMilliseconds) {
  struct Case {
    const char* first;  // BRONT_RETRY_PAUSE_MS, empty for the default
    std::vector<int> pauses;  // after attempts 1 to 10
  };
  const Case cases[] = {
      {"", {5, 10, 20, 40, 80, 160, 320, 640, 1000, 1000}},
      {"1", {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}},
      {"0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"1500", {1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}},
      {"soon", {5, 10, 20, 40, 80, 160, 320, 640, 1000, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("BRONT_RETRY_PAUSE_MS=") + c.first);
    ScopedEnv pause("BRONT_RETRY_PAUSE_MS", c.first);
    std::vector<int> pauses;
    for (int attempt = 1; attempt <= 10; ++attempt) pauses.push_back(RetryPauseMs(attempt));
    EXPECT_EQ(pauses, c.pauses);
  }
}

// Each pause is drawn from half to one and a half times its middle length,
// so that two nodes that met once do not meet again at the same moment.
TEST_F(DosFileTest, RetryPausesHaveARandomPart) {
  ScopedEnv pause("BRONT_RETRY_PAUSE_MS", "8");
  int shorter = 0, longer = 0;
  for (int i = 0; i < 200; ++i) {
    const int ms = DrawRetryPauseMs(2);  // around 16
    ASSERT_GE(ms, 8);
    ASSERT_LE(ms, 24);
    shorter += ms < 16;
    longer += ms > 16;
  }
  EXPECT_GT(shorter, 0);
  EXPECT_GT(longer, 0);
}

// A host fault at each operation, and the attempts OpenWithRetry makes before
// it gives up: a fault that is no other node's lock is reported at once.
TEST_F(DosFileTest, HostFaultsAndTheAttemptsTheyGet) {
  ScopedEnv pause("BRONT_RETRY_PAUSE_MS", "0");
  disk_.MakeDir("Folder");
  disk_.MakeFile("Folder/Gone.dat", "deleted");
  enum class Step { kOpen, kCreate, kWriteInPlace, kFlush, kDelete };
  struct Case {
    const char* fault;  // BRONT_TEST_FAULT form, empty for a real fault
    Step step;
    const char* name;
    int dos_error;
    int attempts;
  };
  const Case cases[] = {
      {"op=open,n=1,repeat,errno=EACCES", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kAccessDenied, 1},
      {"op=open,n=1,repeat,errno=EPERM", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kAccessDenied, 1},
      {"op=open,n=1,repeat,errno=EROFS", Step::kCreate, "C:\\NEW.DAT", dos_error::kWriteProtected, 1},
      {"op=open,n=1,repeat,errno=ENOSPC", Step::kCreate, "C:\\NEW.DAT", dos_error::kWriteError, 1},
      {"op=open,n=1,repeat,errno=EAGAIN", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kAccessDenied, 11},
      {"op=open,n=1,repeat,errno=EINTR", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kAccessDenied, 11},
      {"op=open,n=1,repeat,errno=ENOENT", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kFileNotFound, 11},
      {"op=truncate,n=1,repeat,errno=ENOSPC", Step::kCreate, "C:\\TAG\\STATUS.DAT", dos_error::kWriteError, 1},
      {"op=write,n=1,repeat,errno=ENOSPC", Step::kWriteInPlace, "C:\\TAG\\USER.LST", dos_error::kWriteError, 1},
      {"op=write,n=1,repeat,errno=EFBIG", Step::kWriteInPlace, "C:\\TAG\\USER.LST", dos_error::kWriteError, 1},
      {"op=write,n=1,repeat,errno=EROFS", Step::kWriteInPlace, "C:\\TAG\\USER.LST", dos_error::kWriteProtected, 1},
      {"op=write,n=1,repeat,errno=EIO", Step::kWriteInPlace, "C:\\TAG\\USER.LST", dos_error::kWriteError, 1},
      {"op=write,n=1,repeat,errno=EAGAIN", Step::kWriteInPlace, "C:\\TAG\\USER.LST", dos_error::kWriteError, 11},
      {"op=flush,n=1,repeat,errno=EDQUOT", Step::kFlush, "C:\\QBBS\\USERS.BBS", dos_error::kWriteError, 1},
      {"op=delete,n=1,repeat,errno=EACCES", Step::kDelete, "C:\\TAG\\STATUS.DAT", dos_error::kAccessDenied, 1},
      {"op=delete,n=1,repeat,errno=EBUSY", Step::kDelete, "C:\\TAG\\STATUS.DAT", dos_error::kAccessDenied, 11},
      // Another node's lock on the file.
      {"op=lock,n=1,repeat", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kAccessDenied, 11},
      {"op=lock,n=1,repeat", Step::kCreate, "C:\\TAG\\STATUS.DAT", dos_error::kAccessDenied, 11},
      {"op=lock,n=1,repeat", Step::kDelete, "C:\\TAG\\STATUS.DAT", dos_error::kAccessDenied, 11},
      // A file replaced on a network file system: opened by name again and
      // had at once; one that keeps being replaced is waited for.
      {"op=lock,n=1,errno=ESTALE", Step::kOpen, "C:\\TAG\\USER.LST", 0, 1},
      {"op=lock,n=1,errno=ESTALE", Step::kDelete, "C:\\FOLDER\\GONE.DAT", 0, 1},
      {"op=lock,n=1,repeat,errno=ESTALE", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kAccessDenied, 11},
      // A lock that fails is a failure, reported at once.
      {"op=lock,n=1,repeat,errno=ENOLCK", Step::kOpen, "C:\\TAG\\USER.LST", dos_error::kAccessDenied, 1},
      {"op=lock,n=1,repeat,errno=EIO", Step::kCreate, "C:\\TAG\\STATUS.DAT", dos_error::kAccessDenied, 1},
      {"op=lock,n=1,repeat,errno=ENOTCONN", Step::kDelete, "C:\\TAG\\STATUS.DAT", dos_error::kAccessDenied, 1},
      // A file system without locks: the file is used unlocked.
      {"op=lock,n=1,repeat,errno=EINVAL", Step::kOpen, "C:\\TAG\\USER.LST", 0, 1},
      {"op=lock,n=1,repeat,errno=ENOSYS", Step::kOpen, "C:\\TAG\\USER.LST", 0, 1},
      {"op=lock,n=1,repeat,errno=EOPNOTSUPP", Step::kOpen, "C:\\TAG\\USER.LST", 0, 1},
      // Real faults.
      {"", Step::kOpen, "C:\\TAG\\MISSING.DAT", dos_error::kFileNotFound, 11},  // perhaps a rename window
      {"", Step::kOpen, "C:\\NOWHERE\\MISSING.DAT", dos_error::kPathNotFound, 1},
      {"", Step::kCreate, "C:\\NOWHERE\\NEW.DAT", dos_error::kPathNotFound, 1},
      {"", Step::kOpen, "C:\\FOLDER", dos_error::kAccessDenied, 1},  // a directory where a file should be
      {"", Step::kDelete, "C:\\TAG\\MISSING.DAT", dos_error::kFileNotFound, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.name);
    DosFile file(4);
    if (c.step == Step::kWriteInPlace || c.step == Step::kFlush) {
      ASSERT_TRUE(file.Open(c.name, file_mode::kReadWrite));
    }
    ConfigureFaultPoint(c.fault);
    int attempts = 0;
    const int error = OpenWithRetry(11, [&] {
      ++attempts;
      switch (c.step) {
        case Step::kOpen: file.Open(c.name, file_mode::kReadWrite); break;
        case Step::kCreate: file.Create(c.name); break;
        case Step::kWriteInPlace: file.Seek(1) && file.Write("wxyz"); break;
        case Step::kFlush: file.Seek(0) && file.Write("wxyz") && file.Write("wxyz") && file.Flush(); break;
        case Step::kDelete: DeleteDosFile(c.name); break;
      }
      return TakeIoError();
    });
    ConfigureFaultPoint("");
    EXPECT_EQ(error, c.dos_error);
    EXPECT_EQ(attempts, c.attempts);
    file.Close();
    TakeIoError();
  }
  EXPECT_EQ(disk_.ReadFile("Tag/User.lst"), "AAAABBBBCC") << "no failed write reached the file";
  // The buffered record stays for a later attempt, and the close (without the fault) writes it.
  EXPECT_EQ(disk_.ReadFile("Qbbs/Users.Bbs"), "wxyzwxyzs file");
  EXPECT_EQ(disk_.ReadFile("Tag/Status.dat"), "status");
  EXPECT_EQ(disk_.Names("Folder"), std::vector<std::string>{});
}

// Another node's rename over the name between the open and the lock (on a
// local file system the lock is then had on the old file, which no one reads
// any more): the name is opened and locked again.
TEST_F(DosFileTest, ALockIsHadOnTheFileTheNameNamesAfterALock) {
  const std::string path = disk_.Host("Tag/User.lst");
  disk_.MakeFile("Tag/New.lst", "new");
  struct stat replacement {};
  ASSERT_EQ(stat(disk_.Host("Tag/New.lst").c_str(), &replacement), 0);
  int opens = 0;
  const LockedOpen opened = OpenLocked(path, true, [&](struct stat& st) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    fstat(fd, &st);
    if (++opens == 1) rename(disk_.Host("Tag/New.lst").c_str(), path.c_str());
    return fd;
  });
  ASSERT_GE(opened.fd, 0);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(opened.st.st_ino, replacement.st_ino);
  EXPECT_FALSE(opened.unlocked);
  close(opened.fd);

  // A name that is replaced at every open is left to the caller's next attempt.
  opens = 0;
  const LockedOpen kept_moving = OpenLocked(path, true, [&](struct stat& st) {
    disk_.MakeFile("Tag/Next.lst", "next");
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    fstat(fd, &st);
    ++opens;
    rename(disk_.Host("Tag/Next.lst").c_str(), path.c_str());
    return fd;
  });
  EXPECT_EQ(kept_moving.fd, -1);
  EXPECT_TRUE(kept_moving.held_elsewhere);
  EXPECT_EQ(kept_moving.open_error, 0);
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_GT(opens, 1);
}

// What a lock step that is no other holder's lock says on standard error:
// a file system without locks once a run, a failed lock once for each cause.
TEST_F(DosFileTest, LockFaultsAreToldOnceOnStandardError) {
  struct Case {
    const char* fault;
    const char* said;
  };
  for (const Case& c : {Case{"op=lock,n=1,repeat,errno=EOPNOTSUPP", "takes no locks"},
                        Case{"op=lock,n=1,repeat,errno=ENOLCK", "cannot lock"}}) {
    SCOPED_TRACE(c.fault);
    const std::string said_file = disk_.Host("said.txt");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child, so that what this process was told before does not count.
      const int fd = open(said_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(2);
      ConfigureFaultPoint(c.fault);
      DosFile file(1);
      for (const char* name : {"C:\\TAG\\USER.LST", "C:\\TAG\\STATUS.DAT", "C:\\TAG\\USER.LST"}) {
        file.Open(name, file_mode::kReadWrite);
        file.Close();
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string said = disk_.ReadFile("said.txt");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find(disk_.Host("Tag/User.lst")), std::string::npos) << said;
  }
}

TEST_F(DosFileTest, AFullDiskGetsOneAttempt) {
  ScopedEnv pause("BRONT_RETRY_PAUSE_MS", "0");
  DriveTable table = Drives();
  table.SetDrive('F', "/dev");
  SetDrives(table);
  DosFile file(4);
  if (!file.Open("F:\\FULL", file_mode::kReadWrite)) GTEST_SKIP() << "no /dev/full here";
  int attempts = 0;
  EXPECT_EQ(OpenWithRetry(11, [&] {
              ++attempts;
              file.Write("abcd");
              return TakeIoError();
            }),
            dos_error::kWriteError);
  EXPECT_EQ(attempts, 1);
}

// A kill at a fault point loses what is still buffered in the process, as a
// real kill does: the file holds what was written before it, no more.
// A disk that fills up in the middle of a write: its first half reaches the
// file. A flush that failed so keeps its bytes and writes them whole later.
// A full disk fails a write part way only where it lengthens the file: what
// got past the old end is cut off again, so the file never ends in a torn
// record, and a flush tried again writes everything.
TEST_F(DosFileTest, AShortWriteLeavesTheFileNoLongerAndAFlushTriesAllAgain) {
  DosFile file(4);
  ASSERT_TRUE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadWrite));
  // Over records the file has: no room needed, so nothing of it is short.
  ConfigureFaultPoint("op=write,n=1,errno=ENOSPC,short");
  EXPECT_FALSE(file.Seek(1) && file.Write("wxyz"));
  EXPECT_EQ(TakeIoError(), dos_error::kWriteError);
  EXPECT_EQ(disk_.ReadFile("Tag/User.lst"), "AAAABBBBCC");
  // Over the partial tail and past the end: the tail is overwritten, the
  // lengthening cut off.
  ConfigureFaultPoint("op=write,n=1,errno=ENOSPC,short");
  EXPECT_FALSE(file.Seek(2) && file.Write("wxyz"));
  EXPECT_EQ(TakeIoError(), dos_error::kWriteError);
  ConfigureFaultPoint("");
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(disk_.ReadFile("Tag/User.lst"), "AAAABBBBwx");

  ASSERT_TRUE(file.Create("C:\\SHORT.DAT"));
  ASSERT_TRUE(file.Write("0000"));  // at once
  ASSERT_TRUE(file.Write("1111"));  // buffered
  ASSERT_TRUE(file.Write("2222"));
  ConfigureFaultPoint("op=flush,n=1,errno=ENOSPC,short");
  EXPECT_FALSE(file.Flush());
  EXPECT_EQ(TakeIoError(), dos_error::kWriteError);
  EXPECT_EQ(disk_.ReadFile("SHORT.DAT"), "0000");
  ConfigureFaultPoint("");
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(disk_.ReadFile("SHORT.DAT"), "000011112222");
}

TEST_F(DosFileTest, AKillAtTheFlushLosesTheBufferedRecords) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ConfigureFaultPoint("op=flush,n=1,kill");
    DosFile file(4);
    file.Create("C:\\KILLED.DAT");
    file.Write("0000");  // at once
    file.Write("1111");  // buffered
    file.Write("2222");
    file.Close();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(disk_.ReadFile("KILLED.DAT"), "0000");
}

// A second process that holds a file open until told to let go.
class FileHolder {
 public:
  FileHolder(const char* dos_name, uint8_t mode) {
    if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child_[1]);
      close(to_parent_[0]);
      DosFile file(4);
      char state = file.Open(dos_name, mode) ? 'L' : 'F';
      (void)!write(to_parent_[1], &state, 1);
      char go;
      (void)!read(to_child_[0], &go, 1);
      file.Close();
      (void)!write(to_parent_[1], "R", 1);
      _exit(0);
    }
    close(to_child_[0]);
    close(to_parent_[1]);
  }
  ~FileHolder() {
    if (pid_ <= 0) return;
    close(to_child_[1]);
    close(to_parent_[0]);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // True once the child reports that it holds the file.
  bool Holding() { return ReceiveByte() == 'L'; }
  // Tells the child to close the file and waits until it has.
  bool Release() {
    (void)!write(to_child_[1], "G", 1);
    return ReceiveByte() == 'R';
  }

 private:
  // One byte from the child, waiting five seconds at most.
  char ReceiveByte() {
    pollfd ready{to_parent_[0], POLLIN, 0};
    char byte = 0;
    if (poll(&ready, 1, 5000) != 1 || read(to_parent_[0], &byte, 1) != 1) return 0;
    return byte;
  }

  int to_child_[2] = {-1, -1};
  int to_parent_[2] = {-1, -1};
  pid_t pid_ = -1;
};

TEST_F(DosFileTest, LockHeldByAnotherProcessIsWaitedOut) {
  ScopedEnv pause("BRONT_RETRY_PAUSE_MS", "5");
  FileHolder holder("C:\\TAG\\USER.LST", file_mode::kReadWrite);
  ASSERT_TRUE(holder.Holding());

  DosFile file(4);
  EXPECT_FALSE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_FALSE(file.Open("C:\\TAG\\USER.LST", file_mode::kReadWrite));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_FALSE(file.IsOpen());

  // The other node lets go after the second failed attempt.
  int attempts = 0;
  int error = OpenWithRetry(11, [&] {
    ++attempts;
    file.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite);
    int result = TakeIoError();
    if (result != 0 && attempts == 2) {
      EXPECT_TRUE(holder.Release());
    }
    return result;
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(attempts, 3);
  EXPECT_TRUE(file.IsOpen());
}

// A lock let go during a pause ends the pause: here the first pause is at
// least five seconds, the other node lets go after a few milliseconds.
TEST_F(DosFileTest, ALockLetGoEndsThePause) {
  ScopedEnv pause("BRONT_RETRY_PAUSE_MS", "10000");
  FileHolder holder("C:\\TAG\\USER.LST", file_mode::kReadWrite);
  ASSERT_TRUE(holder.Holding());
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(holder.Release());
  });
  DosFile file(4);
  int attempts = 0;
  const auto start = std::chrono::steady_clock::now();
  const int error = OpenWithRetry(11, [&] {
    ++attempts;
    file.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite);
    return TakeIoError();
  });
  const auto waited = std::chrono::steady_clock::now() - start;
  letting_go.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(attempts, 2);
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(DosFileTest, ReadersInTwoProcessesShareAFile) {
  FileHolder holder("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite);
  ASSERT_TRUE(holder.Holding());
  DosFile reader(4), writer(4);
  EXPECT_TRUE(reader.Open("C:\\TAG\\USER.LST", file_mode::kReadOnlyDenyWrite));
  EXPECT_FALSE(writer.Open("C:\\TAG\\USER.LST", file_mode::kReadWrite));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_FALSE(writer.Create("C:\\TAG\\USER.LST"));
  EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
  EXPECT_EQ(disk_.ReadFile("Tag/User.lst"), "AAAABBBBCC");
  EXPECT_TRUE(holder.Release());
}

// /dev/full refuses every write with ENOSPC.
TEST_F(DosFileTest, AFullDiskIsWriteError101) {
  DriveTable table = Drives();
  table.SetDrive('F', "/dev");
  SetDrives(table);
  DosFile file(4);
  if (!file.Open("F:\\FULL", file_mode::kReadWrite)) GTEST_SKIP() << "no /dev/full here";
  EXPECT_FALSE(file.Write("abcd"));
  EXPECT_EQ(TakeIoError(), dos_error::kWriteError);
  EXPECT_FALSE(file.WriteBytes("text"));
  EXPECT_EQ(TakeIoError(), dos_error::kWriteError);
  EXPECT_TRUE(file.Close());
}

// Writes that stay in the buffer and fail when flushed are reported by Close
// (or, from the destructor, left pending). A file size limit makes them fail.
TEST_F(DosFileTest, AFailedFlushIsReportedByClose) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    int result = 0;
    DosFile file(4);
    if (!file.Create("C:\\LIMITED.DAT")) result |= 1;
    for (int i = 0; i < 50; ++i) {
      if (!file.Write("abcd")) result |= 2;  // the first goes to the file, the rest are buffered
    }
    if (TakeIoError() != 0) result |= 4;
    if (file.Close()) result |= 8;
    if (TakeIoError() != dos_error::kWriteError) result |= 16;
    {
      DosFile dropped(4);
      dropped.Create("C:\\LIMITED2.DAT");
      for (int i = 0; i < 50; ++i) dropped.Write("abcd");
    }
    if (TakeIoError() != dos_error::kWriteError) result |= 32;
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A buffered flush that fails for a moment (the file size limit is raised
// again, as when another program frees disk space) loses nothing: repeating
// the write that reported the failure writes every record still buffered.
TEST_F(DosFileTest, RepeatedWriteAfterAFailedFlushWritesEveryBufferedRecord) {
  constexpr size_t kRecord = 1024;
  constexpr int kRecords = 140;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Record 0 goes to the file at once, records 1..64 fill the first buffer
    // (flushed below the limit), records 65..128 the second, which crosses it.
    rlimit limited = saved;
    limited.rlim_cur = 70000;
    setrlimit(RLIMIT_FSIZE, &limited);
    int result = 0;
    int failed_at = -1;
    DosFile file(kRecord);
    if (!file.Create("C:\\RETRIED.DAT")) result |= 1;
    for (int i = 0; i < kRecords; ++i) {
      const std::vector<uint8_t> record = NumberedRecord(kRecord, i);
      if (file.Write(record.data())) continue;
      if (failed_at >= 0 || TakeIoError() != dos_error::kWriteError) result |= 2;
      failed_at = i;
      setrlimit(RLIMIT_FSIZE, &saved);
      if (!file.Seek(i) || !file.Write(record.data())) result |= 4;
    }
    if (failed_at != 128) result |= 8;
    if (!file.Close() || TakeIoError() != 0) result |= 16;
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string written = disk_.ReadFile("RETRIED.DAT");
  ASSERT_EQ(written.size(), kRecord * kRecords);
  for (int i = 0; i < kRecords; ++i) {
    EXPECT_EQ(written.substr(static_cast<size_t>(i) * kRecord, kRecord), Bytes(NumberedRecord(kRecord, i)))
        << "record " << i;
  }
}

// A run looks at each name once; what another program changes after that
// look is still met soundly by the opens, which ask the disk.
TEST_F(DosFileTest, ChangesAfterTheLookAreMetByTheOpens) {
  TempFolder outside;
  outside.MakeFile("OUT.DAT", "outside");
  struct Case {
    const char* what;
    std::function<void()> change;  // done after the run looked at C:\DOOR\USERS.BBS
    bool written;                  // whether the write of "new!" is done
    std::string where;             // the file that then holds it (from C:\)
  };
  const Case cases[] = {
      {"nothing changed", [] {}, true, "DOOR/USERS.BBS"},
      {"the folder removed and made again with the file",
       [&] {
         std::filesystem::remove_all(disk_.Host("DOOR"));
         disk_.MakeFile("DOOR/USERS.BBS", "made again");
       },
       true, "DOOR/USERS.BBS"},
      {"the file replaced by a link into the drive",
       [&] {
         std::filesystem::remove(disk_.Host("DOOR/USERS.BBS"));
         std::filesystem::create_symlink(disk_.Host("Tag/Status.dat"), disk_.Host("DOOR/USERS.BBS"));
       },
       true, "Tag/Status.dat"},
      {"the file replaced by a link out of the drive",
       [&] {
         std::filesystem::remove(disk_.Host("DOOR/USERS.BBS"));
         std::filesystem::create_symlink(outside.Host("OUT.DAT"), disk_.Host("DOOR/USERS.BBS"));
       },
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(disk_.Host("DOOR"));
    disk_.MakeFile("DOOR/USERS.BBS", "old users file");
    disk_.MakeFile("Tag/Status.dat", "status");
    SetDrives(Drives());  // a new run
    ASSERT_TRUE(RegularFileExists("C:\\DOOR\\USERS.BBS"));
    c.change();
    DosFile file(1);
    const bool opened = file.Open("C:\\DOOR\\USERS.BBS", file_mode::kReadWrite);
    EXPECT_EQ(opened, c.written);
    if (opened) {
      EXPECT_TRUE(file.WriteBytes("new!"));
      EXPECT_TRUE(file.Close());
      EXPECT_EQ(disk_.ReadFile(c.where).substr(0, 4), "new!");
    } else {
      EXPECT_EQ(TakeIoError(), dos_error::kAccessDenied);
    }
    EXPECT_EQ(outside.ReadFile("OUT.DAT"), "outside");
    // A file made in the folder afterwards is made in the folder there now.
    DosFile made(1);
    ASSERT_TRUE(made.Create("C:\\DOOR\\MADE.DAT"));
    EXPECT_TRUE(made.Close());
    EXPECT_TRUE(std::filesystem::exists(disk_.Host("DOOR/MADE.DAT")));
    EXPECT_TRUE(FileExists("C:\\DOOR\\MADE.DAT"));
  }
}

}  // namespace
}  // namespace bront
