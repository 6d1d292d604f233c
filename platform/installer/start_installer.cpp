/*
 * Starts the installer as a separate process with posix_spawn and does not wait for it. argv is
 * the optional runner, then the program path, then the whole parameter text as a single argument.
 * Two RAII wrappers pair the init and destroy calls of the spawn attributes and file actions, so
 * every return path releases them. The attributes give the child its own session, an empty signal
 * mask and default handling for a fixed list of signals, and the file actions close every
 * descriptor from 3 upward.
 */
#include "installer/start_installer.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

#include "installer/os_error.hpp"

extern char** environ;

namespace tessora::installer {
namespace {

// Copying is deleted because each copy would destroy the same attribute object again.
class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

class SpawnFileActions {
 public:
  SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<void> start_installer(std::string_view runner, const std::string& program,
                             const std::string& parameters) {
  std::vector<std::string> arguments;
  // With a runner "r" argv is {"r", program, parameters}, otherwise {program, parameters}.
  if (!runner.empty()) arguments.emplace_back(runner);
  arguments.push_back(program);
  arguments.push_back(parameters);
  std::vector<char*> argv;
  // The pointers point into `arguments`, which must not change until posix_spawn has returned.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The installer outlives the shell: it gets a session of its own, default signal handling and
  // an open signal mask whatever the calling worker thread had, and none of the shell's files or
  // sockets.
  SpawnAttributes attributes;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t defaulted;
  sigemptyset(&defaulted);
  // Ignored signal dispositions survive exec, so these are reset to default in the child.
  for (int signal_number :
       {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&defaulted, signal_number);
  }
  posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  posix_spawnattr_setsigdefault(attributes.get(), &defaulted);
  // Without these flags the signal mask, the default list and the new session would not be
  // applied.
  posix_spawnattr_setflags(
      attributes.get(),
      static_cast<short>(POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  SpawnFileActions actions;
  // Descriptors 0, 1 and 2 stay open.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

  pid_t child = 0;
  // argv[0] is also the executed path, and posix_spawn does not search PATH, so a bare runner name
  // is looked up relative to the current folder.
  const int error =
      posix_spawn(&child, argv.front(), actions.get(), attributes.get(), argv.data(), environ);
  // posix_spawn returns the error number itself rather than setting errno.
  if (error != 0) return Err{os_error_text(error)};
  return {};
}

}  // namespace tessora::installer
