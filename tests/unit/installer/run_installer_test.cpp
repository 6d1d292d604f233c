/*
 * Runs run_installer end to end on a POSIX system. It hands over package bytes and lets
 * run_installer start a recording shell script in place of a real installer. The HandOver fixture
 * points TMPDIR at a scratch folder, so each hand-over makes its update folder there. It copies
 * the recorder in as the runner and swaps the pre-exit and exit hooks for recorders, so the test
 * process survives. The started script runs on its own and leaves files in record_dir_, and
 * wait_for_record polls for a done marker before reading them. Each test then checks the record,
 * the update folder's contents and the hook counts.
 */
#include "installer/run_installer.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <thread>

#include "installer/zip_unpack.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tessora::installer {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using testing::ZipEntry;

// What a started program wrote down about how it was started.
struct Record {
  std::string self;  // its own path ($0)
  // This is 2 when a runner is used (the installer path and the parameter text) and 1 when the
  // installer is started itself.
  int argc = 0;
  std::string arg1;
  std::string arg2;
  bool pre_exit_seen = false;  // the pre-exit hook had run before the start
  // Derived rather than read directly: it is true when the recorded session id differs from the
  // test process's own.
  bool new_session = false;
  bool inherited_file = false;          // the shell's file descriptor 57 was still open
  std::optional<std::string> received;  // the content of the file named by the first argument
};

// The descriptor number is passed to the recorder through INSTALLER_SHELL_ONLY_FD, so the recorder
// can check whether this descriptor is still open in the started program.
constexpr int kShellOnlyDescriptor = 57;

// Where an archive entry lands: archives made on Windows separate folders with backslashes.
fs::path unpacked_path(const fs::path& folder, std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return folder / name;
}

// SetUp copies this script into the scratch folder and runs it from there.
const fs::path kRecorder =
    fs::path(TESSORA_SOURCE_DIR) / "tests/fixtures/installer/recording-runner.sh";

class HandOver : public ::testing::Test {
 protected:
  // The environment must be in place before any hand-over, because the started program inherits it
  // and run_installer makes its update folder under TMPDIR. SYSTEMROOT is unset so the default
  // program is the bare msiexec.exe name.
  void SetUp() override {
    temp_root_ = scratch_.path() / "tmp";
    record_dir_ = scratch_.path() / "record";
    fs::create_directories(temp_root_);
    fs::create_directories(record_dir_);
    // The previous TMPDIR is kept so TearDown can restore it; the other variables stay set.
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) saved_tmpdir_ = old;
    ::setenv("TMPDIR", temp_root_.c_str(), 1);
    ::unsetenv("SYSTEMROOT");

    // The recorder writes into record_dir_; the started program inherits the environment.
    ::setenv("INSTALLER_RECORD_DIR", record_dir_.c_str(), 1);
    ::setenv("INSTALLER_SHELL_ONLY_FD", std::to_string(kShellOnlyDescriptor).c_str(), 1);
    runner_ = scratch_.path() / "runner.sh";
    fs::copy_file(kRecorder, runner_);
    // Gives the copy read, write and execute for the owner only.
    fs::permissions(runner_, fs::perms::owner_all);

