/*
 * Keeps every file and directory as a shared Node in `nodes`, keyed by normalised absolute path; a
 * link is a second key for the same Node. Handles hold their own shared_ptr, so a removed or
 * replaced file stays readable through a handle that is already open. Every primitive first calls
 * begin, which counts the call and takes any fault queued by fail_next. store spends the optional
 * `free_space` budget, and truncate refunds it. A replacement file sits outside `nodes` until
 * commit_replacement puts it in place.
 */
#include "files/memory_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {
// Trailing slashes are dropped, but a lone "/" is kept: "/work//" becomes "/work". Slashes inside
// the path are left as they are.
std::string normal_path(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// "/work/a" gives "/work"; both "/a" and "/" give "/". Because the root is its own parent, the
// recursion in add_directory stops there.
std::string parent_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}
}  // namespace

// The root must exist from the start so that add_directory ends its climb at "/".
MemoryHostFileSystem::MemoryHostFileSystem() {
  auto root = std::make_shared<Node>();
  root->is_directory = true;
  root->mode = 0755;
  nodes["/"] = root;
}

void MemoryHostFileSystem::add_directory(std::string_view path_text) {
  std::string path = normal_path(path_text);
  // An existing path is kept as it is, even when it is a file.
  if (nodes.count(path) != 0) return;
  add_directory(parent_of(path));
  auto node = std::make_shared<Node>();
  node->is_directory = true;
  node->mode = 0755;
  nodes[path] = node;
}

void MemoryHostFileSystem::add_file(std::string_view path_text, std::string_view bytes, uint32_t mode) {
  std::string path = normal_path(path_text);
  add_directory(parent_of(path));
  auto node = std::make_shared<Node>();
  node->mode = mode;
  node->bytes = bytes;
  // The name is pointed at a new Node, so other names for the old Node and open handles on it keep
  // the old bytes.
  nodes[path] = node;
}

void MemoryHostFileSystem::add_link(std::string_view path_text, std::string_view existing) {
  std::string path = normal_path(path_text);
  add_directory(parent_of(path));
  // The new name shares the Node, so a write through either name shows through both, and status
  // gives both the same inode. at() throws std::out_of_range when `existing` is missing.
  nodes[path] = nodes.at(normal_path(existing));
}

void MemoryHostFileSystem::set_current_directory(std::string_view path) {
  add_directory(path);
  working_directory = normal_path(path);
}

bool MemoryHostFileSystem::has_file(std::string_view path) const {
  auto it = nodes.find(normal_path(path));
  return it != nodes.end() && !it->second->is_directory;
}

std::string MemoryHostFileSystem::contents(std::string_view path) const {
  auto it = nodes.find(normal_path(path));
  return it == nodes.end() ? std::string() : it->second->bytes;
}

int MemoryHostFileSystem::begin(HostCall call) {
  size_t index = static_cast<size_t>(call);
  ++calls[index];
  // A call is counted even when it fails. The exchange clears the fault, so it hits only the next
  // call. The error is returned positive, and callers negate it where they return a count.
  return std::exchange(pending_failure[index], 0);
}

MemoryHostFileSystem::Handle* MemoryHostFileSystem::find_handle(int handle) {
  auto it = handles.find(handle);
  return it == handles.end() ? nullptr : &it->second;
}

int MemoryHostFileSystem::current_directory(std::string& out) {
  out = working_directory;
  return 0;
}

int MemoryHostFileSystem::status(const std::string& path, HostFileInfo& info) {
  if (int error = begin(HostCall::status)) return error;
  auto it = nodes.find(normal_path(path));
  if (it == nodes.end()) {
    auto parent = nodes.find(parent_of(normal_path(path)));
    // ENOTDIR only when the parent exists and is a file, as for "/f/x" where /f is a file; a
    // missing parent gives ENOENT.
    return parent != nodes.end() && !parent->second->is_directory ? ENOTDIR : ENOENT;
  }
  info.is_directory = it->second->is_directory;
  info.is_regular = !it->second->is_directory;
  info.mode = it->second->mode;
  info.size = static_cast<int64_t>(it->second->bytes.size());
  info.device = 1;
  // The identity comes from the Node's address under a fixed device, so two names for one Node
  // compare as the same file.
  info.inode = reinterpret_cast<uintptr_t>(it->second.get());
  return 0;
}

