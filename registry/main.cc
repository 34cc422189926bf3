// cuecard-registry: the local registry that cuecard's project workflow talks
// to on loopback. Sub-commands:
//   seed --db PATH FILE                      apply a seed document
//   workspace create --db PATH NAME          create a workspace
//   key create --db PATH --workspace NAME    create an API key, printed once
//   workspace set-publishing --db PATH NAME on|off
//   workspace describe --db PATH NAME [--display-name TEXT] [--description TEXT]
//   provider add --db PATH WORKSPACE PROVIDER NAME [--key-file FILE]   key from FILE or stdin
//   provider set-models-error --db PATH WORKSPACE NAME [TEXT]
//   approve --db PATH CODE --user EMAIL      approve a device login
//   deny --db PATH CODE                      deny a device login
//   serve --db PATH [--listen HOST:PORT] [--device-interval S] [--device-lifetime S]
//         [--download-lifetime S] [--eval-case-delay MS]
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "registry/seed/seed.h"
#include "registry/server/server.h"
#include "registry/store/store.h"

namespace cuecard::registry {
namespace {

using base::Error;
using base::Result;
using base::Status;

constexpr const char* kUsage =
    "usage:\n"
    "  cuecard-registry seed --db PATH FILE\n"
    "  cuecard-registry workspace create --db PATH NAME\n"
    "  cuecard-registry key create --db PATH --workspace NAME\n"
    "  cuecard-registry workspace set-publishing --db PATH NAME on|off\n"
    "  cuecard-registry workspace describe --db PATH NAME [--display-name TEXT] [--description TEXT]\n"
    "  cuecard-registry provider add --db PATH WORKSPACE PROVIDER NAME [--key-file FILE]\n"
    "  cuecard-registry provider set-models-error --db PATH WORKSPACE NAME [TEXT]\n"
    "  cuecard-registry approve --db PATH CODE --user EMAIL\n"
    "  cuecard-registry deny --db PATH CODE\n"
    "  cuecard-registry serve --db PATH [--listen 127.0.0.1:PORT] [--device-interval SECONDS]\n"
    "                         [--device-lifetime SECONDS] [--download-lifetime SECONDS]\n"
    "                         [--eval-case-delay MILLISECONDS]\n";

// Flags with a value ("--db PATH" or "--db=PATH") and positional arguments.
struct Args {
  std::map<std::string, std::string> flags;
  std::vector<std::string> positional;
};

Result<Args> parseArgs(const std::vector<std::string>& argv, std::initializer_list<std::string_view> known) {
  Args args;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!arg.starts_with("--")) {
      args.positional.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2);
    std::string value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < argv.size()) {
      value = argv[++i];
    } else {
      return Error("flag --" + name + " needs a value");
    }
    bool ok = false;
    for (auto k : known) ok = ok || name == k;
    if (!ok) return Error("unknown flag --" + name);
    args.flags[name] = value;
  }
  return args;
}

Result<std::unique_ptr<store::Store>> openStore(const Args& args) {
  auto db = args.flags.find("db");
  if (db == args.flags.end() || db->second.empty()) return Error("missing --db PATH");
  return store::Store::Open(db->second);
}

Status runSeed(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db"});
  if (!args.ok()) return args.error();
  if (args->positional.size() != 1) return Error("seed takes one FILE");
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  CUECARD_TRY((*store)->Transaction([&] { return seed::ApplyFile(**store, args->positional[0]); }));
  return {};
}

Status runWorkspaceCreate(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db"});
  if (!args.ok()) return args.error();
  if (args->positional.size() != 1) return Error("workspace create takes one NAME");
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  CUECARD_TRY((*store)->CreateWorkspace(args->positional[0]));
  std::cout << "Created workspace " << args->positional[0] << "\n";
  return {};
}

Status runKeyCreate(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db", "workspace"});
  if (!args.ok()) return args.error();
  if (!args->positional.empty()) return Error("key create takes no arguments");
  auto workspace = args->flags.find("workspace");
  if (workspace == args->flags.end() || workspace->second.empty()) return Error("missing --workspace NAME");
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  auto key = store::NewAPIKey();
  if (!key.ok()) return key.error();
  CUECARD_TRY((*store)->PutAPIKey(workspace->second, *key));
  // The only time the key is shown: the store keeps its digest alone.
  std::cout << *key << "\n";
  return {};
}