    settings_.product_name = "Tessora";
    settings_.version = "1.2.3";
    settings_.installer_runner = runner_.string();
    // Besides counting, this leaves a marker file the recorder looks for, which is how
    // pre_exit_seen shows the hook ran before the start.
    settings_.pre_exit = [this] {
      ++pre_exit_calls_;
      write_file(record_dir_ / "pre-exit", "");
    };
    // Records the code instead of ending the test process. One test swaps in leave_process to
    // check the real exit.
    settings_.exit_process = [this](int code) { exit_codes_.push_back(code); };
  }

  void TearDown() override {
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  Result<void, std::string> hand_over(const std::vector<std::uint8_t>& package) {
    return run_installer(settings_, package);
  }

  // Waits for the started program to finish recording. The program runs on its own, so the
  // only way to know it is done is to look.
  Record wait_for_record() const {
    // The 20-second ceiling keeps a runner that never starts from hanging the test. On timeout, a
    // failure is added and an empty Record is returned, so the later expectations fail on default
    // values instead of reading missing files.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(record_dir_ / "done")) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the installer runner did not record its start";
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Record record;
    record.self = read_file(record_dir_ / "self");
    record.argc = std::stoi(read_file(record_dir_ / "argc"));
    record.arg1 = read_file(record_dir_ / "arg1");
    record.arg2 = read_file(record_dir_ / "arg2");
    record.pre_exit_seen = fs::exists(record_dir_ / "pre-exit-seen");
    record.inherited_file = fs::exists(record_dir_ / "inherited");
    // The recorder stores its own session id. A value that differs from getsid(0) of the test
    // process means run_installer started the child in a new session.
    record.new_session = std::stol(read_file(record_dir_ / "session")) != ::getsid(0);
    if (fs::exists(record_dir_ / "received")) record.received = read_file(record_dir_ / "received");
    return record;
  }

  // The one update folder that the hand-over made.
  fs::path update_folder() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temp_root_)) folders.push_back(entry.path());
    // Tests clear temp_root_ between cases, so exactly one folder is expected. An empty listing
    // yields an empty path, and the failure is already reported.
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? fs::path() : folders.front();
  }

  // Lists paths relative to the folder, recursively and sorted, so a stray file anywhere below is
  // counted.
  std::vector<std::string> folder_listing(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::ScratchFolder scratch_;
  fs::path temp_root_;
  fs::path record_dir_;
  fs::path runner_;
  std::optional<std::string> saved_tmpdir_;
  HandOverSettings settings_;
  // Together with exit_codes_, this shows how far a hand-over got. Pre-exit runs before every
  // start attempt, even one that fails, while an exit is requested only after a successful start.
  int pre_exit_calls_ = 0;
  std::vector<int> exit_codes_;
};

const std::string kExecutable = "MZ\x90\x00\x03 an executable installer";
const std::string kWindowsInstaller =
    std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + " a Windows Installer package";

TEST_F(HandOver, StartsAnExecutableInstallerAndEnds) {
  // A descriptor of the shell that the installer must not inherit.
  const int shell_file = ::open("/dev/null", O_RDONLY);
  // dup2 puts the open /dev/null at descriptor 57, so the recorder has a real descriptor to find
  // if run_installer lets it through to the child.
  ASSERT_EQ(::dup2(shell_file, kShellOnlyDescriptor), kShellOnlyDescriptor);

  ASSERT_TRUE(hand_over(testing::bytes_of(kExecutable)).ok());
  const Record record = wait_for_record();
  ::close(kShellOnlyDescriptor);
  ::close(shell_file);

  const fs::path folder = update_folder();
  // Six random letters or digits follow the prefix built by update_folder_prefix.
  EXPECT_TRUE(std::regex_match(folder.filename().string(),
                               std::regex("Tessora-1\\.2\\.3-updater-[A-Za-z0-9]{6}")))
      << folder;
  // Only the owner may read, write or enter the update folder.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  const fs::path installer = folder / "Tessora-1.2.3-installer.exe";
  EXPECT_EQ(read_file(installer), kExecutable);

  EXPECT_EQ(record.self, runner_.string());
  // The runner gets two arguments: the installer path, and the whole parameter text as one string.
  EXPECT_EQ(record.argc, 2);
  EXPECT_EQ(record.arg1, installer.string());
  EXPECT_EQ(record.arg2, "/P /UPDATE /R /ARGS");
  // received is read from the file named by arg1, so the installer was fully written before it was
  // started.
  EXPECT_EQ(record.received, kExecutable);
  EXPECT_TRUE(record.pre_exit_seen);
  EXPECT_TRUE(record.new_session);
  EXPECT_FALSE(record.inherited_file);
  EXPECT_EQ(pre_exit_calls_, 1);
  // The hand-over asked to end the process exactly once, with code 0.
  EXPECT_EQ(exit_codes_, std::vector<int>{0});
}

