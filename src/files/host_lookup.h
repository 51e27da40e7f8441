// Finding a resolved name on a host whose names are case-sensitive and long: each typed component is
// looked for in its host directory case-insensitively, an exact-case match first.
#pragma once

#include <string>

#include "files/host.h"
#include "files/names.h"

/// Where a component was found on the host.
struct HostEntry {
  std::string path;  // host path (UTF-8)
  HostFileInfo info;
};

/// The host path of `name` within host directory `directory`.
std::string host_path_in(const std::string& directory, const std::string& name);

/// Finds `component` in host directory `directory`, among directories only when `directory_wanted`; 0,
/// ENOENT when absent (`found.path` is then where to create it), or another errno value.
int find_component(HostFileSystem& host, const std::string& directory, const NameComponent& component,
                   HostEntry& found, bool directory_wanted = false);

/// Finds the directory that holds the last component of `name`; 0, or an errno value (ENOENT or ENOTDIR
/// when a directory is missing).
int find_directory(HostFileSystem& host, const ResolvedName& name, std::string& directory);