int MemoryHostFileSystem::list_directory(const std::string& path_text, std::vector<std::string>& names) {
  if (int error = begin(HostCall::list_directory)) return error;
  std::string path = normal_path(path_text);
  auto it = nodes.find(path);
  if (it == nodes.end()) return ENOENT;
  if (!it->second->is_directory) return ENOTDIR;
  names.clear();
  std::string prefix = path == "/" ? path : path + "/";
  // The map is ordered, so the keys under `prefix` follow one another just after it. The loop
  // stops at the first key outside it and skips deeper keys: with prefix "/work/", "/work/sub"
  // yields "sub" and "/work/sub/PIC.BMP" is skipped.
  for (auto child = nodes.upper_bound(prefix); child != nodes.end(); ++child) {
    const std::string& name = child->first;
    if (name.compare(0, prefix.size(), prefix) != 0) break;
    if (name.find('/', prefix.size()) == std::string::npos) names.push_back(name.substr(prefix.size()));
  }
  return 0;
}

int MemoryHostFileSystem::open(const std::string& path, HostAccess access) {
  if (int error = begin(HostCall::open)) return -error;
  auto it = nodes.find(normal_path(path));
  if (it == nodes.end()) {
    HostFileInfo info;
    // status supplies ENOENT or ENOTDIR. It counts as a status call and can take a status fault
    // that is queued.
    return -status(path, info);
  }
  if (it->second->is_directory) return -EISDIR;
  // Like a host where the program does not run with the rights to write every file.
  if (access != HostAccess::read_only && is_read_only(it->second->mode)) return -EACCES;
  // Handle numbers start at 3 and are never reused.
  int handle = next_handle++;
  handles[handle] = Handle{it->second, access, {}};
  return handle;
}

int MemoryHostFileSystem::create(const std::string& path_text) {
  if (int error = begin(HostCall::create)) return error;
  std::string path = normal_path(path_text);
  if (nodes.count(path) != 0) return EEXIST;
  auto parent = nodes.find(parent_of(path));
  if (parent == nodes.end()) return ENOENT;
  if (!parent->second->is_directory) return ENOTDIR;
  nodes[path] = std::make_shared<Node>();
  return 0;
}

int64_t MemoryHostFileSystem::read_at(int handle, uint8_t* out, size_t count, int64_t offset) {
  if (int error = begin(HostCall::read_at)) return -error;
  Handle* h = find_handle(handle);
  if (h == nullptr || h->access == HostAccess::write_only || h->access == HostAccess::append_only) return -EBADF;
  if (offset < 0) return -EINVAL;
  const std::string& bytes = h->node->bytes;
  // An offset at or past the end reads 0 bytes. Otherwise the count is clipped: 3 bytes, offset 1,
  // count 5 gives 2.
  if (static_cast<uint64_t>(offset) >= bytes.size()) return 0;
  size_t n = std::min(count, bytes.size() - static_cast<size_t>(offset));
  std::memcpy(out, bytes.data() + offset, n);
  return static_cast<int64_t>(n);
}

// Only growth past the current end costs space, including a zero-filled gap before `offset`. With
// 3 bytes free, writing 5 bytes at 0 to an empty file gives fits = 0 + 3 - 0 = 3, so 3 are written
// and nothing is left. A later write of 2 bytes at 3 gives fits = 3 + 0 - 3 = 0, which is ENOSPC.
// A write that ends within the file is never limited.
int64_t MemoryHostFileSystem::store(Node& node, const uint8_t* bytes, size_t count, int64_t offset) {
  size_t end = static_cast<size_t>(offset) + count;
  if (free_space && end > node.bytes.size()) {
    int64_t growth = static_cast<int64_t>(end - node.bytes.size());
    if (growth > *free_space) {
      int64_t fits = static_cast<int64_t>(node.bytes.size()) + *free_space - offset;
      if (fits <= 0) return -ENOSPC;
      count = static_cast<size_t>(fits);
      end = static_cast<size_t>(offset) + count;
      growth = static_cast<int64_t>(end - node.bytes.size());
    }
    *free_space -= growth;
  }
  if (end > node.bytes.size()) node.bytes.resize(end, '\0');
  std::memcpy(node.bytes.data() + offset, bytes, count);
  return static_cast<int64_t>(count);
}

