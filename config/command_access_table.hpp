// The program's command-access table, rebuilt from literals at every start.
#pragma once

#include <string>
#include <vector>

#include "access/command_access_table.hpp"
#include "base/result.hpp"

namespace tessora::config {

// For each granted key in byte order: per grant, the local pages and then one entry per remote
// origin text, all for the window "main". Every entry compiles its own patterns and every
// compile is checked: the first failure is the error, with the compiler's description.
Result<CommandAccessTable, std::string> build_command_access_table(
    const std::vector<std::string>& remote_origins);

// The same with the program's five remote origins.
Result<CommandAccessTable, std::string> build_command_access_table();

}  // namespace tessora::config
