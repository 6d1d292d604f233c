// path/*: path texts and the user's and the application's folders.
#include "webkit/core_commands/group_commands.hpp"
#include "webkit/core_commands/image_file.hpp"
#include "webkit/core_commands/path_texts.hpp"

namespace tessora {

namespace {

// Folders come from the system and may be named in another encoding than UTF-8; a page gets
// such a path as an error, never as text with its bytes replaced (it would name another file).
CoreAnswer from(Result<std::string> text) {
  if (!text) return Err{text.error()};
  if (!path_text::is_utf8(*text)) {
    return Err{std::string("the path is not valid UTF-8 text and cannot be handed to a page")};
  }
  return nlohmann::json(std::move(text).value());
}

// Path texts of every length would make the main thread work for each byte; real paths are
// far shorter.
Result<void> within_path_bound(std::size_t length) {
  if (length <= kLongestPath) return {};
  return Err{"a path has at most " + std::to_string(kLongestPath) + " bytes"};
}

}  // namespace

GroupAnswer run_path_command(CoreCall& call) {
  std::string_view command = call.command;
  const CallArguments& args = call.args;
  if (command == "resolve_directory") {
    auto directory = args.text("directory");
    if (!directory) return CoreAnswer(Err{directory.error()});
    auto relative = args.optional_text("path");
    if (!relative) return CoreAnswer(Err{relative.error()});
    if (auto bound = within_path_bound(relative->value_or("").size()); !bound) {
      return CoreAnswer(Err{bound.error()});
    }
    return from(path_text::inside_known_folder(call.host.known_folders(), *directory,
                                               relative->value_or("")));
  }
  if (command == "join" || command == "resolve") {
    auto parts = args.texts("paths");
    if (!parts) return CoreAnswer(Err{parts.error()});
    std::size_t length = 0;
    for (const std::string& part : *parts) length += part.size() + 1;
    if (auto bound = within_path_bound(length); !bound) return CoreAnswer(Err{bound.error()});
    if (command == "join") return CoreAnswer(path_text::join(*parts));
    return from(path_text::resolve(*parts, call.host.known_folders().working));
  }
  if (command == "normalize" || command == "dirname" || command == "basename" ||
      command == "extname" || command == "is_absolute") {
    auto path = args.text("path");
    if (!path) return CoreAnswer(Err{path.error()});
    if (auto bound = within_path_bound(path->size()); !bound) return CoreAnswer(Err{bound.error()});
    if (command == "normalize") return CoreAnswer(path_text::normalize(*path));
    if (command == "is_absolute") return CoreAnswer(path_text::is_absolute(*path));
    if (command == "dirname") return from(path_text::dirname(*path));
    if (command == "extname") return from(path_text::extname(*path));
    auto name = path_text::basename(*path);
    if (!name) return CoreAnswer(Err{name.error()});
    auto ext = args.optional_text("ext");
    if (!ext) return CoreAnswer(Err{ext.error()});
    // "ext" is dropped from the end when the name is more than that extension.
    if (ext->has_value() && !(*ext)->empty()) {
      std::string suffix = (*ext)->starts_with(".") ? **ext : "." + **ext;
      if (name->size() > suffix.size() && name->ends_with(suffix)) {
        name->resize(name->size() - suffix.size());
      }
    }
    return CoreAnswer(std::move(name).value());
  }
  return not_supported(call.key);
}

}  // namespace tessora
