// File names: what the user types becomes a full file name "C:\DIR\NAME.EXT" (code page 850, a to z
// upper-cased, 8 + 3 characters a component); equal full names designate the same file.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

/// One directory or file name of a resolved path.
struct NameComponent {
  std::string name;      // code page 850, a to z upper-cased: what the full name shows
  std::string spelling;  // from_host: the host's own spelling (UTF-8); else as typed after the 8 + 3 cut
  bool from_host = false;  // part of the current directory, taken as the host spells it
};

/// A typed name resolved against the current directory.
struct ResolvedName {
  std::string full_name;                   // "C:\DIR\NAME.EXT"
  std::vector<NameComponent> components;   // from the root; the last one names the file
};

/// Whether `name` is read relative to the current directory (nothing but a drive before its first component).
bool is_relative_name(std::string_view name);

/// Resolves `name` (code page 850) against `current_directory` (an absolute host path, UTF-8; used only for
/// a relative name). Errors 64 (a fault of form) and 68 (a drive other than C:); 76 when a relative name
/// meets an empty current directory.
ResolvedName resolve_name(std::string_view name, std::string_view current_directory,
                          std::source_location where = std::source_location::current());

/// Whether a name holds a wildcard ("*" or "?").
bool has_wildcard(std::string_view name);

/// Whether `name` (code page 850) is a name that a user can type: it passes the rules of form, has no
/// wildcard and is already cut to 8 + 3 characters.
bool is_short_name(std::string_view name);

/// Whether the upper-cased short `name` matches `pattern`: "?" stands for one character or none at the end
/// of the name or of the extension, "*" for the rest of either.
bool matches_wildcard(std::string_view pattern, std::string_view name);
