/*
 * Keeps the user's login as a YAML file in a per-user config folder, resolved from an injected
 * environment lookup. folder picks the directory and Path adds the file name. Load reads the file,
 * parses it and fills Credentials through decoder; Save creates the folder and writes a
 * fixed-order mapping atomically. Exists and Delete work on the same path. Each call resolves the
 * path anew from env, so no state is kept between calls.
 */
#include "credentials/credentials.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/fs.h"
#include "base/yaml.h"
#include "base/yaml_decode.h"

namespace cuecard::credentials {

using base::Error;
using base::Result;
using base::Status;
namespace yaml = base::yaml;

namespace {

constexpr std::string_view kFolder = "cuecard";
constexpr std::string_view kFile = "credentials.yaml";

// The lexical clean-up of a joined path: repeated and trailing slashes go,
// "." elements go, ".." takes back the element before it.
std::string cleanPath(std::string_view path) {
  bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs while start <= size so the text after the last slash is still read. A trailing
  // slash yields an empty part, which is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // A kept ".." is never cancelled by a later one, so "../../x" stays as it is.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // A path that cleans down to nothing, such as "a/..", is returned as ".".
  return out.empty() ? "." : out;
}

Result<std::string> folder(const base::EnvLookup& env) {
  // An empty XDG_CONFIG_HOME counts as unset and falls through to HOME.
  if (auto config = env("XDG_CONFIG_HOME"); config && !config->empty()) {
    return cleanPath(*config + "/" + std::string(kFolder));
  }
  auto home = env("HOME");
  if (!home || home->empty()) return Error("$HOME is not defined").Wrap("resolving home directory");
  return cleanPath(*home + "/.config/" + std::string(kFolder));
}

class decoder : public yaml::RecordDecoder {
 public:
  // A null root, as from an empty file, leaves every field empty. A non-mapping root records a
  // type problem naming credentials.Credentials. When duplicateKeys returns true, the mapping is
  // not read further.
  void Credentials(const yaml::Node& root, credentials::Credentials& out) {
    if (root.IsNull()) return;
    if (!root.IsMapping()) return typeError(root, "credentials.Credentials");
    if (duplicateKeys(root)) return;
    struct field {
      std::string_view key;
      std::string* text;
    };
    const field fields[] = {
        {"api_base", &out.APIBase}, {"api_key", &out.APIKey}, {"user_id", &out.UserID}, {"key_id", &out.KeyID}};
    // Keys and values alternate in content, hence the step of two. The i + 1 bound keeps a
    // trailing key without a value from being read.
    for (std::size_t i = 0; i + 1 < root.content.size(); i += 2) {
      std::string key;
      // A key that does not decode as a string is skipped.
      if (!String(root.content[i], key)) continue;
      for (const auto& f : fields) {
        if (f.key == key) String(root.content[i + 1], *f.text);
      }
    }
  }
};

}  // namespace

Result<std::string> Path(const base::EnvLookup& env) {
  auto dir = folder(env);
  if (!dir.ok()) return dir.error();
  return *dir + "/" + std::string(kFile);
}

Result<Credentials> Load(const base::EnvLookup& env) {
  auto path = Path(env);
  if (!path.ok()) return path.error();
  auto text = base::ReadFile(*path);
  if (!text.ok()) return text.error().Wrap("reading credentials");
  auto root = yaml::Parse(*text);
  if (!root.ok()) return root.error().Wrap("parsing credentials");
  Credentials out;
  decoder d;
  d.Credentials(*root, out);
  // Problems collected by the decoder become one error, and the partly filled result is dropped.
  if (!d.Problems().empty()) return yaml::UnmarshalError(d.Problems()).Wrap("parsing credentials");
  return out;
}

Result<bool> Exists(const base::EnvLookup& env) {
  auto path = Path(env);
  if (!path.ok()) return path.error();
  struct stat info {};
  // Any successful stat counts as existing. Only ENOENT means absent; other errors, such as a file
  // standing where the folder should be, are returned.
  if (::stat(path->c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return base::SystemError("stat", *path, errno);
}

Status Save(const Credentials& credentials, const base::EnvLookup& env) {
  auto dir = folder(env);
  if (!dir.ok()) return dir.error();
  if (auto made = base::MkdirAll(*dir, 0700); !made.ok()) return made.error().Wrap("creating config dir");
  // The mapping is built in a fixed order, so the file always lists api_base, api_key, user_id,
  // key_id.
  yaml::Node root = yaml::Node::Mapping();
  root.Add("api_base", yaml::Node::String(credentials.APIBase));
  root.Add("api_key", yaml::Node::String(credentials.APIKey));
  root.Add("user_id", yaml::Node::String(credentials.UserID));
  root.Add("key_id", yaml::Node::String(credentials.KeyID));
  std::string path = *dir + "/" + std::string(kFile);
  if (auto written = base::WriteFileAtomic(path, yaml::Emit(root), 0600); !written.ok()) {
    return written.error().Wrap("writing credentials");
  }
  return {};
}

Status Delete(const base::EnvLookup& env) {
  auto path = Path(env);
  if (!path.ok()) return path.error();
  // ENOENT counts as success, so deleting twice is not an error.
  if (::unlink(path->c_str()) == 0 || errno == ENOENT) return {};
  return base::SystemError("remove", *path, errno).Wrap("removing credentials");
}

}  // namespace cuecard::credentials