int64_t MemoryHostFileSystem::write_at(int handle, const uint8_t* bytes, size_t count, int64_t offset) {
  if (int error = begin(HostCall::write_at)) return -error;
  Handle* h = find_handle(handle);
  // Only read_only handles are refused here; an append_only handle may write at any offset.
  if (h == nullptr || h->access == HostAccess::read_only) return -EBADF;
  if (offset < 0) return -EINVAL;
  return store(*h->node, bytes, count, offset);
}

int64_t MemoryHostFileSystem::append(int handle, const uint8_t* bytes, size_t count) {
  if (int error = begin(HostCall::append)) return -error;
  Handle* h = find_handle(handle);
  if (h == nullptr || h->access == HostAccess::read_only) return -EBADF;
  // The offset is the Node's size at the time of the call, so appends through several handles all
  // land at the end.
  return store(*h->node, bytes, count, static_cast<int64_t>(h->node->bytes.size()));
}

int64_t MemoryHostFileSystem::size(int handle) {
  if (int error = begin(HostCall::size)) return -error;
  Handle* h = find_handle(handle);
  return h == nullptr ? -EBADF : static_cast<int64_t>(h->node->bytes.size());
}

int MemoryHostFileSystem::truncate(int handle) {
  if (int error = begin(HostCall::truncate)) return error;
  Handle* h = find_handle(handle);
  if (h == nullptr || h->access == HostAccess::read_only) return EBADF;
  // The whole former size goes back to the budget.
  if (free_space) *free_space += static_cast<int64_t>(h->node->bytes.size());
  h->node->bytes.clear();
  return 0;
}

int MemoryHostFileSystem::close(int handle) {
  int error = begin(HostCall::close);
  // The fault is taken, but the handle is erased anyway. An unknown handle gives EBADF whether or
  // not a fault was queued.
  return handles.erase(handle) == 0 ? EBADF : error;
}

int MemoryHostFileSystem::remove(const std::string& path_text) {
  if (int error = begin(HostCall::remove)) return error;
  auto it = nodes.find(normal_path(path_text));
  if (it == nodes.end()) return ENOENT;
  if (it->second->is_directory) return EISDIR;
  // Only the name goes; handles still open keep the Node alive.
  nodes.erase(it);
  return 0;
}

// create, status and open each count their own call and can each take their own queued fault, on
// top of this one.
int MemoryHostFileSystem::open_own(const std::string& path, HostAccess access, HostFileInfo& info) {
  if (int error = begin(HostCall::open_own)) return -error;
  // No links and no owners here: every file is the program's own.
  int error = create(path);
  if (error != 0 && error != EEXIST) return -error;
  if ((error = status(path, info)) != 0) return -error;
  return open(path, access);
}

int MemoryHostFileSystem::create_replacement(const std::string& path_text) {
  if (int error = begin(HostCall::create_replacement)) return -error;
  const std::string path = normal_path(path_text);
  auto parent = nodes.find(parent_of(path));
  if (parent == nodes.end()) return -ENOENT;
  if (!parent->second->is_directory) return -ENOTDIR;
  auto node = std::make_shared<Node>();
  // The new Node is not in `nodes`, so nothing shows at `path` until commit. It takes the mode of
  // any file it replaces, and close abandons it by dropping the handle.
  if (auto old = nodes.find(path); old != nodes.end()) node->mode = old->second->mode;
  const int handle = next_handle++;
  handles[handle] = Handle{node, HostAccess::append_only, path};
  return handle;
}

int MemoryHostFileSystem::commit_replacement(int handle) {
  int error = begin(HostCall::commit_replacement);
  Handle* h = find_handle(handle);
  // A handle from plain open has no target and gives EBADF.
  if (h == nullptr || h->replaces.empty()) return EBADF;
  // On a queued fault the target stays as it was, but the handle is closed all the same. Other
  // names for the old Node keep the old bytes.
  if (error == 0) nodes[h->replaces] = h->node;
  handles.erase(handle);
  return error;
}