// Program arguments are escaped by the executable-installer rules and placed after /ARGS;
// installer arguments come last.
TEST_F(HandOver, PassesTheProgramArgumentsOn) {
  settings_.program_arguments = {"--flag", "/home/front desk/profile", ""};
  settings_.installer_arguments = {"/NCRC"};
  ASSERT_TRUE(hand_over(testing::bytes_of(kExecutable)).ok());
  EXPECT_EQ(wait_for_record().arg2,
            "/P /UPDATE /R /ARGS --flag \"/home/front desk/profile\" \"\" /NCRC");
}

// A Windows Installer package is started through msiexec, whose path becomes arg1. That path
// depends on SYSTEMROOT in the same way as in msi_command.
TEST_F(HandOver, StartsAWindowsInstallerPackageThroughMsiexec) {
  const struct {
    std::optional<std::string> system_root;
    std::vector<std::string> program_arguments;
    std::string program;
    std::string launch_arguments;
  } cases[] = {
      {std::nullopt, {}, "msiexec.exe", "LAUNCHAPPARGS=\"\""},
      {"C:\\Windows",
       {"--flag", "C:\\My Folder"},
       "C:\\Windows\\System32\\msiexec.exe",
       "LAUNCHAPPARGS=\"--flag \"\"C:\\My Folder\"\"\""},
  };
  for (const auto& c : cases) {
    // Each case starts from empty record and temp folders, because update_folder expects a single
    // folder and wait_for_record needs a fresh done marker.
    fs::remove_all(record_dir_);
    fs::create_directories(record_dir_);
    for (const auto& entry : fs::directory_iterator(temp_root_)) fs::remove_all(entry.path());
    // SYSTEMROOT is set only for the case that gives one and is unset right after the record is
    // read, so the next case sees none.
    if (c.system_root) ::setenv("SYSTEMROOT", c.system_root->c_str(), 1);
    settings_.program_arguments = c.program_arguments;

    ASSERT_TRUE(hand_over(testing::bytes_of(kWindowsInstaller)).ok());
    const Record record = wait_for_record();
    ::unsetenv("SYSTEMROOT");

    const fs::path package = update_folder() / "Tessora-1.2.3-installer.msi";
    EXPECT_EQ(read_file(package), kWindowsInstaller);
    EXPECT_EQ(record.arg1, c.program);
    EXPECT_EQ(record.arg2, "/i \"" + package.string() +
                               "\" /passive /promptrestart AUTOLAUNCHAPP=True " +
                               c.launch_arguments);
  }
}

