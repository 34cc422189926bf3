/*
 * Runs the cuecard-registry binary for end-to-end tests. SeedYaml turns workspace records into
 * seed YAML, and Seed writes that YAML to a numbered file and loads it through Admin. Admin runs a
 * one-shot command in the registry directory with a clean environment. Start forks `serve` on a
 * loopback port the system chooses and waits for the server's first line of standard output, which
 * is its address. Stop sends SIGTERM and falls back to SIGKILL. Start and Stop share pid_ and
 * address_, and the destructor calls Stop, so no server outlives the object.
 */
#include "local_registry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// A server that does not come up (or down) within this long is broken; the
// limit only keeps a broken build from hanging the suite.
constexpr auto kPatience = std::chrono::seconds(30);

// A missing or unreadable file yields an empty string, which Start treats as no address yet.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// waitpid without blocking; the exit status as RunProgram reports it, or -1
// while the process runs.
int reap(pid_t pid, bool block) {
  int wstatus = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &wstatus, block ? 0 : WNOHANG);
    if (got == 0) return -1;
    // Death by a signal maps to 128 plus the signal number. got is 0 only in WNOHANG mode, while
    // the child still runs.
    if (got == pid) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // An EINTR retries the wait; any other error throws.
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  }
}

// A YAML double-quoted scalar; JSON string syntax is a subset of it.
std::string quoted(const std::string& text) {
  // The dump escapes quotes, backslashes and control characters, so a name containing ": " or a
  // newline stays a single scalar.
  return nlohmann::json(text).dump();
}

}  // namespace

// Empty lists are left out, each version gets a single file named main, and status is written
// unquoted. For a workspace "acme" with key k, the output begins with workspaces:, then - name:
// "acme", then api_keys: ["k"].
std::string SeedYaml(const std::vector<SeedWorkspace>& workspaces) {
  auto list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(items[i]);
    return out + "]";
  };
  std::string out = "workspaces:\n";
  for (const auto& workspace : workspaces) {
    out += "  - name: " + quoted(workspace.name) + "\n";
    if (!workspace.api_keys.empty()) out += "    api_keys: " + list(workspace.api_keys) + "\n";
    if (!workspace.prompts.empty()) out += "    prompts:\n";
    for (const auto& prompt : workspace.prompts) {
      out += "      - name: " + quoted(prompt.name) +
             "\n        visibility: " + (prompt.is_public ? "public" : "private") + "\n";
      if (!prompt.versions.empty()) out += "        versions:\n";
      for (const auto& version : prompt.versions) {
        out += "          - version: " + quoted(version.version) + "\n            status: " + version.status +
               "\n            files:\n              - name: main\n                content: " +
               quoted(version.content) + "\n";
      }
    }
    if (!workspace.collections.empty()) out += "    collections:\n";
    for (const auto& collection : workspace.collections) {
      out += "      - name: " + quoted(collection.name) + "\n        prompts: " + list(collection.prompts) +
             "\n";
    }
  }
  return out;
}

LocalRegistry::LocalRegistry(fs::path dir) : dir_(std::move(dir)), db_(dir_ / "registry.db") {}

LocalRegistry::~LocalRegistry() {
  try {
    Stop();
  } catch (...) {
    // A destructor must not throw; the process is gone or killed by now.
  }
}

Outcome LocalRegistry::Admin(std::vector<std::string> args, bool with_db) const {
  // --db goes right after the first word, so `seed f` becomes `seed --db <db> f`. Commands with a
  // subcommand must pass with_db false and place --db themselves.
  if (with_db && !args.empty()) args.insert(args.begin() + 1, {"--db", db_.string()});
  Launch run;
  run.args = std::move(args);
  run.dir = dir_;
  run.env = CleanEnv(dir_);
  return RunProgram(CUECARD_REGISTRY_BINARY, run);
}

void LocalRegistry::Seed(const std::string& yaml) {
  // The counter gives each seed its own file, so a second seed does not overwrite the first.
  const fs::path file = dir_ / ("seed-" + std::to_string(++seeds_) + ".yaml");
  std::ofstream(file, std::ios::binary) << yaml;
  const Outcome got = Admin({"seed", file.string()});
  if (got.status != 0) {
    throw std::runtime_error("seeding failed (" + std::to_string(got.status) + "): " + got.err + got.out);
  }
}

void LocalRegistry::Start(const std::vector<std::string>& extra) {
  // Only one server runs per instance; Stop resets pid_, so Start can be called again afterwards.
  if (pid_ > 0) throw std::runtime_error("the registry is running already");
  const fs::path out = dir_ / "serve.out";
  const fs::path err = dir_ / "serve.err";
  // Everything the child needs is prepared before fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<std::string> words = {
      CUECARD_REGISTRY_BINARY, "serve", "--db", db_.string(), "--listen", "127.0.0.1:0"};
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : CleanEnv(dir_)) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string out_path = out.string();
  const std::string err_path = err.string();
  // Taken before fork so the child can tell whether the parent died before prctl took effect.
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    // Should the test binary die without running destructors, the server
    // goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent is already gone, getppid returns another process and the death signal would
    // never arrive, so the child exits.
    if (getppid() != parent) _exit(127);
    const int in_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Ignored signals stay ignored across execve, so this gives the server default SIGPIPE
    // handling whatever the test process set.
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;

  const auto deadline = steady_clock::now() + kPatience;
  for (;;) {
    const std::string text = readFile(out);
    // The first complete line is the address; a partial line without a newline is simply read
    // again on the next round.
    if (const auto end = text.find('\n'); end != std::string::npos) {
      address_ = text.substr(0, end);
      if (!address_.starts_with("http://127.0.0.1:")) {
        Stop();
        throw std::runtime_error("unexpected address line from the registry: " + address_);
      }
      return;
    }
    // A non-blocking reap catches a server that exits early; pid_ is cleared because the process
    // is already reaped.
    if (const int status = reap(pid_, false); status >= 0) {
      pid_ = -1;
      throw std::runtime_error("the registry ended with status " + std::to_string(status) +
                               " before serving: " + Log());
    }
    if (steady_clock::now() > deadline) {
      Stop();
      throw std::runtime_error("the registry printed no address: " + Log());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int LocalRegistry::Stop() {
  // Returns -1 when nothing runs, otherwise the server's exit status as reap reports it.
  if (pid_ <= 0) return -1;
  const pid_t pid = pid_;
  // State is cleared before signalling, so a throw below leaves the object stopped and the
  // destructor does not retry.
  pid_ = -1;
  address_.clear();
  kill(pid, SIGTERM);
  const auto deadline = steady_clock::now() + kPatience;
  while (steady_clock::now() < deadline) {
    if (const int status = reap(pid, false); status >= 0) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  // A blocking reap after SIGKILL leaves no zombie before the error is thrown.
  reap(pid, true);
  throw std::runtime_error("the registry ignored SIGTERM: " + Log());
}

std::string LocalRegistry::Log() const {
  return readFile(dir_ / "serve.err");
}

}  // namespace cuecard::e2e
