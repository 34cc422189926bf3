#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cuecard::base {

/// The whole content of a file. Errors name the failing call and the path:
/// "open cuecard.yaml: no such file or directory" (kind kNotFound),
/// "read out: is a directory".
Result<std::string> ReadFile(const std::string& path);

/// Replaces the file at `path` with `data` so that readers see either the old
/// or the new content: the data goes to a temporary file in the same
/// directory, is synced, gets the permissions `mode` less the process's
/// umask, and is renamed over the target. On failure the temporary file is
/// removed and an existing target is left as it was. A symbolic link at
/// `path` is followed, so the file it points to is replaced. Errors:
/// "open DIR/x.yaml: no such file or directory" (missing directory, kind
/// kNotFound), "open x: is a directory", "write x: no space left on device".
Status WriteFileAtomic(const std::string& path, std::string_view data, mode_t mode);

/// Creates the directory and any missing parents with `mode` less the umask;
/// an existing directory is fine. Errors: "mkdir a/file: not a directory"
/// when a path element is not a directory.
Status MkdirAll(const std::string& path, mode_t mode);

/// The names of the entries of a directory, without "." and "..", sorted by
/// byte order. Errors: "open x: no such file or directory" (kind kNotFound),
/// "readdirent x: not a directory".
Result<std::vector<std::string>> ReadDir(const std::string& path);

/// Whether something exists at the path (symbolic links followed).
bool Exists(const std::string& path);

namespace fs_internal {
/// The write(2) that WriteFileAtomic calls; tests swap it to simulate a
/// failing disk.
extern ssize_t (*write_call)(int fd, const void* buf, size_t count);
}  // namespace fs_internal

}  // namespace cuecard::base