Status runSetPublishing(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db"});
  if (!args.ok()) return args.error();
  if (args->positional.size() != 2 || (args->positional[1] != "on" && args->positional[1] != "off")) {
    return Error("workspace set-publishing takes NAME and on or off");
  }
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  bool on = args->positional[1] == "on";
  CUECARD_TRY((*store)->SetCLIPublishing(args->positional[0], on));
  std::cout << "CLI publishing " << (on ? "enabled" : "disabled") << " for workspace " << args->positional[0] << "\n";
  return {};
}

Status runWorkspaceDescribe(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db", "display-name", "description"});
  if (!args.ok()) return args.error();
  if (args->positional.size() != 1) return Error("workspace describe takes one NAME");
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  const std::string& name = args->positional[0];
  auto current = (*store)->FindWorkspace(name);
  if (!current.ok()) return current.error();
  if (!*current) return Error("workspace " + base::Quote(name) + " not found");
  // A flag left out keeps what the workspace has.
  auto flag = [&](const char* key, const std::string& fallback) {
    auto it = args->flags.find(key);
    return it == args->flags.end() ? fallback : it->second;
  };
  CUECARD_TRY((*store)->SetWorkspaceProfile(name, flag("display-name", (*current)->display_name),
                                            flag("description", (*current)->description)));
  std::cout << "Updated workspace " << name << "\n";
  return {};
}

// The key comes from a file or standard input, never from the command line,
// where other users of the machine could read it. One trailing line end is
// not part of it.
Result<std::string> readKey(const Args& args) {
  auto file = args.flags.find("key-file");
  std::string key;
  if (file == args.flags.end() || file->second == "-") {
    key.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(file->second, std::ios::binary);
    if (!in) return Error("reading key file " + file->second + ": cannot open it");
    key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (key.ends_with("\n")) key.pop_back();
  if (key.ends_with("\r")) key.pop_back();
  return key;
}

Status runProviderAdd(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db", "key-file"});
  if (!args.ok()) return args.error();
  if (args->positional.size() != 3) return Error("provider add takes WORKSPACE PROVIDER NAME");
  auto key = readKey(*args);
  if (!key.ok()) return key.error();
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  auto credential = (*store)->PutProviderCredential(args->positional[0], args->positional[1], args->positional[2], *key);
  if (!credential.ok()) return credential.error();
  std::cout << "Added " << credential->provider << " credential " << base::Quote(credential->name) << " (\u2026"
            << credential->last_four << ") to workspace " << args->positional[0] << "\n";
  return {};
}

Status runProviderModelsError(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db"});
  if (!args.ok()) return args.error();
  if (args->positional.size() != 2 && args->positional.size() != 3) {
    return Error("provider set-models-error takes WORKSPACE NAME and an optional TEXT");
  }
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  std::string text = args->positional.size() == 3 ? args->positional[2] : "";
  CUECARD_TRY((*store)->SetProviderModelsError(args->positional[0], args->positional[1], text));
  std::cout << (text.empty() ? "Cleared" : "Set") << " the model listing failure of " << base::Quote(args->positional[1])
            << "\n";
  return {};
}

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Status runDecide(const std::vector<std::string>& argv, bool approve) {
  auto args = approve ? parseArgs(argv, {"db", "user"}) : parseArgs(argv, {"db"});
  if (!args.ok()) return args.error();
  if (args->positional.size() != 1) return Error(std::string(approve ? "approve" : "deny") + " takes one CODE");
  std::string email = args->flags.contains("user") ? args->flags["user"] : "";
  if (approve && email.empty()) return Error("missing --user EMAIL");
  auto store = openStore(*args);
  if (!store.ok()) return store.error();
  CUECARD_TRY((*store)->DecideDeviceLogin(args->positional[0], approve, email, unixNow()));
  std::cout << (approve ? "Approved " : "Denied ") << args->positional[0] << "\n";
  return {};
}

Status runApprove(const std::vector<std::string>& argv) { return runDecide(argv, true); }
Status runDeny(const std::vector<std::string>& argv) { return runDecide(argv, false); }

Result<std::int64_t> wholeNumber(const Args& args, const char* flag, std::int64_t fallback, const char* unit) {
  auto it = args.flags.find(flag);
  if (it == args.flags.end()) return fallback;
  const std::string& text = it->second;
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return Error("invalid --" + std::string(flag) + " " + text + " (want whole " + unit + ")");
  }
  return std::stoll(text);
}

