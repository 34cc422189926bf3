#include "cache/cache.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/fs.h"
#include "base/text.h"

namespace cuecard::cache {

namespace {

constexpr std::string_view kSuffix = ".json";

// A name that stays a plain file name inside the cache directory.
bool safeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Removes a file (or an empty directory) as the platform's remove does.
// Returns 0 or the errno of the failure.
int removePath(const std::string& path) {
  if (std::remove(path.c_str()) == 0) return 0;
  return errno;
}

base::Error invalidKey(std::string_view key) {
  return base::Error(fmt::format("cache: invalid key {}", base::Quote(key)));
}

}  // namespace

std::string Key(std::string_view ref, std::string_view name, std::string_view version) {
  const std::string_view base = ref.empty() ? name : ref;
  std::string key;
  key.reserve(base.size() + version.size() + 8);
  for (char c : base) {
    if (c == '/') {
      key += "__";
    } else {
      key += c;
    }
  }
  key += '@';
  key += version;
  return key;
}

base::Result<Cache> New(const std::string& dir) {
  if (auto made = base::MkdirAll(dir, 0755); !made.ok()) return made.error().Wrap("creating cache dir");
  return Cache(dir);
}

std::string Cache::path(std::string_view key) const {
  std::string out = dir_;
  // The directory is written as given, without a doubled separator.
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(key);
  out.append(kSuffix);
  return out;
}

base::Status Cache::Store(const generator::PromptData& data) const {
  if (data.Version.empty()) {
    return base::Error(
        fmt::format("cache: cannot store prompt {} with empty version", base::Quote(data.Name)));
  }
  // The version and the reference come from the registry and the lock file;
  // neither may steer the file out of the cache directory.
  if (!safeName(data.Version))
    return base::Error(fmt::format("cache: invalid version {}", base::Quote(data.Version)));
  // With a safe version, only a backslash or NUL in the reference can spoil
  // the key.
  const std::string key = Key(data.Ref, data.Name, data.Version);
  if (!safeName(key)) {
    return base::Error(
        fmt::format("cache: invalid reference {}", base::Quote(data.Ref.empty() ? data.Name : data.Ref)));
  }
  auto text = generator::MarshalPromptData(data);
  if (!text.ok()) return text.error().Wrap("marshaling prompt data");
  return base::WriteFileAtomic(path(key), *text, 0644);
}

base::Result<generator::PromptData> Cache::Load(const std::string& key) const {
  if (!safeName(key)) return invalidKey(key);
  auto text = base::ReadFile(path(key));
  if (!text.ok()) return text.error().Wrap(fmt::format("reading cached prompt {}", base::Quote(key)));
  auto data = generator::UnmarshalPromptData(*text);
  if (!data.ok()) return data.error().Wrap(fmt::format("parsing cached prompt {}", base::Quote(key)));
  return data;
}

base::Status Cache::Remove(const std::string& key) const {
  if (!safeName(key)) return invalidKey(key);
  const std::string file = path(key);
  const int err = removePath(file);
  if (err == 0 || err == ENOENT) return {};
  return base::SystemError("remove", file, err)
      .Wrap(fmt::format("removing cached prompt {}", base::Quote(key)));
}

base::Status Cache::PruneTo(const std::set<std::string>& keep) const {
  auto names = base::ReadDir(dir_);
  if (!names.ok()) return names.error().Wrap("reading cache dir");
  for (const std::string& name : *names) {
    if (name.size() < kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
      continue;
    }
    const std::string key = name.substr(0, name.size() - kSuffix.size());
    if (keep.count(key) > 0) continue;
    const std::string file = path(key);
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    const int err = removePath(file);
    // Another run may have removed it meanwhile.
    if (err == 0 || err == ENOENT) continue;
    return base::SystemError("remove", file, err)
        .Wrap(fmt::format("pruning cache entry {}", base::Quote(key)));
  }
  return {};
}

}  // namespace cuecard::cache