// These refusals come before anything is written or any hook runs. They cover a package whose
// first bytes match no kind and a version whose text would lead out of the temporary folder. The
// second is reported with the operating system's error text.
TEST_F(HandOver, RefusesUnknownPackagesAndUnsafeNames) {
  const struct {
    const char* label;
    std::string package;
    std::string version;
    std::string error;
  } cases[] = {
      {"one byte", "M", "1.2.3", "invalid updater binary format"},
      {"empty", "", "1.2.3", "invalid updater binary format"},
      {"a script", "#!/bin/sh\necho hi\n", "1.2.3", "invalid updater binary format"},
      {"version naming another folder", kExecutable, "1.2.3/../../x",
       "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    settings_.version = c.version;
    auto result = hand_over(testing::bytes_of(c.package));
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
  }
  // Neither an update folder nor a record was created.
  EXPECT_TRUE(fs::is_empty(temp_root_));
  EXPECT_TRUE(fs::is_empty(record_dir_));
  EXPECT_EQ(pre_exit_calls_, 0);
  EXPECT_TRUE(exit_codes_.empty());
}

// Covers failures of the start itself, which come after the installer was written. The error
// carries the operating system's text, the written file is removed, and the shell is not ended.
TEST_F(HandOver, ARefusedStartKeepsTheShellRunning) {
  const fs::path not_executable = scratch_.path() / "not-executable.sh";
  write_file(not_executable, "#!/bin/sh\n");
  // The file is readable and writable but not executable, so starting it fails.
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

  const struct {
    const char* label;
    std::string runner;
    std::string error;
  } cases[] = {
      {"missing runner", (scratch_.path() / "missing").string(),
       "No such file or directory (os error 2)"},
      {"runner without execute right", not_executable.string(), "Permission denied (os error 13)"},
      // Without a runner the installer file itself is started, and Linux cannot run it.
      {"the installer itself", "", "Exec format error (os error 8)"},
  };
  for (const auto& c : cases) {
    for (const auto& entry : fs::directory_iterator(temp_root_)) fs::remove_all(entry.path());
    settings_.installer_runner = c.runner;
    auto result = hand_over(testing::bytes_of(kExecutable));
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
    // The written installer is taken back; its folder stays, empty.
    EXPECT_TRUE(fs::is_empty(update_folder())) << c.label;
  }
  // Pre-exit ran once per case, before each failed start, yet an exit was never requested.
  EXPECT_EQ(pre_exit_calls_, 3);
  EXPECT_TRUE(exit_codes_.empty());
}

// A zip package is unpacked into the update folder, and an installer at its top level is started.
// An entry named with backslashes lands in a sub-folder, so bin\setup.exe is not at the top level
// and app.msi is chosen instead.
TEST_F(HandOver, RunsTheTopLevelInstallerOfAnArchive) {
  const struct {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string chosen;  // relative to the update folder
    bool msi;
  } cases[] = {
      {"setup.exe beside other files",
       {{"readme.txt", "read me"},
        {"lib/", "", ZipEntry::Type::kFolder},
        {"lib/helper.dll", "MZ helper"},
        {"setup.exe", kExecutable}},
       "setup.exe",
       false},
      {"a Windows Installer package",
       {{"docs/", "", ZipEntry::Type::kFolder}, {"app.msi", kWindowsInstaller}},
       "app.msi",
       true},
      {"beside an installer named with backslashes into a folder",
       {{"bin\\setup.exe", kExecutable}, {"app.msi", kWindowsInstaller}},
       "app.msi",
       true},
  };
  for (const auto& c : cases) {
    fs::remove_all(record_dir_);
    fs::create_directories(record_dir_);
    for (const auto& entry : fs::directory_iterator(temp_root_)) fs::remove_all(entry.path());

    const auto archive = testing::make_zip(scratch_.path() / "package.zip", c.entries);
    ASSERT_TRUE(hand_over(archive).ok()) << c.label;
    const Record record = wait_for_record();
    const fs::path folder = update_folder();
    const fs::path chosen = folder / c.chosen;
    if (c.msi) {
      EXPECT_EQ(record.arg1, "msiexec.exe") << c.label;
      EXPECT_THAT(record.arg2, ::testing::StartsWith("/i \"" + chosen.string() + "\" /passive"));
    } else {
      EXPECT_EQ(record.arg1, chosen.string()) << c.label;
      EXPECT_EQ(record.arg2, "/P /UPDATE /R /ARGS") << c.label;
    }
    // Every file entry is unpacked, not only the chosen installer.
    for (const auto& entry : c.entries) {
      if (entry.type == ZipEntry::Type::kFile) {
        EXPECT_EQ(read_file(unpacked_path(folder, entry.name)), entry.content) << entry.name;
      }
    }
  }
}

// With no runner, the chosen installer is executed itself. Packing the recorder script as
// setup.exe makes that visible, and its successful start shows that the unpacked file was left
// executable.
TEST_F(HandOver, StartsAnUnpackedInstallerDirectlyWithoutARunner) {
  const auto archive =
      testing::make_zip(scratch_.path() / "package.zip", {{"setup.exe", read_file(kRecorder)}});
  settings_.installer_runner.clear();
  ASSERT_TRUE(hand_over(archive).ok());
  const Record record = wait_for_record();
  EXPECT_EQ(record.self, (update_folder() / "setup.exe").string());
  // There is a single argument: the parameter text, with no installer path before it.
  EXPECT_EQ(record.argc, 1);
  EXPECT_EQ(record.arg1, "/P /UPDATE /R /ARGS");
}

TEST_F(HandOver, ArchivesWithoutATopLevelInstaller) {
  const struct {
    const char* label;
    std::vector<ZipEntry> entries;
  } cases[] = {
      {"upper-case extension", {{"SETUP.EXE", kExecutable}}},
      {"only in a sub-folder", {{"bin/setup.exe", kExecutable}}},
      {"only in a sub-folder named with backslashes", {{"bin\\setup.exe", kExecutable}}},
      {"deeper, named with backslashes", {{"a\\b\\app.msi", kWindowsInstaller}}},
      {"no extension", {{".exe", kExecutable}, {"setup.exe.txt", "x"}}},
      {"a folder named like an installer", {{"setup.exe/", "", ZipEntry::Type::kFolder}}},
      {"empty archive", {}},
  };
  for (const auto& c : cases) {
    for (const auto& entry : fs::directory_iterator(temp_root_)) fs::remove_all(entry.path());
    const auto archive = testing::make_zip(scratch_.path() / "package.zip", c.entries);
    auto result = hand_over(archive);
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error(), "binary for the current target not found in the archive") << c.label;
    // What was unpacked stays.
    for (const auto& entry : c.entries) {
      // Unpacking finished before the search for an installer, so every entry is on disk.
      EXPECT_TRUE(fs::exists(unpacked_path(update_folder(), entry.name))) << entry.name;
    }
  }
  // With no installer there is no start attempt, so pre-exit never ran.
  EXPECT_EQ(pre_exit_calls_, 0);
}

