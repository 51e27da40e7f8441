#include "files/host_lookup.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/cp850.h"

std::string host_path_in(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

int find_component(HostFileSystem& host, const std::string& directory, const NameComponent& component,
                   HostEntry& found) {
  std::string spelling = component.from_host ? component.spelling : cp850_to_utf8(component.spelling);
  found.path = host_path_in(directory, spelling);
  int error = host.status(found.path, found.info);
  if (error != ENOENT || component.from_host) return error;

  std::vector<std::string> names;
  if (int list_error = host.list_directory(directory, names)) return list_error;
  std::sort(names.begin(), names.end());  // the same choice every time when several spellings match
  for (const std::string& name : names) {
    if (upper_ascii(utf8_to_cp850(name)) != component.name) continue;
    found.path = host_path_in(directory, name);
    error = host.status(found.path, found.info);
    if (error != ENOENT) return error;
  }
  found.path = host_path_in(directory, spelling);
  return ENOENT;
}

int find_directory(HostFileSystem& host, const ResolvedName& name, std::string& directory) {
  directory.assign(1, '/');  // assigning "/" trips a false -Wrestrict in GCC 12
  HostEntry entry;
  for (size_t i = 0; i + 1 < name.components.size(); ++i) {
    if (int error = find_component(host, directory, name.components[i], entry)) return error;
    if (!entry.info.is_directory) return ENOTDIR;
    directory = entry.path;
  }
  return 0;
}
