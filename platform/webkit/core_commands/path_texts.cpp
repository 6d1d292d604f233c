/*
 * Works out "/"-separated paths from their text alone. components splits a path, normalize folds
 * it, and join, resolve, dirname, basename and extname all go through normalize, so their answers
 * come back in normal form. Folder names are checked against kFolderNames and mapped by folder_of,
 * which derives the app folders from the base folders and the identifier. inside_known_folder and
 * application_folders build on that mapping, and is_utf8 stands apart from the rest.
 */
#include "webkit/core_commands/path_texts.hpp"

#include <array>
#include <cstdint>

namespace tessora::path_text {

namespace {

// Splits on "/" and keeps every non-empty component other than "."; ".." is kept so normalize can
// fold it. The loop runs while start <= size so the last piece is seen: "/a//./b/" gives {"a",
// "b"}.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The last component of a normalised path, empty when there is none to name.
std::string_view last_component(const std::string& normal) {
  // Besides the root and ".", a normal path ending in ".." (such as "../..") names nothing, so it
  // counts as empty too.
  if (normal == "/" || normal == ".") return {};
  std::size_t slash = normal.rfind('/');
  std::string_view last =
      std::string_view(normal).substr(slash == std::string::npos ? 0 : slash + 1);
  if (last == "..") return {};
  return last;
}

std::string join_folder(const std::string& base, std::string_view child) {
  // An unset base stays unset, so known_folder reports the folder as not set up instead of
  // answering a path under "/".
  if (base.empty()) return {};
  return normalize(base + "/" + std::string(child));
}

struct FolderName {
  std::string_view name;
  std::string_view description;
};

// This order is the order of the names listed in known_folder's error, and the description goes
// into its "not set up" error.
constexpr std::array<FolderName, 23> kFolderNames{{
    {"home", "home"},
    {"config", "configuration"},
    {"data", "data"},
    {"localData", "local data"},
    {"cache", "cache"},
    {"runtime", "runtime"},
    {"temp", "temporary"},
    {"executable", "executable"},
    {"resource", "resource"},
    {"font", "font"},
    {"desktop", "desktop"},
    {"document", "documents"},
    {"download", "downloads"},
    {"audio", "music"},
    {"picture", "pictures"},
    {"public", "public share"},
    {"template", "templates"},
    {"video", "videos"},
    {"appConfig", "application configuration"},
    {"appData", "application data"},
    {"appLocalData", "application local data"},
    {"appCache", "application cache"},
    {"appLog", "application log"},
}};

// Built-in names are answered first, so entries in f.user cannot replace them. The app* folders
// need an identifier and sit under config, data or cache, and each derived folder is empty when
// its base is.
std::string folder_of(const KnownFolders& f, std::string_view name) {
  if (name == "home") return f.home;
  if (name == "config") return f.config;
  if (name == "data" || name == "localData") return f.data;
  if (name == "cache") return f.cache;
  if (name == "runtime") return f.runtime;
  if (name == "temp") return f.temp;
  if (name == "executable")
    return f.home.empty() ? std::string() : join_folder(f.home, ".local/bin");
  if (name == "resource") return f.executable;
  if (name == "font") return join_folder(f.data, "fonts");
  if (auto user = f.user.find(std::string(name)); user != f.user.end()) return user->second;
  if (f.identifier.empty()) return {};
  if (name == "appConfig") return join_folder(f.config, f.identifier);
  if (name == "appData" || name == "appLocalData") return join_folder(f.data, f.identifier);
  if (name == "appCache") return join_folder(f.cache, f.identifier);
  if (name == "appLog") return join_folder(f.data, f.identifier + "/logs");
  return {};
}

}  // namespace

bool is_absolute(std::string_view path) {
  return path.starts_with("/");
}

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> kept;
  for (std::string_view part : components(path)) {
    // A ".." cancels the last kept name; with nothing to cancel, it stays in a relative path and
    // is dropped in an absolute one: "a/../../b" gives "../b" and "/../x" gives "/x".
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      if (absolute) continue;  // nothing is above the root
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += "/";
    out += kept[i];
  }
  // An empty result, from "" or "a/..", becomes ".".
  return out.empty() ? "." : out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    // Empty parts add no separator, and a later absolute part only adds its text: {"/a", "/b"}
    // gives "/a/b".
    if (part.empty()) continue;
    if (!joined.empty()) joined += "/";
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view working) {
  // From the last absolute part on; the parts before it do not count.
  std::size_t from = 0;
  bool absolute = false;
  // Scans from the end: {"x", "/a", "b"} starts at "/a" and gives "/a/b". With no absolute part
  // `working` leads, so {"b"} with working "/w" gives "/w/b".
  for (std::size_t i = parts.size(); i-- > 0;) {
    if (is_absolute(parts[i])) {
      from = i;
      absolute = true;
      break;
    }
  }
  std::string resolved = absolute ? std::string() : std::string(working);
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    if (!resolved.empty()) resolved += "/";
    resolved += parts[i];
  }
  return normalize(resolved);
}

