/*
 * Builds the program and parameter list that start an installer, either an executable installer or
 * a Windows Installer package, and quotes the program's own arguments for each. Both builders
 * start from CommandOptions: the mode picks the silence flags, `relaunch` adds the arguments that
 * start the program again, and extra arguments are appended unchanged. `parameter_text` then joins
 * the list with single spaces, so all quoting happens per argument before that join.
 */
#include "installer/command_line.hpp"

#include "installer/utf8.hpp"

namespace tessora::installer {
namespace {

std::string join_with_spaces(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += ' ';
    text += parts[i];
  }
  return text;
}

}  // namespace

std::string InstallerCommand::parameter_text() const {
  return join_with_spaces(parameters);
}

std::string escape_nsis_argument(std::string_view argument) {
  // An empty argument, or one holding a space, tab or slash, is wrapped in quotes. For example `a
  // b\` becomes `"a b\\"`, while `x"y` stays unwrapped as `x\"y`.
  const bool wrap = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (wrap) out += '"';
  // Backslashes are only counted here. They are written once the next character shows whether they
  // stand before a quote.
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, and the quote itself is escaped.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes would otherwise escape the closing quote.
  out.append(wrap ? backslashes * 2 : backslashes, '\\');
  if (wrap) out += '"';
  return out;
}

std::string escape_msi_argument(std::string_view raw) {
  const std::string argument = to_valid_utf8(raw);
  // An empty argument must still survive as one argument, so it is written as two doubled quotes.
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string::npos) return argument;
  std::string quoted;
  for (char c : argument) {
    if (c == '"') {
      quoted += "\"\"\"\"";
    } else {
      quoted += c;
    }
  }
  const std::size_t equals = quoted.find('=');
  // For an option such as `--name=a b`, only the value is quoted, giving `--name=""a b""`. Any
  // other argument is quoted whole with doubled quotes, because it sits inside the quoted
  // LAUNCHAPPARGS value.
  if (quoted.starts_with('-') && equals != std::string::npos) {
    return quoted.substr(0, equals) + "=\"\"" + quoted.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + quoted + "\"\"";
}

InstallerCommand nsis_command(const std::string& installer_path, const CommandOptions& options) {
  InstallerCommand command{installer_path, {}};
  auto& parameters = command.parameters;
  if (options.mode == InstallMode::kPassive) parameters.emplace_back("/P");
  if (options.mode == InstallMode::kQuiet) parameters.emplace_back("/S");
  parameters.emplace_back("/UPDATE");
  // The relaunch flag is left out in the basic-interface mode, but the arguments after "/ARGS" are
  // still passed.
  if (options.relaunch && options.mode != InstallMode::kBasicUi) parameters.emplace_back("/R");
  if (options.relaunch) {
    parameters.emplace_back("/ARGS");
    for (const auto& argument : options.program_arguments) {
      parameters.push_back(escape_nsis_argument(argument));
    }
  }
  parameters.insert(parameters.end(), options.extra_arguments.begin(),
                    options.extra_arguments.end());
  return command;
}

InstallerCommand msi_command(const std::string& package_path, const CommandOptions& options,
                             const std::optional<std::string>& system_root) {
  InstallerCommand command{
      system_root ? *system_root + "\\System32\\msiexec.exe" : std::string("msiexec.exe"), {}};
  auto& parameters = command.parameters;
  parameters.emplace_back("/i");
  parameters.push_back('"' + package_path + '"');
  switch (options.mode) {
    case InstallMode::kPassive:
      parameters.emplace_back("/passive");
      break;
    case InstallMode::kQuiet:
      parameters.emplace_back("/quiet");
      break;
    case InstallMode::kBasicUi:
      parameters.emplace_back("/qb+");
      break;
  }
  parameters.emplace_back("/promptrestart");
  parameters.insert(parameters.end(), options.extra_arguments.begin(),
                    options.extra_arguments.end());
  // Unlike the executable installer, this one gets its extra arguments before the relaunch
  // properties.
  if (options.relaunch) {
    parameters.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (const auto& argument : options.program_arguments) {
      escaped.push_back(escape_msi_argument(argument));
    }
    parameters.push_back("LAUNCHAPPARGS=\"" + join_with_spaces(escaped) + '"');
  }
  return command;
}

}  // namespace tessora::installer
