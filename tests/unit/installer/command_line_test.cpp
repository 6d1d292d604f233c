/*
 * Table-driven checks of the two argument escapers and of the commands built for an executable
 * installer and for a Windows Installer package. Each case pairs an input with the exact text
 * expected, and the input is streamed into the failure message so a broken case names itself. The
 * command tests compare parameter_text(), the single string the parameters are joined into, so the
 * order and spacing of the switches are checked as well.
 */
#include "installer/command_line.hpp"

#include <gtest/gtest.h>

namespace tessora::installer {
namespace {

TEST(EscapeNsisArgument, QuotesAndEscapes) {
  const struct {
    std::string argument;
    std::string escaped;
  } cases[] = {
      {"--flag", "--flag"},
      {"", "\"\""},
      {"C:\\My Folder", "\"C:\\My Folder\""},
      {"a\tb", "\"a\tb\""},
      {"/home/user", "\"/home/user\""},
      {"C:\\path\\", "C:\\path\\"},              // not wrapped: trailing backslash stays
      {"C:\\my path\\", "\"C:\\my path\\\\\""},  // wrapped: trailing backslashes doubled
      {"say\"hi\"", "say\\\"hi\\\""},            // quotes escaped without wrapping
      {"a\\\"b", "a\\\\\\\"b"},                  // backslash before a quote doubled
      {"x y\\\\", "\"x y\\\\\\\\\""},
      {"a\\b", "a\\b"},  // inner backslashes untouched
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_nsis_argument(c.argument), c.escaped) << c.argument;
  }
}

// The output sits inside an already quoted property value, so quoting is done with doubled quote
// marks. An empty argument becomes four marks, and an inner quote becomes four marks inside the
// doubled pair. A space, a quote or emptiness forces quoting; a tab alone does not.
TEST(EscapeMsiArgument, QuotesForThePropertyValue) {
  const struct {
    std::string argument;
    std::string escaped;
  } cases[] = {
      {"", "\"\"\"\""},
      {"--flag", "--flag"},
      {"a\tb", "a\tb"},  // a tab alone does not call for quoting
      {"C:\\My Folder", "\"\"C:\\My Folder\"\""},
      {"say\"hi", "\"\"say\"\"\"\"hi\"\""},
      {"--dir=C:\\My Folder", "--dir=\"\"C:\\My Folder\"\""},
      {"--a=b=c d", "--a=\"\"b=c d\"\""},
      {"dir=C:\\My Folder", "\"\"dir=C:\\My Folder\"\""},  // only "-" options split at "="
      {"-x y", "\"\"-x y\"\""},
      {"bad\xff byte", "\"\"bad\xEF\xBF\xBD byte\"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_msi_argument(c.argument), c.escaped) << c.argument;
  }
}

// The braces fill the options in this order: mode, the boolean, program arguments, installer
// arguments. Empty options give passive mode (/P) with the boolean on. Quiet mode gives /S, and
// basic UI drops both the mode switch and /R. A false boolean drops /ARGS and the program
// arguments. Installer arguments come last in every case shown.
TEST(InstallerCommand, ExecutableInstallerParameters) {
  const std::string path = "/tmp/Tessora-1.2.3-updater-abc123/Tessora-1.2.3-installer.exe";
  const struct {
    CommandOptions options;
    std::string parameters;
  } cases[] = {
      {{}, "/P /UPDATE /R /ARGS"},
      {{InstallMode::kQuiet, true, {}, {}}, "/S /UPDATE /R /ARGS"},
      {{InstallMode::kBasicUi, true, {}, {}}, "/UPDATE /ARGS"},
      {{InstallMode::kPassive, false, {"--flag"}, {}}, "/P /UPDATE"},
      {{InstallMode::kPassive, true, {"--flag", "C:\\My Folder", ""}, {}},
       "/P /UPDATE /R /ARGS --flag \"C:\\My Folder\" \"\""},
      {{InstallMode::kPassive, true, {"--flag"}, {"/D=C:\\Apps", "/NCRC"}},
       "/P /UPDATE /R /ARGS --flag /D=C:\\Apps /NCRC"},
      {{InstallMode::kBasicUi, false, {}, {"/NCRC"}}, "/UPDATE /NCRC"},
  };
  for (const auto& c : cases) {
    const auto command = nsis_command(path, c.options);
    EXPECT_EQ(command.program, path);
    EXPECT_EQ(command.parameter_text(), c.parameters);
  }
}

// The package path is quoted after /i, and the mode becomes /passive, /quiet or /qb+. Installer
// arguments follow /promptrestart. With the boolean on, AUTOLAUNCHAPP and LAUNCHAPPARGS are added,
// and the latter holds the program arguments, each escaped and joined by spaces. For example, {"",
// "x"} becomes four marks, a space and x, all inside the outer quotes.
TEST(InstallerCommand, WindowsInstallerParameters) {
  const std::string path = "/tmp/Tessora-1.2.3-updater-abc123/Tessora-1.2.3-installer.msi";
  const std::string quoted = "\"" + path + "\"";
  const struct {
    CommandOptions options;
    std::string parameters;
  } cases[] = {
      {{}, "/i " + quoted + " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
      {{InstallMode::kQuiet, false, {"--flag"}, {}}, "/i " + quoted + " /quiet /promptrestart"},
      {{InstallMode::kBasicUi, true, {"--flag", "C:\\My Folder"}, {"ALLUSERS=1"}},
       "/i " + quoted +
           " /qb+ /promptrestart ALLUSERS=1 AUTOLAUNCHAPP=True "
           "LAUNCHAPPARGS=\"--flag \"\"C:\\My Folder\"\"\""},
      {{InstallMode::kPassive, true, {"", "x"}, {}},
       "/i " + quoted + " /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"\"\"\" x\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(msi_command(path, c.options, std::nullopt).parameter_text(), c.parameters);
  }
  // With no system root the bare program name is used; with one, the program is found under its
  // System32 folder.
  EXPECT_EQ(msi_command(path, {}, std::nullopt).program, "msiexec.exe");
  EXPECT_EQ(msi_command(path, {}, std::string("C:\\Windows")).program,
            "C:\\Windows\\System32\\msiexec.exe");
}

}  // namespace
}  // namespace tessora::installer