// An entry that would land outside the folder, or that is a link or special file, fails the whole
// archive before anything is written. This holds even for entries listed before the bad one, as in
// the parent-segment case, where setup.exe comes first.
TEST_F(HandOver, RefusesArchiveEntriesThatLeaveTheFolder) {
  const struct {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string error;
  } cases[] = {
      {"parent segment",
       {{"setup.exe", kExecutable}, {"../escaped.exe", kExecutable}},
       "invalid Zip archive: entry name leaves the target folder"},
      {"deeper parent segment",
       {{"a/../../escaped.exe", kExecutable}},
       "invalid Zip archive: entry name leaves the target folder"},
      {"backslash parent segment",
       {{"..\\escaped.exe", kExecutable}},
       "invalid Zip archive: entry name leaves the target folder"},
      {"absolute name",
       {{(scratch_.path() / "escaped.exe").string(), kExecutable}},
       "invalid Zip archive: entry name leaves the target folder"},
      {"symbolic link",
       {{"setup.exe", (scratch_.path() / "escaped.exe").string(), ZipEntry::Type::kSymlink}},
       "invalid Zip archive: entry is a link or special file"},
      {"symbolic link after a plain file",
       {{"setup.exe", kExecutable}, {"escaped.exe", "/etc/passwd", ZipEntry::Type::kSymlink}},
       "invalid Zip archive: entry is a link or special file"},
      {"named pipe",
       {{"setup.exe", kExecutable}, {"escaped.exe", "", ZipEntry::Type::kFifo}},
       "invalid Zip archive: entry is a link or special file"},
      {"character device",
       {{"escaped.exe", "", ZipEntry::Type::kCharDevice}},
       "invalid Zip archive: entry is a link or special file"},
      {"block device",
       {{"escaped.exe", "", ZipEntry::Type::kBlockDevice}},
       "invalid Zip archive: entry is a link or special file"},
      {"socket",
       {{"escaped.exe", "", ZipEntry::Type::kSocket}},
       "invalid Zip archive: entry is a link or special file"},
  };
  for (const auto& c : cases) {
    for (const auto& entry : fs::directory_iterator(temp_root_)) fs::remove_all(entry.path());
    const auto archive = testing::make_zip(scratch_.path() / "package.zip", c.entries);
    auto result = hand_over(archive);
    ASSERT_FALSE(result.ok()) << c.label;
    EXPECT_EQ(result.error(), c.error) << c.label;
    // Nothing was written, inside the folder or out of it.
    EXPECT_TRUE(fs::is_empty(update_folder())) << c.label;
    // temp_root_ holds only the empty update folder.
    EXPECT_EQ(folder_listing(temp_root_).size(), 1u) << c.label;
    EXPECT_FALSE(fs::exists(scratch_.path() / "escaped.exe")) << c.label;
  }
  EXPECT_EQ(pre_exit_calls_, 0);
}

