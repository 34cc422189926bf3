/*
 * Wraps POSIX calls for reading, atomically replacing, creating and listing files, returning
 * Status or Result values whose errors come from SystemError. FileDescriptor closes descriptors on
 * every return, and openRetrying and the read and write loops repeat calls interrupted by EINTR.
 * WriteFileAtomic ties the helpers together. It resolves a symbolic link, creates a uniquely named
 * temporary file beside the target and writes through the swappable write_call. It then sets
 * permissions, syncs, closes, renames over the target and syncs the directory.
 */
#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace cuecard::base {

namespace fs_internal {
// A function pointer, so tests can replace it; it starts out pointing at write(2).
ssize_t (*write_call)(int fd, const void* buf, size_t count) = ::write;
}  // namespace fs_internal

namespace {

// Closes a descriptor on every way out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result, for writers that must see close errors.
  int Close() {
    // Sets fd_ to -1 so the destructor does not close the descriptor a second time.
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

mode_t currentUmask() {
  // umask(2) can only be read by setting it; the program is single-threaded,
  // so nothing can create a file between the two calls.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string tempNameFor(const std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // Sixteen hex digits plus the terminating NUL fill the 17 bytes. Example: "dir/x.yaml" gives
  // "dir/.x.yaml.tmp-" followed by 16 hex digits.
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  return dir + "." + base + ".tmp-" + suffix;
}

std::string parentDir(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes the rename itself durable; a failure here loses nothing the caller
// could act on, so it is not reported.
void syncDir(const std::string& dir) {
  const int fd = openRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = fs_internal::write_call(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", path, errno);
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::string> ReadFile(const std::string& path) {
  FileDescriptor fd(openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return SystemError("open", path, errno);
  std::string data;
  struct stat st {};
  // The size only presizes the buffer for regular files; the loop still reads to end of file, so a
  // file that grows or reports no size is read in full.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path, errno);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode) {
  std::string target = path;
  struct stat st {};
  // The path is resolved only when it is a symbolic link; if realpath fails, the link path itself
  // is used.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  if (isDirectory(target)) return SystemError("open", path, EISDIR);

  std::string temp;
  int raw_fd = -1;
  // O_EXCL makes a name clash fail with EEXIST, which draws a new name. Any other error stops the
  // loop at once, and after 100 clashes the last errno is reported.
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temp = tempNameFor(target);
    raw_fd = openRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (raw_fd < 0 && errno != EEXIST) break;
  }
  if (raw_fd < 0) return SystemError("open", path, errno);
  FileDescriptor fd(raw_fd);

  // Every failure after the temporary file exists closes it if still open and unlinks it, so the
  // target is not touched.
  auto fail = [&](Error error) -> Status {
    if (fd.get() >= 0) fd.Close();
    ::unlink(temp.c_str());
    return error;
  };
  if (auto written = writeAll(fd.get(), data, path); !written.ok()) return fail(written.error());
  // Errors here and below are reported against the caller's path, not the temporary name.
  if (::fchmod(fd.get(), mode & ~currentUmask()) != 0) return fail(SystemError("chmod", path, errno));
  if (::fsync(fd.get()) != 0) return fail(SystemError("sync", path, errno));
  if (fd.Close() != 0) return fail(SystemError("close", path, errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(SystemError("rename", path, errno));
  syncDir(parentDir(target));
  return {};
}

Status MkdirAll(const std::string& path, mode_t mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return SystemError("mkdir", path, ENOTDIR);
  }
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  std::size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  // A start of 1 means the parent is the root "/", and a start of 0 means there is no parent;
  // neither is created.
  if (start > 1) {
    CUECARD_TRY(MkdirAll(path.substr(0, start - 1), mode));
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    const int err = errno;
    // "a/." and races with another creator end here with EEXIST.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return SystemError("mkdir", path, err);
  }
  return {};
}

Result<std::vector<std::string>> ReadDir(const std::string& path) {
  const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return SystemError("readdirent", path, err);
  }
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on error, so errno is cleared first and read
    // afterwards to tell the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return SystemError("readdirent", path, err);
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace cuecard::base
