/*
 * Starts a program with posix_spawnp, wiring standard input, standard output and, when asked,
 * error output to /dev/null. It then blocks until the program ends and reduces the outcome to an
 * exit status or -1.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace tessora::testing {

int run_program(const std::vector<std::string>& argv, ErrorOutput error_output) {
  // The copy supplies the non-const char pointers that posix_spawnp's argument list needs, and it
  // must outlive the spawn call.
  std::vector<std::string> copy = argv;
  std::vector<char*> pointers;
  for (auto& argument : copy) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (error_output == ErrorOutput::discard) {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t child = 0;
  const int error =
      posix_spawnp(&child, pointers.front(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  // A failed wait or a child ended by a signal counts as -1, the same as a spawn that never
  // started.
  if (::waitpid(child, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace tessora::testing
