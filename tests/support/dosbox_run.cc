/*
 * Writes a configuration into a fresh temporary folder and runs DOSBox on it as a
 * BackgroundProcess. When the setup stops early, process_ stays null, and Finish, Stop and Log
 * then do nothing but return false or an empty text. The log lies in the same folder, so it has to
 * be read before the object is destroyed.
 */
#include "tests/support/dosbox_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace bront::test {
namespace fs = std::filesystem;

std::string DosboxMissing() {
  if (FindInPath("dosbox")) return "";
  return "dosbox is not installed: run bash scripts/install-deps (or apt-get install dosbox)";
}

DosboxRun::DosboxRun(const DosboxOptions& options) {
  const std::string missing = DosboxMissing();
  if (!missing.empty()) {
    ADD_FAILURE() << missing;
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "bront-dosbox-XXXXXX").string();
  // mkdtemp fills in the X's in place; folder_ is set only after it succeeds, so the destructor
  // removes only a folder made here.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder for DOSBox";
    return;
  }
  folder_ = pattern;
  std::ofstream conf(folder_ + "/dosbox.conf");
  conf << "[dosbox]\nmemsize=4\n"
       << "[cpu]\ncore=normal\ncycles=fixed 10000\n"
       << "[mixer]\nnosound=true\n"
       << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
       << "[midi]\nmpu401=none\nmididevice=none\n"
       << options.extra_config << "\n[autoexec]\n";
  // The mounts come first so that the autoexec lines can use the drives, and the last line's exit
  // is what lets Finish return true.
  for (const DosboxDrive& drive : options.drives) conf << "mount " << drive.letter << " " << drive.host_folder << "\n";
  for (const std::string& line : options.autoexec) conf << line << "\n";
  conf << "exit\n";
  // Closing flushes the buffer, so a write that fails only then is still seen by the check below.
  conf.close();
  if (!conf) {
    ADD_FAILURE() << "cannot write " << folder_ << "/dosbox.conf";
    return;
  }
  process_ = std::make_unique<BackgroundProcess>(
      *FindInPath("dosbox"), std::vector<std::string>{"-conf", folder_ + "/dosbox.conf"},
      std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + folder_,
                               "PATH=/usr/bin:/bin"},
      folder_ + "/dosbox.log", folder_);
  if (!process_->started()) ADD_FAILURE() << "DOSBox could not be started";
}

DosboxRun::~DosboxRun() {
  // DOSBox must be gone before its folder is removed, as it may still be writing there.
  process_.reset();  // killed by its process id
  std::error_code ec;
  if (!folder_.empty() && std::getenv("BRONT_KEEP_TEST_BOARDS") == nullptr) fs::remove_all(folder_, ec);
}

bool DosboxRun::Finish(double seconds) {
  if (!process_) return false;
  // Any exit code counts as ended, 0 included, because the optional is tested and not its value.
  if (process_->WaitFor(seconds)) return true;
  process_->Kill();
  return false;
}

void DosboxRun::Stop() {
  if (process_) process_->Kill();
}

std::string DosboxRun::Log() const { return process_ ? process_->Log() : ""; }

std::vector<std::string> ErrorlevelLines(const std::string& tag, const std::string& file) {
  std::vector<std::string> lines;
  // For errorlevel 3 only the line with n = 3 prints: "errorlevel 3" holds and "errorlevel 4" does
  // not. 255 needs no upper bound.
  for (int n = 0; n < 255; ++n)
    lines.push_back("if errorlevel " + std::to_string(n) + " if not errorlevel " + std::to_string(n + 1) + " echo " +
                    tag + " " + std::to_string(n) + ">>" + file);
  lines.push_back("if errorlevel 255 echo " + tag + " 255>>" + file);
  return lines;
}

}  // namespace bront::test
