#include "base/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <thread>

namespace cuecard::base {
namespace {

using Env = std::map<std::string, std::string>;

EnvLookup envOf(Env env) {
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

// Runs an httplib server on 127.0.0.1 at a port the system picks.
class LocalServer {
 public:
  explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {}
  ~LocalServer() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  httplib::Server& routes() { return *server_; }

  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }

  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// Accepts one connection on 127.0.0.1, keeps the request head it reads and
// answers with a fixed text (nothing at all for an empty one), so that tests
// see exactly what goes over the wire.
class RawServer {
 public:
  explicit RawServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), length) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      char buffer[4096];
      while (head_.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        head_.append(buffer, static_cast<size_t>(n));
      }
      if (!reply_.empty()) (void)!write(connection, reply_.data(), reply_.size());
      close(connection);
    });
  }
  ~RawServer() {
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  // The request head, read once the exchange is over.
  const std::string& Head() {
    if (thread_.joinable()) thread_.join();
    return head_;
  }

 private:
  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string head_;
};

TEST(CurlTransportWireTest, SendsOnlyTheCallersHeaders) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Answer: yes\r\n\r\nok");
  CurlTransport transport(envOf({}));
  auto response = transport.RoundTrip(
      {"POST", server.Url("/graphql"), {{"Authorization", "Bearer "}, {"X-Client", "cli"}, {"X-Empty", ""}}, ""});
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(200, response->status);
  EXPECT_EQ("ok", response->body);
  EXPECT_EQ("yes", HeaderValue(response->headers, "x-answer"));
  EXPECT_EQ(
      "POST /graphql HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
          std::to_string(server.port()) +
          "\r\n"
          "User-Agent: cuecard\r\n"
          "Accept-Encoding: gzip\r\n"
          "Authorization: Bearer\r\n"
          "X-Client: cli\r\n"
          "X-Empty:\r\n"
          "Content-Length: 0\r\n\r\n",
      server.Head());
}

TEST(CurlTransportWireTest, AnswersCutShort) {
  RawServer silent("");
  CurlTransport transport(envOf({}));
  auto nothing = transport.RoundTrip({"GET", silent.Url("/x"), {}, ""});
  ASSERT_FALSE(nothing.ok());
  EXPECT_EQ("Get \"" + silent.Url("/x") + "\": EOF", nothing.error().Text());

  // Once the head has arrived, a body cut short is handed over as far as it came.
  RawServer truncated("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  auto partial = transport.RoundTrip({"GET", truncated.Url("/x"), {}, ""});
  ASSERT_TRUE(partial.ok()) << partial.error().Text();
  EXPECT_EQ(200, partial->status);
  EXPECT_EQ("abc", partial->body);
}

// A request with a time limit gives up on an answer that does not come;
// the server is held until then, so nothing depends on how fast it is.
TEST(CurlTransportWireTest, GivesUpAtTheRequestsTimeLimit) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  LocalServer server;
  server.routes().Get("/slow", [released](const httplib::Request&, httplib::Response& res) {
    released.wait_for(std::chrono::seconds(30));
    res.set_content("late", "text/plain");
  });
  server.Start();
  CurlTransport transport(envOf({}));
  HttpRequest request{"GET", server.Url("/slow"), {}, ""};
  request.timeout = std::chrono::milliseconds(100);
  auto answer = transport.RoundTrip(request);
  release.set_value();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().Text().rfind("Get \"" + server.Url("/slow") + "\": ", 0), 0u) << answer.error().Text();
}

// The echo endpoint's answer: what the server saw of a request.
std::string describeRequest(const httplib::Request& req) {
  std::string out = req.method + " " + req.path;
  for (const char* name : {"Authorization", "Referer", "Content-Type"}) {
    if (req.has_header(name)) out += std::string("\n") + name + ": " + req.get_header_value(name);
  }
  out += "\nbody: " + req.body;
  return out;
}

class CurlTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server_.routes();
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(describeRequest(req), "application/octet-stream");
    };
    routes.Get("/echo", echo).Post("/echo", echo).Put("/echo", echo).Delete("/echo", echo);
    routes.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_header("X-Trace-Id", "abc");
      res.set_content("body of " + std::string(req.matches[1]), "application/octet-stream");
    });
    auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      std::string to = req.get_param_value("to");
      if (to == "localhost") to = "http://localhost:" + std::to_string(server_.port()) + "/echo";
      res.set_header("Location", to);
      res.set_content("moved", "text/plain");
    };
    routes.Get(R"(/redirect/(\d+))", redirect).Post(R"(/redirect/(\d+))", redirect).Put(R"(/redirect/(\d+))", redirect);
    routes.Get(R"(/chain/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      if (left == 0) return res.set_content("end of chain", "application/octet-stream");
      res.status = 302;
      res.set_header("Location", "/chain/" + std::to_string(left - 1));
    });
    routes.Get("/client-port", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    routes.Get("/headers", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy", "none");
      res.set_header("X-Multi", "one");
      res.set_header("X-Multi", "two");
    });
    routes.Post("/echo-body", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "application/octet-stream");
    });
    routes.Get("/text", [this](const httplib::Request& req, httplib::Response& res) {
      seen_accept_encoding_ = req.get_header_value("Accept-Encoding");
      res.set_content(large_text_, "text/plain");
    });
    // A request for another host arrives here only through the proxy settings.
    routes.Get(R"(http://registry\.invalid/.*)", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("proxied " + req.path + " for " + req.get_header_value("Host"), "text/plain");
    });
    server_.Start();
  }

  Result<HttpResponse> Send(HttpRequest request, Env env = {}) {
    CurlTransport transport(envOf(std::move(env)));
    return transport.RoundTrip(request);
  }

  LocalServer server_;
  std::string seen_accept_encoding_;
  static const std::string large_text_;
};

