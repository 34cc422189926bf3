/*
 * Starts a program as a child with stdin, stdout and stderr on pipes, feeds it input and drains
 * both outputs in one poll loop so neither side stalls on a full pipe, then waits for it. The
 * status is the exit code, or 128 plus the signal number. RunCuecard fixes the binary, CleanEnv
 * builds the only environment a child sees, and TempDir gives each test a scratch directory that
 * is removed afterwards.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cuecard::e2e {
namespace {

void check(int rc, const char* what) {
  // The posix_spawn family returns an error number instead of setting errno, so rc itself is what
  // strerror turns into a message.
  if (rc != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(rc));
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // O_CLOEXEC keeps the original ends out of the child; the dup2 copies onto 0, 1 and 2 stay
    // open, so EOF arrives once the child and the parent's write ends are closed.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  // Each close marks the end -1, so closing twice or in the destructor is harmless.
  void closeRead() {
    if (read >= 0) close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

// Writing to a program that ended without reading its input must fail with
// EPIPE here instead of ending the test process.
void ignoreSigpipe() {
  // A function-local static runs its initializer once per process, even when several threads call
  // this.
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

Outcome RunProgram(const std::string& path, const Launch& launch) {
  ignoreSigpipe();
  Pipe in, out, err;

  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
  check(posix_spawn_file_actions_adddup2(&actions, in.read, 0), "adddup2");
  check(posix_spawn_file_actions_adddup2(&actions, out.write, 1), "adddup2");
  check(posix_spawn_file_actions_adddup2(&actions, err.write, 2), "adddup2");
  // The _np call is a non-portable extension; it sets the child's working directory without
  // touching the test process's own.
  if (!launch.dir.empty()) check(posix_spawn_file_actions_addchdir_np(&actions, launch.dir.c_str()), "addchdir");

  // The program starts with default signal handling, SIGPIPE included.
  posix_spawnattr_t attr;
  check(posix_spawnattr_init(&attr), "posix_spawnattr_init");
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  check(posix_spawnattr_setsigdefault(&attr, &defaults), "setsigdefault");
  check(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF), "setflags");

  std::vector<std::string> argv_text = {path};
  argv_text.insert(argv_text.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  // The char pointers point into argv_text, which must outlive posix_spawn; argv[0] is the binary
  // path.
  for (auto& word : argv_text) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  // The child gets only launch.env; nothing of the test process's environment is passed on.
  for (const auto& [name, value] : launch.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  // The attribute objects are released before check can throw on a failed spawn.
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  check(spawned, "posix_spawn");
  // Closing the parent's copies of the child's ends lets reads see EOF when the child exits, and
  // lets writes fail once it stops reading.
  in.closeRead();
  out.closeWrite();
  err.closeWrite();

  Outcome outcome;
  std::size_t written = 0;
  if (launch.input.empty()) in.closeWrite();
  // Non-blocking writes keep a large input from stalling the loop while the child waits for its
  // output to be drained.
  if (in.write >= 0) fcntl(in.write, F_SETFL, fcntl(in.write, F_GETFL) | O_NONBLOCK);
  // The loop ends when both output streams reach EOF; stdin may still be open then and is closed
  // after it.
  while (out.read >= 0 || err.read >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    auto watch = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
    };
    watch(out.read, POLLIN);
    watch(err.read, POLLIN);
    watch(in.write, POLLOUT);
    // No timeout: a child that never closes its output keeps the test waiting.
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.write) {
        const ssize_t n = write(in.write, launch.input.data() + written, launch.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // Any write error other than EAGAIN, e.g. EPIPE once the child stops reading, ends feeding
        // input.
        if (n < 0 && errno != EAGAIN) in.closeWrite();
        if (written == launch.input.size()) in.closeWrite();
        continue;
      }
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (fds[i].fd == out.read ? outcome.out : outcome.err).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        if (fds[i].fd == out.read) out.closeRead();
        else err.closeRead();
      }
    }
  }
  in.closeWrite();

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
  }
  // A child killed by SIGKILL (9) yields 137.
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return outcome;
}

Outcome RunCuecard(const Launch& launch) { return RunProgram(CUECARD_BINARY, launch); }

std::map<std::string, std::string> CleanEnv(const std::filesystem::path& home) {
  // LC_ALL=C fixes the locale, and XDG_CONFIG_HOME is placed below the temporary home.
  return {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
          {"HOME", home.string()},
          {"XDG_CONFIG_HOME", (home / ".config").string()},
          {"LC_ALL", "C"}};
}

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place and creates the directory with mode 0700.
  std::string tmpl = (std::filesystem::temp_directory_path() / "cuecard-e2e-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so that cleanup never throws from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace cuecard::e2e