Result<std::string> dirname(std::string_view path) {
  std::string normal = normalize(path);
  // The root, "." and paths ending in ".." have no last name, so they have no parent either.
  if (last_component(normal).empty()) {
    return Err{"\"" + std::string(path) + "\" has no parent folder"};
  }
  std::size_t slash = normal.rfind('/');
  // A lone relative name has "." as parent and a name right under the root has "/": "a" gives "."
  // and "/a" gives "/".
  if (slash == std::string::npos) return std::string(".");
  if (slash == 0) return std::string("/");
  return normal.substr(0, slash);
}

Result<std::string> basename(std::string_view path) {
  std::string normal = normalize(path);
  std::string_view last = last_component(normal);
  if (last.empty()) return Err{"\"" + std::string(path) + "\" has no file or folder name"};
  return std::string(last);
}

Result<std::string> extname(std::string_view path) {
  auto name = basename(path);
  if (!name) return Err{name.error()};
  std::size_t dot = name->rfind('.');
  // A dot at the start marks a hidden name, and a dot at the end leaves nothing after it:
  // ".bashrc" and "a." have none, while "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name->size()) {
    return Err{"\"" + std::string(path) + "\" has no extension"};
  }
  return name->substr(dot + 1);
}

Result<std::string> known_folder(const KnownFolders& folders, std::string_view name) {
  for (const FolderName& known : kFolderNames) {
    if (known.name != name) continue;
    std::string folder = folder_of(folders, name);
    if (folder.empty()) {
      return Err{"the " + std::string(known.description) + " folder is not set up on this system"};
    }
    return folder;
  }
  // An unknown name's error lists every name in the table, comma separated.
  std::string list;
  for (const FolderName& known : kFolderNames) {
    if (!list.empty()) list += ", ";
    list += known.name;
  }
  return Err{"unknown folder \"" + std::string(name) + "\"; expected one of " + list};
}

Result<std::string> inside_known_folder(const KnownFolders& folders, std::string_view name,
                                        std::string_view relative) {
  auto base = known_folder(folders, name);
  if (!base) return Err{base.error()};
  if (relative.empty()) return base;
  if (is_absolute(relative)) {
    return Err{"\"" + std::string(relative) + "\" is absolute; give a path inside the folder"};
  }
  // Normalizing first brings a climb hidden behind names into view: "a/../../x" becomes "../x" and
  // is refused, while "a/../x" stays inside.
  std::string inner = normalize(relative);
  if (inner == ".." || inner.starts_with("../")) {
    return Err{"\"" + std::string(relative) + "\" leads out of the " + std::string(name) +
               " folder"};
  }
  return normalize(*base + "/" + inner);
}

std::vector<std::string> application_folders(const KnownFolders& folders) {
  std::vector<std::string> out;
  // Names whose folder comes out empty (no identifier, or an unset base) are left out.
  for (std::string_view name : {"appConfig", "appData", "appCache", "appLog", "resource"}) {
    std::string folder = folder_of(folders, name);
    if (!folder.empty()) out.push_back(folder);
  }
  return out;
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xe0) == 0xc0) {
      length = 2, lowest = 0x80, code = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, lowest = 0x800, code = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, lowest = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms decode below `lowest` (0xc0 0x80 gives 0, under 0x80), leads from 0xf5 decode
    // above 0x10ffff, and 0xed 0xa0 0x80 gives the surrogate 0xd800; each of these is refused.
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    i += length;
  }
  return true;
}

}  // namespace tessora::path_text
