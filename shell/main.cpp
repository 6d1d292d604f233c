// Process entry: takes nothing from the process, hands over to the shell.
#include "shell/run_desktop_shell.hpp"

int main() {
  tessora::run_desktop_shell();
}