// The update folder is new, but the unpacking does not count on it: a link found at an entry's
// name is never written through, and a linked installer is never chosen.
TEST_F(HandOver, LinksFoundInTheFolderAreNeitherWrittenThroughNorChosen) {
  // Calls choose_unpacked_installer and unpack_zip directly on a folder that already holds a link
  // named setup.exe, pointing outside it.
  const fs::path folder = scratch_.path() / "unpacked";
  const fs::path outside = scratch_.path() / "outside.exe";
  fs::create_directories(folder);
  write_file(outside, kExecutable);
  fs::create_symlink(outside, folder / "setup.exe");
  // The link is not chosen, even though its name and its target would qualify.
  EXPECT_FALSE(choose_unpacked_installer(folder).has_value());

  const auto archive =
      testing::make_zip(scratch_.path() / "package.zip", {{"setup.exe", "replaced"}});
  // The unpacking fails with the error text shown instead of writing through the link, so both the
  // outside file and the link are left unchanged.
  auto result = unpack_zip(archive, folder);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(outside), kExecutable);
  EXPECT_TRUE(fs::is_symlink(folder / "setup.exe"));
}

TEST_F(HandOver, ReportsBrokenArchives) {
  const auto archive =
      testing::make_zip(scratch_.path() / "package.zip", {{"setup.exe", std::string(4096, 'x')}});
  auto truncated = archive;
  truncated.resize(archive.size() - 30);  // cuts into the end-of-archive record
  auto corrupted = archive;
  corrupted[40] ^= 0xFF;  // inside the stored data: the checksum no longer matches

  // Only a bare signature followed by a few zero bytes.
  const std::vector<std::uint8_t> header_only{'P', 'K', 3, 4, 0, 0, 0};
  // Each broken package is reported under the invalid Zip archive prefix, and no start is
  // attempted.
  for (const auto& package : {truncated, header_only, corrupted}) {
    for (const auto& entry : fs::directory_iterator(temp_root_)) fs::remove_all(entry.path());
    auto result = hand_over(package);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error(), ::testing::StartsWith("invalid Zip archive: "));
  }
  EXPECT_EQ(pre_exit_calls_, 0);
}

// The real end of the process: exit code 0 even while another thread keeps working.
TEST_F(HandOver, EndsTheProcessWithCodeZeroWhileOtherThreadsRun) {
  // The fast style forks and runs the block in the child, which is where the busy thread is
  // created.
  GTEST_FLAG_SET(death_test_style, "fast");
  // leave_process replaces the recording hook, so the hand-over really ends the child process.
  settings_.exit_process = leave_process;
  const auto package = testing::bytes_of(kExecutable);
  EXPECT_EXIT(
      {
        std::atomic<bool> started{false};
        std::thread busy([&started] {
          started = true;
          std::vector<std::string> churn;
          while (true) {
            churn.emplace_back(1000, 'x');
            if (churn.size() > 100) churn.clear();
          }
        });
        busy.detach();
        while (!started) std::this_thread::yield();
        static_cast<void>(run_installer(settings_, package));
        std::_Exit(3);  // not reached when the hand-over ends the process
      },
      ::testing::ExitedWithCode(0), "");
  // The installer started by the child still writes its record, and the parent reads it here.
  EXPECT_EQ(wait_for_record().arg2, "/P /UPDATE /R /ARGS");
}

}  // namespace
}  // namespace tessora::installer