const std::string CurlTransportTest::large_text_ = [] {
  std::string text;
  for (int i = 0; text.size() < (3 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}();

TEST_F(CurlTransportTest, SendsBodiesWithTheirMethod) {
  struct Case {
    const char* method;
    const char* body;
    const char* want;
  };
  const Case cases[] = {
      {"POST", R"({"query":"{ me }"})", "POST /echo\nContent-Type: application/json\nbody: {\"query\":\"{ me }\"}"},
      {"PUT", "x", "PUT /echo\nContent-Type: application/json\nbody: x"},
      {"DELETE", "", "DELETE /echo\nContent-Type: application/json\nbody: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    auto response = Send({c.method, server_.Url("/echo"), {{"Content-Type", "application/json"}}, c.body});
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(c.want, response->body);
  }
}

TEST_F(CurlTransportTest, EveryStatusIsAnAnswer) {
  for (int status : {200, 201, 400, 401, 404, 413, 500}) {
    SCOPED_TRACE(status);
    auto response = Send({"GET", server_.Url("/status/" + std::to_string(status)), {}, ""});
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(status, response->status);
    EXPECT_EQ("body of " + std::to_string(status), response->body);
    EXPECT_EQ("abc", HeaderValue(response->headers, "x-trace-id"));
  }
}

TEST_F(CurlTransportTest, CapturesResponseHeaders) {
  auto response = Send({"GET", server_.Url("/headers"), {}, ""});
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ("none", HeaderValue(response->headers, "CONTENT-SECURITY-POLICY"));
  EXPECT_EQ("one", HeaderValue(response->headers, "X-Multi"));
  EXPECT_EQ("", HeaderValue(response->headers, "X-Absent"));
  int multi = 0;
  for (const auto& header : response->headers) multi += header.name == "X-Multi";
  EXPECT_EQ(2, multi);
}

TEST_F(CurlTransportTest, ReusesTheConnection) {
  CurlTransport transport(envOf({}));
  auto first = transport.RoundTrip({"GET", server_.Url("/client-port"), {}, ""});
  auto second = transport.RoundTrip({"GET", server_.Url("/client-port"), {}, ""});
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->body, second->body);
}

TEST_F(CurlTransportTest, CarriesLargeBodiesWhole) {
  std::string upload(5 << 20, '\0');
  for (size_t i = 0; i < upload.size(); ++i) upload[i] = static_cast<char>(i * 7 % 256);
  auto echoed = Send({"POST", server_.Url("/echo-body"), {}, upload});
  ASSERT_TRUE(echoed.ok()) << echoed.error().Text();
  EXPECT_TRUE(echoed->body == upload);

  // Text answers come compressed when asked for and are handed over decoded.
  auto text = Send({"GET", server_.Url("/text"), {}, ""});
  ASSERT_TRUE(text.ok()) << text.error().Text();
  EXPECT_EQ("gzip", seen_accept_encoding_);
  EXPECT_TRUE(text->body == large_text_);
  EXPECT_EQ("", HeaderValue(text->headers, "Content-Encoding"));
  EXPECT_EQ("", HeaderValue(text->headers, "Content-Length"));

  // A caller that names its own encoding gets the bytes as sent.
  auto raw = Send({"GET", server_.Url("/text"), {{"Accept-Encoding", "identity"}}, ""});
  ASSERT_TRUE(raw.ok()) << raw.error().Text();
  EXPECT_EQ("identity", seen_accept_encoding_);
  EXPECT_TRUE(raw->body == large_text_);
}

TEST_F(CurlTransportTest, FollowsRedirects) {
  struct Case {
    const char* name;
    const char* method;
    std::string path;
    const char* body;
    std::string want;
  };
  std::string referer = "\nReferer: " + server_.Url("/redirect/");
  const Case cases[] = {
      {"302 turns POST into GET", "POST", "/redirect/302?to=/echo", "data",
       "GET /echo\nAuthorization: Bearer k" + referer + "302?to=/echo\nContent-Type: text/plain\nbody: "},
      {"303 turns PUT into GET", "PUT", "/redirect/303?to=/echo", "data",
       "GET /echo\nAuthorization: Bearer k" + referer + "303?to=/echo\nContent-Type: text/plain\nbody: "},
      {"307 repeats POST with its body", "POST", "/redirect/307?to=/echo", "data",
       "POST /echo\nAuthorization: Bearer k" + referer + "307?to=/echo\nContent-Type: text/plain\nbody: data"},
      {"308 repeats PUT", "PUT", "/redirect/308?to=/echo", "data",
       "PUT /echo\nAuthorization: Bearer k" + referer + "308?to=/echo\nContent-Type: text/plain\nbody: data"},
      {"301 keeps GET", "GET", "/redirect/301?to=../echo", "",
       "GET /echo\nAuthorization: Bearer k" + referer + "301?to=../echo\nContent-Type: text/plain\nbody: "},
      {"another host gets no credentials", "GET", "/redirect/302?to=localhost", "",
       "GET /echo" + referer + "302?to=localhost\nContent-Type: text/plain\nbody: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response =
        Send({c.method, server_.Url(c.path), {{"Authorization", "Bearer k"}, {"Content-Type", "text/plain"}}, c.body});
    ASSERT_TRUE(response.ok()) << response.error().Text();
    EXPECT_EQ(200, response->status);
    EXPECT_EQ(c.want, response->body);
  }
}

TEST_F(CurlTransportTest, StopsAfterTenRedirects) {
  auto nine = Send({"GET", server_.Url("/chain/9"), {}, ""});
  ASSERT_TRUE(nine.ok()) << nine.error().Text();
  EXPECT_EQ("end of chain", nine->body);

  auto ten = Send({"GET", server_.Url("/chain/10"), {}, ""});
  ASSERT_FALSE(ten.ok());
  EXPECT_EQ("Get \"/chain/0\": stopped after 10 redirects", ten.error().Text());
}

TEST_F(CurlTransportTest, RedirectWithoutLocationIsTheAnswer) {
  auto response = Send({"GET", server_.Url("/redirect/302"), {}, ""});
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(302, response->status);
  EXPECT_EQ("moved", response->body);
}

TEST_F(CurlTransportTest, GoesThroughTheConfiguredProxy) {
  std::string proxy = "127.0.0.1:" + std::to_string(server_.port());
  auto proxied = Send({"GET", "http://registry.invalid/cases?x=1", {}, ""}, {{"HTTP_PROXY", proxy}});
  ASSERT_TRUE(proxied.ok()) << proxied.error().Text();
  EXPECT_EQ("proxied http://registry.invalid/cases for registry.invalid", proxied->body);

  // Loopback stays direct even with a proxy that would refuse the connection.
  auto direct = Send({"GET", server_.Url("/status/200"), {}, ""}, {{"HTTP_PROXY", "http://127.0.0.1:1"}});
  ASSERT_TRUE(direct.ok()) << direct.error().Text();
  EXPECT_EQ(200, direct->status);
}

TEST(CurlTransportFailureTest, NamesMethodURLAndCause) {
  struct Case {
    const char* name;
    HttpRequest request;
    Env env;
    const char* error;
  };
  const Case cases[] = {
      {"connection refused",
       {"POST", "http://127.0.0.1:1/graphql", {}, "{}"},
       {},
       "Post \"http://127.0.0.1:1/graphql\": dial tcp 127.0.0.1:1: connect: connection refused"},
      {"proxy refuses",
       {"GET", "http://registry.invalid/x", {}, ""},
       {{"HTTP_PROXY", "127.0.0.1:1"}},
       "Get \"http://registry.invalid/x\": proxyconnect tcp: dial tcp 127.0.0.1:1: connect: connection refused"},
      {"password hidden",
       {"DELETE", "http://user:secret@127.0.0.1:1/x", {}, ""},
       {},
       "Delete \"http://user:***@127.0.0.1:1/x\": dial tcp 127.0.0.1:1: connect: connection refused"},
      {"unsupported scheme",
       {"GET", "ftp://127.0.0.1/file", {}, ""},
       {},
       "Get \"ftp://127.0.0.1/file\": unsupported protocol scheme \"ftp\""},
      {"no scheme",
       {"POST", "127.0.0.1/graphql", {}, ""},
       {},
       "Post \"127.0.0.1/graphql\": unsupported protocol scheme \"\""},
      {"no host", {"GET", "http:///x", {}, ""}, {}, "Get \"http:///x\": http: no Host in request URL"},
      {"malformed URL is reported as is",
       {"GET", "http://127.0.0.1:8a/", {}, ""},
       {},
       "parse \"http://127.0.0.1:8a/\": invalid port \":8a\" after host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurlTransport transport(envOf(c.env));
    auto response = transport.RoundTrip(c.request);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(ErrorKind::kGeneric, response.error().Kind());
    EXPECT_EQ(c.error, response.error().Text());
  }
}

// A self-signed certificate for 127.0.0.1, made fresh for the test.
struct TestCertificate {
  TestCertificate() {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    path = std::filesystem::temp_directory_path() / ("cuecard-http-test-" + std::to_string(getpid()) + ".pem");
    FILE* file = std::fopen(path.c_str(), "w");
    PEM_write_X509(file, cert);
    std::fclose(file);
  }
  ~TestCertificate() {
    std::filesystem::remove(path);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::filesystem::path path;
};

TEST(CurlTransportTlsTest, VerifiesThePeer) {
  TestCertificate certificate;
  LocalServer server(std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key));
  server.routes().Get("/",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  server.Start();
  std::string url = server.Url("/", "https");

  CurlTransport untrusting(envOf({}));
  auto refused = untrusting.RoundTrip({"GET", url, {}, ""});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ("Get \"" + url + "\": tls: failed to verify certificate: x509: certificate signed by unknown authority",
            refused.error().Text());

  CurlTransport trusting(envOf({{"SSL_CERT_FILE", certificate.path}}));
  auto accepted = trusting.RoundTrip({"GET", url, {}, ""});
  ASSERT_TRUE(accepted.ok()) << accepted.error().Text();
  EXPECT_EQ("secure", accepted->body);
}

// ---- verbose trace ----------------------------------------------------------

class FakeTransport : public Transport {
 public:
  Result<HttpResponse> RoundTrip(const HttpRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  std::vector<HttpRequest> requests;
  Result<HttpResponse> answer = HttpResponse{};
};

TEST(VerboseTransportTest, WritesTheExchange) {
  struct Case {
    const char* name;
    HttpRequest request;
    Result<HttpResponse> answer;
    const char* trace;
  };
  const HttpHeaders auth = {{"Authorization", "Bearer ck_live_secret"}, {"Content-Type", "application/json"}};
  const Case cases[] = {
      {"request with body",
       {"POST", "https://api.example.com/graphql", auth, R"({"query":"query Me { me { id email } }"})"},
       HttpResponse{200, {{"Set-Cookie", "s=1"}}, R"({"data":{"me":{"id":"u1"}}})"},
       "[verbose] → POST https://api.example.com/graphql\n"
       "[verbose] Request body: {\"query\":\"query Me { me { id email } }\"}\n"
       "[verbose] ← 200 {\"data\":{\"me\":{\"id\":\"u1\"}}}\n"},
      {"request without body",
       {"GET", "https://storage.example.com/cases.jsonl.gz?sig=1", {}, ""},
       HttpResponse{403, {}, "denied"},
       "[verbose] ← 403 denied\n"},
      {"empty answer", {"GET", "https://h/", {}, ""}, HttpResponse{204, {}, ""}, "[verbose] ← 204 \n"},
      {"transport failure",
       {"POST", "http://127.0.0.1:1/graphql", auth, "{}"},
       Error("Post \"http://127.0.0.1:1/graphql\": dial tcp 127.0.0.1:1: connect: connection refused"),
       "[verbose] → POST http://127.0.0.1:1/graphql\n[verbose] Request body: {}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport fake;
    fake.answer = c.answer;
    std::ostringstream err;
    VerboseTransport verbose(fake, err);
    auto response = verbose.RoundTrip(c.request);
    EXPECT_EQ(c.trace, err.str());
    ASSERT_EQ(1u, fake.requests.size());
    EXPECT_EQ(c.request.body, fake.requests[0].body);
    ASSERT_EQ(c.answer.ok(), response.ok());
    if (response.ok()) {
      EXPECT_EQ(c.answer->body, response->body);  // the caller still gets the real body
    } else {
      EXPECT_EQ(c.answer.error().Text(), response.error().Text());
    }
  }
}

TEST(VerboseTransportTest, MasksApiKeyValues) {
  struct Case {
    const char* name;
    const char* body;
    const char* shown;
  };
  const Case cases[] = {
      {"token answer", R"({"apiKey":"ck_new","userId":"u1","keyId":"k1"})",
       R"({"apiKey":"***","userId":"u1","keyId":"k1"})"},
      {"at depth and in arrays, spacing kept",
       "{ \"data\": [ {\"apiKey\" :\n \"a\"}, {\"x\": {\"apiKey\": {\"nested\": [\"b\"]}}} ], \"apiKey\": null }",
       "{ \"data\": [ {\"apiKey\" :\n \"***\"}, {\"x\": {\"apiKey\": \"***\"}} ], \"apiKey\": \"***\" }"},
      {"escaped member name", R"({"api\u004bey":"s","n":1})", R"({"api\u004bey":"***","n":1})"},
      {"value after a masked one", R"({"apiKey":"a,b}","next":"apiKey"})", R"({"apiKey":"***","next":"apiKey"})"},
      {"apiKey as a value or other name", R"({"name":"apiKey","list":["apiKey",{"ApiKey":"v"}],"apiKeys":"w"})",
       R"({"name":"apiKey","list":["apiKey",{"ApiKey":"v"}],"apiKeys":"w"})"},
      {"not JSON", "apiKey: ck_x", "apiKey: ck_x"},
      {"truncated JSON", R"({"apiKey":"ck_x")", R"({"apiKey":"***")"},
      {"truncated inside the key", R"({"apiKey":"ck_)", R"({"apiKey":"***")"},
      {"stray closers", R"(]}{"apiKey":"ck_x"}])", R"(]}{"apiKey":"***"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport fake;
    fake.answer = HttpResponse{200, {}, c.body};
    std::ostringstream err;
    VerboseTransport verbose(fake, err);
    auto response = verbose.RoundTrip({"GET", "https://h/", {}, ""});
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(std::string("[verbose] ← 200 ") + c.shown + "\n", err.str());
    EXPECT_EQ(c.body, response->body);
  }
}

}  // namespace
}  // namespace cuecard::base