Result<std::int64_t> seconds(const Args& args, const char* flag, std::int64_t fallback) {
  return wholeNumber(args, flag, fallback, "seconds");
}

Result<std::pair<std::string, int>> parseListen(const std::string& text) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return Error("invalid --listen " + text + " (want HOST:PORT)");
  std::string host = text.substr(0, colon);
  std::string port_text = text.substr(colon + 1);
  if (port_text.empty() || port_text.size() > 5 || port_text.find_first_not_of("0123456789") != std::string::npos) {
    return Error("invalid --listen " + text + " (want HOST:PORT)");
  }
  int port = std::stoi(port_text);
  if (port > 65535) return Error("invalid --listen " + text + " (want HOST:PORT)");
  return std::pair{host, port};
}

Status runServe(const std::vector<std::string>& argv) {
  auto args = parseArgs(argv, {"db", "listen", "device-interval", "device-lifetime", "download-lifetime",
                               "eval-case-delay"});
  if (!args.ok()) return args.error();
  if (!args->positional.empty()) return Error("serve takes no arguments");
  server::ServerOptions options;
  auto interval = seconds(*args, "device-interval", options.device_interval);
  if (!interval.ok()) return interval.error();
  auto lifetime = seconds(*args, "device-lifetime", options.device_lifetime);
  if (!lifetime.ok()) return lifetime.error();
  auto download = seconds(*args, "download-lifetime", options.download_lifetime);
  if (!download.ok()) return download.error();
  options.device_interval = *interval;
  options.device_lifetime = *lifetime;
  options.download_lifetime = *download;
  auto delay = wholeNumber(*args, "eval-case-delay", 0, "milliseconds");
  if (!delay.ok()) return delay.error();
  options.eval_case_delay_ms = *delay;
  std::string listen = args->flags.contains("listen") ? args->flags["listen"] : "127.0.0.1:0";
  auto address = parseListen(listen);
  if (!address.ok()) return address.error();
  auto store = openStore(*args);
  if (!store.ok()) return store.error();

  // Signals go to one thread that waits for them; every other thread,
  // httplib's workers included, inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  server::Server server(**store, options);
  auto port = server.Bind(address->first, address->second);
  if (!port.ok()) return port.error();
  std::string host = address->first.find(':') != std::string::npos ? "[" + address->first + "]" : address->first;
  std::cout << "http://" << host << ":" << *port << std::endl;

  std::atomic<bool> done = false;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    if (!done) server.Stop();
  });
  bool served = server.Run();
  done = true;
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!served) return Error("serving on " + listen + " failed");
  return {};
}

struct Command {
  const char* group;
  const char* name;  ///< empty for a command without a group
  Status (*run)(const std::vector<std::string>&);
};

constexpr Command kCommands[] = {
    {"seed", "", runSeed},
    {"serve", "", runServe},
    {"workspace", "create", runWorkspaceCreate},
    {"workspace", "set-publishing", runSetPublishing},
    {"workspace", "describe", runWorkspaceDescribe},
    {"provider", "add", runProviderAdd},
    {"provider", "set-models-error", runProviderModelsError},
    {"key", "create", runKeyCreate},
    {"approve", "", runApprove},
    {"deny", "", runDeny},
};

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  for (const auto& command : kCommands) {
    if (args[0] != command.group) continue;
    size_t skip = 1;
    if (*command.name) {
      if (args.size() < 2 || args[1] != command.name) continue;
      skip = 2;
    }
    Status st = command.run(std::vector<std::string>(args.begin() + static_cast<long>(skip), args.end()));
    if (st.ok()) return 0;
    std::cerr << "cuecard-registry: " << st.error().Text() << "\n";
    return 1;
  }
  std::cerr << "cuecard-registry: unknown command\n" << kUsage;
  return 2;
}

}  // namespace
}  // namespace cuecard::registry

int main(int argc, char** argv) { return cuecard::registry::run(argc, argv); }
