/*
 * Finds typed name components on a case-sensitive host. find_directory walks every component
 * except the last, starting at "/", and continues from the host path that find_component returns.
 * find_component first tries the exact spelling with one status call. Only on a miss does it list
 * the directory and compare each entry by its upper-cased CP850 form.
 */
#include "files/host_lookup.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "console/cp850.h"

// The root gets no doubled slash: ("/", "A") gives "/A", and ("/work", "A") gives "/work/A".
std::string host_path_in(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

int find_component(HostFileSystem& host, const std::string& directory, const NameComponent& component,
                   HostEntry& found, bool directory_wanted) {
  std::string spelling = component.from_host ? component.spelling : cp850_to_utf8(component.spelling);
  found.path = host_path_in(directory, spelling);
  int error = host.status(found.path, found.info);
  // Components taken from the host's current directory already carry the host's spelling, so no
  // case-insensitive search is made for them.
  if (component.from_host) return error;
  if (error == 0 && (found.info.is_directory || !directory_wanted)) return 0;
  if (error != 0 && error != ENOENT) return error;
  bool passed_over = error == 0;  // the exact spelling names a file where a directory is wanted

  std::vector<std::string> names;
  if (int list_error = host.list_directory(directory, names)) return list_error;
  std::sort(names.begin(), names.end());  // the same choice every time when several spellings match
  for (const std::string& name : names) {
    if (to_upper_ascii(utf8_to_cp850(name)) != component.name) continue;
    found.path = host_path_in(directory, name);
    error = host.status(found.path, found.info);
    if (error == 0 && directory_wanted && !found.info.is_directory) {
      passed_over = true;
      continue;
    }
    // A match that status reports as missing is skipped; any other result, success or error, ends
    // the search.
    if (error != ENOENT) return error;
  }
  // `found.path` may still hold the last entry tried, so it is set back to the exact spelling.
  found.path = host_path_in(directory, spelling);
  return passed_over ? ENOTDIR : ENOENT;
}

int find_directory(HostFileSystem& host, const ResolvedName& name, std::string& directory) {
  directory.assign(1, '/');  // assigning "/" trips a false -Wrestrict in GCC 12
  HostEntry entry;
  for (size_t i = 0; i + 1 < name.components.size(); ++i) {
    if (int error = find_component(host, directory, name.components[i], entry, true)) return error;
    if (!entry.info.is_directory) return ENOTDIR;
    directory = entry.path;
  }
  return 0;
}
