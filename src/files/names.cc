#include "files/names.h"

#include <array>

#include "console/cp850.h"
#include "console/program_end.h"
#include "files/file_table.h"

namespace {
constexpr size_t NAME_PART_CHARS = 8;
constexpr size_t EXTENSION_CHARS = 3;

bool is_separator(char ch) { return ch == '\\' || ch == '/'; }

bool is_forbidden(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  if (byte < 0x20) return true;
  switch (ch) {
    case '"': case '+': case ',': case ':': case ';': case '<': case '=': case '>': case '[': case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

/// Applies the rules of form to one typed component other than "." and "..": returns false for a fault,
/// else sets `spelled` to the component cut to 8 + 3 characters.
bool shorten_component(std::string_view part, std::string& spelled) {
  spelled.clear();
  if (part.empty() || part.front() == '.') return false;
  size_t before = 0;
  size_t after = 0;
  bool dot = false;
  for (char ch : part) {
    if (is_forbidden(ch)) return false;
    if (ch == '.') {
      if (dot) return false;
      dot = true;
      spelled += '.';
      continue;
    }
    if (!dot) {
      if (before < NAME_PART_CHARS) {
        ++before;
        spelled += ch;
        continue;
      }
      dot = true;  // the ninth character begins the extension
      spelled += '.';
    }
    if (after++ < EXTENSION_CHARS) spelled += ch;
  }
  if (spelled.back() == '.') spelled.pop_back();  // "NAME." is NAME
  return true;
}

/// A short name as the eleven characters of its name and extension fields, blank-padded, with "*" spread
/// over the rest of its field as "?".
std::array<char, 11> fields_of(std::string_view name) {
  std::array<char, 11> fields;
  fields.fill(' ');
  size_t dot = name.find('.');
  std::string_view part = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  auto fill = [&fields](std::string_view text, size_t start, size_t width) {
    for (size_t i = 0; i < text.size() && i < width; ++i) {
      if (text[i] == '*') {
        for (size_t j = i; j < width; ++j) fields[start + j] = '?';
        return;
      }
      fields[start + i] = text[i];
    }
  };
  fill(part, 0, NAME_PART_CHARS);
  fill(extension, NAME_PART_CHARS, EXTENSION_CHARS);
  return fields;
}
}  // namespace

bool is_relative_name(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  return name.empty() || !is_separator(name.front());
}

ResolvedName resolve_name(std::string_view name, std::string_view current_directory, std::source_location where) {
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    if (name[0] != 'C' && name[0] != 'c') raise_fatal_error(ERROR_DEVICE_UNAVAILABLE, where);
    rest.remove_prefix(2);
  }
  ResolvedName resolved;
  std::vector<NameComponent>& components = resolved.components;
  // The drive is gone from `rest`: a ':' now is part of a component, never a second drive.
  if (rest.empty() || !is_separator(rest.front())) {
    if (current_directory.empty() || current_directory.front() != '/') {
      raise_fatal_error(ERROR_PATH_NOT_FOUND, where);
    }
    // The host's spelling of the current directory is taken as it is: it is no typed name.
    std::string_view cwd = current_directory;
    while (!cwd.empty()) {
      size_t slash = cwd.find('/');
      std::string_view part = cwd.substr(0, slash);
      if (!part.empty()) components.push_back({to_upper_ascii(utf8_to_cp850(part)), std::string(part), true});
      if (slash == std::string_view::npos) break;
      cwd.remove_prefix(slash + 1);
    }
  } else {
    rest.remove_prefix(1);
  }

  std::string spelled;
  while (true) {
    size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    bool last = end == rest.size();
    if (part == ".") {
      // dropped
    } else if (part == "..") {
      if (components.empty()) raise_fatal_error(ERROR_BAD_FILE_NAME, where);
      components.pop_back();
    } else if (!shorten_component(part, spelled)) {
      raise_fatal_error(ERROR_BAD_FILE_NAME, where);
    } else {
      components.push_back({to_upper_ascii(spelled), spelled, false});
    }
    if (last) break;
    rest.remove_prefix(end + 1);
  }
  if (components.empty()) raise_fatal_error(ERROR_BAD_FILE_NAME, where);  // the root is no file

  // Only what was typed counts against the limit, so that any current directory will do.
  size_t typed_length = 2;
  resolved.full_name = "C:";
  for (const NameComponent& component : components) {
    resolved.full_name += '\\';
    resolved.full_name += component.name;
    if (!component.from_host) typed_length += 1 + component.name.size();
  }
  if (typed_length > static_cast<size_t>(MAX_NAME_CHARS)) raise_fatal_error(ERROR_BAD_FILE_NAME, where);
  return resolved;
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool is_short_name(std::string_view name) {
  std::string spelled;
  return !has_wildcard(name) && shorten_component(name, spelled) && spelled == name;
}

bool matches_wildcard(std::string_view pattern, std::string_view name) {
  std::array<char, 11> wanted = fields_of(pattern);
  std::array<char, 11> have = fields_of(name);
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != have[i]) return false;
  }
  return true;
}
