// Uploading and downloading the cases of a dataset version, and dumping a
// version, against a scripted API that also serves the signed download
// address.

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api_command_test.h"
#include "base/json.h"

namespace cuecard::e2e {
namespace {

namespace fs = std::filesystem;

// One gzip member holding `text`.
std::string gzipped(const std::string& text) {
  // Builds a single gzip member (16 + MAX_WBITS asks zlib for the gzip wrapper). Appending two
  // results makes a multi-member stream, used to check that pulls read past the first member.
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The room beyond deflateBound lets the one Z_FINISH call write the gzip header and trailer too.
  // The string is then cut to total_out.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Returns the permission bits, including the setuid, setgid and sticky bits, or -1 when stat
// fails. Tests compare the result with 0644.
int mode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Each case is one JSON line ending in a newline; the second holds non-ASCII UTF-8, so byte-exact
// round trips are visible.
const std::string kFirst = "{\"q\":\"where is my order?\",\"lang\":\"en\"}\n";
const std::string kSecond = "{\"q\":\"où est ma commande ?\",\"lang\":\"fr\"}\n";
// Where the fixture API serves the compressed cases. The query answers point the binary back here.
const std::string kSignedPath = "/signed/acme/support/1.0.0.jsonl.gz";

// An ingest answer that exercises every text line. The tier suggestions mix an integer, a
// fraction, a large number, a boolean and null, and the validation report is invalid with one
// violation at case index 1.
const std::string kIngested =
    R"({"versionId":"v9","caseCount":2,"byteSize":311,"schema":{"type":"object"},"schemaInferred":true,)"
    R"("enumSuggestions":[{"field":"lang","values":["en","fr"]},{"field":"tier","values":[1,2.5,1000000,true,null]}],)"
    R"("validation":{"valid":false,"caseCount":2,"violations":[{"caseIndex":1,"constraint":"enum",)"
    R"("message":"value is not one of the allowed values"}]}})";

// Adds a signed URL on the fixture's own API and a sorted directory listing to the shared fixture.
class DatasetCases : public APICommandTest {
 protected:
  // The fixture API's signed address of the cases.
  std::string signedURL() const { return api_.Base() + kSignedPath + "?sig=a%2Fb&exp=99"; }

  // Sorted because directory_iterator yields entries in no set order.
  std::vector<std::string> listing(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path() / dir))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The download query's answer: a published version with two cases, its
// signed address `url` unless empty.
std::string downloadVersion(const std::string& url, const std::string& schema = "null") {
  // Passing an empty url leaves the casesDownloadUrl member out entirely, which lets a test run a
  // dump or pull with no download step. The schema text is spliced in raw.
  return R"({"dataset":{"version":{"version":"1.0.0","status":"PUBLISHED","schema":)" + schema +
         R"(,"caseCount":2,"byteSize":90,"createdAt":"2024-05-01T08:00:00Z","updatedAt":"2024-05-01T08:00:00Z")" +
         (url.empty() ? std::string() : R"(,"casesDownloadUrl":")" + url + "\"") + "}}}";
}

// The boundary a request's content type names.
std::string boundaryOf(const APIRequest& request) {
  // Header yields "<absent>" for a missing header, which fails the prefix test below and gives "".
  const std::string type = request.Header("content-type");
  const std::string prefix = "multipart/form-data; boundary=";
  if (type.compare(0, prefix.size(), prefix) != 0) return "";
  return type.substr(prefix.size());
}

// Logged out, each malformed command must fail on its own input. full/keep.txt makes "full"
// non-empty and gives a file to path through, out.jsonl is a file that must not be overwritten,
// and cases.jsonl is a readable upload.
TEST_F(DatasetCases, LocalChecksComeBeforeTheCredentials) {
  logOut();
  write("full/keep.txt", "mine");
  write("out.jsonl", "old");
  write("cases.jsonl", kFirst);
  const std::string need_version =
      "version is required (use @workspace/name@version, or @workspace/name@draft)";
  // A blank --format counts as unknown rather than absent. Pulling to a path under a regular file
  // fails at the stat of the target.
  const std::vector<LocalFailure> cases = {
      {"push without version",
       {"dataset", "cases", "push", "@acme/support", "--file", "cases.jsonl"},
       need_version},
      {"pull without version", {"dataset", "cases", "pull", "@acme/support"}, need_version},
      {"dump without version", {"dataset", "dump", "@acme/support", "--to", "d"}, need_version},
      {"push of a collection",
       {"dataset", "cases", "push", "@acme/+kit@draft", "--file", "cases.jsonl"},
       "\"@acme/+kit@draft\" is a collection reference; datasets do not use the + marker"},
      {"push without --file",
       {"dataset", "cases", "push", "@acme/support@draft"},
       "--file is required (path to a cases file, or - for stdin)"},
      {"push from standard input without --format",
       {"dataset", "cases", "push", "@acme/support@draft", "--file", "-"},
       "--format is required when reading cases from stdin (jsonl|json|csv)"},
      {"push with an unknown format",
       {"dataset", "cases", "push", "@acme/support@draft", "--file", "cases.jsonl", "--format", "xml"},
       "--format must be jsonl, json, or csv"},
      {"push with a blank format",
       {"dataset", "cases", "push", "@acme/support@draft", "--file", "-", "--format", "  "},
       "--format must be jsonl, json, or csv"},
      {"push of a missing file",
       {"dataset", "cases", "push", "@acme/support@draft", "--file", "data/nope.csv"},
       "reading data/nope.csv: open data/nope.csv: no such file or directory"},
      {"pull over an existing file",
       {"dataset", "cases", "pull", "@acme/support@1.0.0", "--to", "out.jsonl"},
       "out.jsonl already exists; pass --force to overwrite"},
      {"pull under a file",
       {"dataset", "cases", "pull", "@acme/support@1.0.0", "--to", "full/keep.txt/cases.jsonl"},
       "checking full/keep.txt/cases.jsonl: stat full/keep.txt/cases.jsonl: not a directory"},
      {"dump without --to", {"dataset", "dump", "@acme/support@1.0.0"}, "--to is required"},
      {"dump into a directory with files",
       {"dataset", "dump", "@acme/support@1.0.0", "--to", "full"},
       "full is not empty; pass --force to overwrite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = run(c.args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // Only the text form is checked here.
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }

  // With every local input in order, the missing login is what fails; the
  // dump directory is made all the same.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"dataset", "cases", "pull", "@acme/support@1.0.0", "--to", "out.jsonl", "--force"},
           {"dataset", "cases", "pull", "@acme/support@1.0.0", "--to", "new.jsonl"},
           {"dataset", "cases", "push", "@acme/support@draft", "--file", "-", "--format", "CSV"},
           {"dataset", "dump", "@acme/support@1.0.0", "--to", "new/dir"}}) {
    // The trace label is the subcommand or reference plus the last argument, e.g. "pull --force".
    SCOPED_TRACE(args[2] + " " + args.back());
    const Outcome got = run(args);
    EXPECT_EQ(got.status, 1);
    // Here --force passes the existing-file check, and "CSV" is accepted in upper case, so each
    // line reaches the login check.
    EXPECT_EQ(got.err, "Error: " + std::string(kNotLoggedIn) + "\n");
  }
  // The forced pull failed before writing, so the old content stays.
  EXPECT_EQ(read("out.jsonl"), "old");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "new/dir"));
  // None of the lines above sent a request.
  EXPECT_TRUE(api_.Requests().empty());
}

TEST_F(DatasetCases, PushSendsTheFileUnchangedAsOneFormPart) {
  // Bytes a text reader would change: CRLF, a NUL, invalid UTF-8 and no
  // final newline.
  const char raw[] = "{\"q\":\"a\"}\r\n{\"q\":\"\xff\xfe\"}\r\n\0tail";
  // The length comes from the array so the embedded NUL and the bytes after it stay. Building the
  // string from the bare pointer would stop at the NUL.
  const std::string data(raw, sizeof raw - 1);
  // A quote and a backslash in the file name test how the form part's filename is escaped.
  write("data/we\"ird\\name.jsonl", data);
  // Uploads go to a REST path built from dataset and version, not through GraphQL; a 201 counts as
  // success.
  api_.Answer("/dataset/support/versions/draft/cases", 201, kIngested);
  const Outcome got =
      run({"dataset", "cases", "push", "@acme/support@draft", "--file", "data/we\"ird\\name.jsonl"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  // The large number prints as 1e+06 and null as <nil> in the text form. The violation line shows
  // the case index and constraint.
  EXPECT_EQ(got.out,
            "Uploaded 2 case(s) to @acme/support@draft\n"
            "schema: inferred from this upload\n"
            "enum suggestion: lang → [en fr]\n"
            "enum suggestion: tier → [1 2.5 1e+06 true <nil>]\n"
            "validation: 1 violation(s) across 2 cases\n"
            "  case 1 enum: value is not one of the allowed values\n");

  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const APIRequest& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/dataset/support/versions/draft/cases");
  EXPECT_EQ(request.Header("authorization"), "Bearer cck_test");
  EXPECT_EQ(request.Header("x-client"), "cli");
  // The workspace from @acme travels as a header; the path holds only dataset and version.
  EXPECT_EQ(request.Header("x-workspace"), "acme");
  const std::string boundary = boundaryOf(request);
  // The boundary is 60 lower-case hex characters.
  ASSERT_EQ(boundary.size(), 60u) << request.Header("content-type");
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);
  // One part only: the filename has its quote and backslash escaped with backslashes, the type is
  // octet-stream, and the file's bytes are followed by CRLF and the closing delimiter.
  EXPECT_EQ(request.body,
            "--" + boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"file\"; filename=\"we\\\"ird\\\\name.jsonl\"\r\n"
                "Content-Type: application/octet-stream\r\n"
                "\r\n" +
                data + "\r\n--" + boundary + "--\r\n");
}

// The sent filename is the base name with its extension as written. A --format replaces the
// extension, and stdin uploads are named "cases." plus the trimmed, lower-cased format.
TEST_F(DatasetCases, PushNamesTheUploadForTheRegistry) {
  struct Case {
    std::string name;
    std::vector<std::string> flags;
    std::string input;     // standard input
    std::string filename;  // as sent
    std::string data;      // the part's bytes
  };
  write("data/Train.CSV", "q,lang\nhi,en\n");
  write("cases.txt", "q\nhello\n");
  const std::vector<Case> cases = {
      {"the base name, extension as written",
       {"--file", "data/Train.CSV"},
       "",
       "Train.CSV",
       "q,lang\nhi,en\n"},
      {"--format wins over the path",
       {"--file", "cases.txt", "--format", "csv"},
       "",
       "cases.csv",
       "q\nhello\n"},
      {"standard input with a padded upper-case format",
       {"--file", "-", "--format", " JSONL "},
       kFirst + kSecond,
       "cases.jsonl",
       kFirst + kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh API per case keeps the single-request check exact.
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    api.Answer("/dataset/support/versions/1.0.0/cases", 200, R"({"caseCount":1})");
    std::vector<std::string> args = {"dataset", "cases", "push", "@acme/support@1.0.0"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    // The fixture's input-taking run feeds c.input as standard input, which only the "-" case
    // reads.
    const Outcome got = run(args, c.input);
    ASSERT_EQ(got.status, 0) << got.err;
    // The count printed is caseCount from the answer.
    EXPECT_EQ(got.out, "Uploaded 1 case(s) to @acme/support@1.0.0\n");
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string boundary = boundaryOf(requests[0]);
    EXPECT_EQ(requests[0].body, "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                                    c.filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
                                    c.data + "\r\n--" + boundary + "--\r\n");
  }
}

TEST_F(DatasetCases, PushAnswers) {
  write("cases.jsonl", kFirst);
  const std::vector<std::string> push = {"dataset", "cases",      "push", "@acme/support@draft",
                                         "--file",  "cases.jsonl"};
  const std::string path = "/dataset/support/versions/draft/cases";

  api_.Answer(path, 200, kIngested);
  std::vector<std::string> args = push;
  args.push_back("--json");
  Outcome got = run(args);
  ASSERT_EQ(got.status, 0) << got.err;
  // Compacting removes indentation but keeps member order and numbers. In JSON, 1000000 stays
  // 1000000, where the text form showed 1e+06.
  auto compact = base::CompactJSON(got.out, false);
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(
      *compact,
      R"({"versionId":"v9","caseCount":2,"byteSize":311,"schema":{"type":"object"},"schemaInferred":true,)"
      R"("enumSuggestions":[{"field":"lang","values":["en","fr"]},{"field":"tier","values":[1,2.5,1000000,)"
      R"(true,null]}],"validation":{"valid":false,"caseCount":2,"violations":[{"caseIndex":1,)"
      R"("constraint":"enum","message":"value is not one of the allowed values"}]}})");

  // A plain answer: nothing inferred, no suggestions, no report.
  api_.Answer(path, 200, R"({"caseCount":5,"schemaInferred":false,"validation":null})");
  // With no report and nothing inferred, only the upload line is printed.
  got = run(push);
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "Uploaded 5 case(s) to @acme/support@draft\n");

  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string error;
  };
  // Other non-2xx statuses give "cases upload returned" plus the status and the body trimmed of
  // surrounding whitespace. 401 and 403, even with an empty body, map to the stale-credentials
  // message. A 200 whose body is not an object fails while parsing.
  const std::vector<Case> cases = {
      {"too large", 413, "  payload too large\n", "cases upload returned 413: payload too large"},
      {"a published version", 409, "{\"error\":\"version is published\"}",
       "cases upload returned 409: {\"error\":\"version is published\"}"},
      {"a rejected key", 401, "unauthorized", kStaleCredentials},
      {"a refused key", 403, "", kStaleCredentials},
      {"an answer that is no record", 200, "[1]",
       "parsing ingest response: json: cannot unmarshal array into Go value of type userapi.IngestResponse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case scripts the upload path with its own status and body before running.
    api_.Answer(path, c.status, c.body);
    got = run(push);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
  }
}

TEST_F(DatasetCases, PullWritesTheDecompressedCases) {
  // The query answer points at the fixture's own signed path, and the download is two gzip members
  // back to back.
  api_.AnswerData("GetDatasetVersionDownload", downloadVersion(signedURL()));
  api_.Answer(kSignedPath, 200, gzipped(kFirst) + gzipped(kSecond));

  // Without --to the cases go to stdout as raw JSON lines, even with --json, and both members'
  // content must appear.
  Outcome got = run({"dataset", "cases", "pull", "@acme/support@^1", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, kFirst + kSecond);
  EXPECT_EQ(got.err, "");
  auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].operation, "GetDatasetVersionDownload");
  // The version part "^1" is sent as a constraint for the registry to resolve.
  EXPECT_EQ(plainOf(requests[0].variables), plain(R"({"datasetName":"support","constraint":"^1"})"));
  EXPECT_EQ(requests[0].workspace, "acme");
  // The signed address is asked as it is, without the registry's headers.
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, kSignedPath + "?sig=a%2Fb&exp=99");
  EXPECT_EQ(requests[1].Header("authorization"), "<absent>");
  EXPECT_EQ(requests[1].Header("x-client"), "<absent>");
  EXPECT_EQ(requests[1].Header("x-workspace"), "<absent>");
  EXPECT_EQ(requests[1].body, "");

  // With a file target, stdout stays empty and the count goes to stderr.
  got = run({"dataset", "cases", "pull", "@acme/support@^1", "--to", "out.jsonl"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Wrote 2 case(s) to out.jsonl\n");
  EXPECT_EQ(read("out.jsonl"), kFirst + kSecond);
  // The written file gets mode 0644.
  EXPECT_EQ(mode(dir_.path() / "out.jsonl"), 0644);

  // The old file is longer than the new cases, so any leftover bytes would show up after them.
  write("out.jsonl", "old cases that are longer than the new ones, so nothing of them may stay behind\n");
  got = run({"dataset", "cases", "pull", "@acme/support@^1", "--to", "out.jsonl", "--force"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(read("out.jsonl"), kFirst + kSecond);

  // "--to -" writes to stdout with no message on stderr.
  got = run({"dataset", "cases", "pull", "@acme/support@^1", "--to", "-"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, kFirst + kSecond);
  EXPECT_EQ(got.err, "");
}

TEST_F(DatasetCases, PullOfAVersionWithoutCases) {
  api_.AnswerData(
      "GetDatasetVersionDownload",
      R"({"dataset":{"version":{"version":"draft","status":"DRAFT","caseCount":0,"casesDownloadUrl":""}}})");
  // The answer's download URL is empty, so nothing is fetched and stdout stays empty.
  Outcome got = run({"dataset", "cases", "pull", "@acme/support@draft"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
  got = run({"dataset", "cases", "pull", "@acme/support@draft", "--to", "empty.jsonl"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The file is still created, empty, with a zero count.
  EXPECT_EQ(got.err, "Wrote 0 case(s) to empty.jsonl\n");
  EXPECT_TRUE(fs::exists(dir_.path() / "empty.jsonl"));
  EXPECT_EQ(read("empty.jsonl"), "");
  // Only the query: there is nothing to download.
  EXPECT_EQ(api_.Requests().size(), 2u);
}

TEST_F(DatasetCases, PullFailures) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string error;
  };
  // A single whole member, cut or extended below.
  const std::string whole = gzipped(kFirst);
  // Download failures are reported raw with the body's trailing newline dropped. Trouble at the
  // first gzip header is reported as "decompressing", and trouble later in the stream as
  // "reading". Dropping the last four bytes cuts the trailer and gives unexpected EOF; bytes after
  // a full member are read as another header and fail.
  const std::vector<Case> cases = {
      {"an expired address", 403, "<Error>Request has expired</Error>\n",
       "cases download returned 403: <Error>Request has expired</Error>"},
      {"not gzip", 200, kFirst, "decompressing cases: gzip: invalid header"},
      {"nothing at all", 200, "", "decompressing cases: EOF"},
      {"cut short", 200, whole.substr(0, whole.size() - 4), "reading cases: unexpected EOF"},
      {"garbage after a member", 200, whole + "not a gzip member", "reading cases: gzip: invalid header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAPI api;
    api.WriteCredentials(home_.path() / ".config");
    // The URL must use this case's API, since its credentials replaced the fixture's.
    api.AnswerData("GetDatasetVersionDownload", downloadVersion(api.Base() + kSignedPath));
    api.Answer(kSignedPath, c.status, c.body);
    const Outcome got = run({"dataset", "cases", "pull", "@acme/support@1.0.0", "--to", "out.jsonl"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "Error: " + c.error + "\n");
    // No case leaves out.jsonl behind.
    EXPECT_FALSE(fs::exists(dir_.path() / "out.jsonl"));
  }

  // A stale key fails the query; the download's own refusals are not
  // translated. The cases' own APIs are gone: log in against the
  // fixture's again.
  logIn();
  // A 401 on the query maps to the stale-credentials message, while the 403 from the download
  // above was reported as it came.
  api_.Answer("GetDatasetVersionDownload", 401, "");
  const Outcome stale = run({"dataset", "cases", "pull", "@acme/support@1.0.0"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err, "Error: " + std::string(kStaleCredentials) + "\n");
}

// A dump asks for the dataset, then the version's download details, then fetches the cases, and
// writes cases.jsonl, dataset.yaml and schema.json.
TEST_F(DatasetCases, DumpWritesThreeFiles) {
  // The description holds ": ", which makes the YAML writer quote it below.
  api_.AnswerData("GetDataset",
                  R"({"dataset":{"id":"d1","name":"support","description":"Tickets: hard ones",)"
                  R"("versions":{"data":[],"total":0}}})");
  api_.AnswerData(
      "GetDatasetVersionDownload",
      downloadVersion(signedURL(),
                      R"({"type":"object","required":["q"],"properties":{"q":{"type":"string"}}})"));
  api_.Answer(kSignedPath, 200, gzipped(kFirst) + gzipped(kSecond));

  const Outcome got = run({"dataset", "dump", "@acme/support@^1", "--to", "out/support"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The message names the resolved version 1.0.0 from the answer, not the ^1 constraint.
  EXPECT_EQ(got.out, "Dumped @acme/support@1.0.0 to out/support (2 cases)\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(listing("out/support"), (std::vector<std::string>{"cases.jsonl", "dataset.yaml", "schema.json"}));
  // The schema is re-indented with its keys sorted (properties, required, type) and ends in a
  // newline, whatever order the answer used.
  EXPECT_EQ(read("out/support/schema.json"),
            "{\n  \"properties\": {\n    \"q\": {\n      \"type\": \"string\"\n    }\n  },\n"
            "  \"required\": [\n    \"q\"\n  ],\n  \"type\": \"object\"\n}\n");
  EXPECT_EQ(read("out/support/cases.jsonl"), kFirst + kSecond);
  // Keys are sorted, and the colon in the description forces single quotes.
  EXPECT_EQ(read("out/support/dataset.yaml"),
            "caseCount: 2\n"
            "description: 'Tickets: hard ones'\n"
            "name: support\n"
            "status: PUBLISHED\n"
            "version: 1.0.0\n");
  // Every written file gets mode 0644.
  for (const auto& name : listing("out/support"))
    EXPECT_EQ(mode(dir_.path() / "out/support" / name), 0644) << name;

  const auto requests = api_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].operation, "GetDataset");
  // The dataset query sends a first page of 100 versions.
  EXPECT_EQ(plainOf(requests[0].variables),
            plain(R"({"datasetName":"support","pagination":{"take":100,"skip":0}})"));
  EXPECT_EQ(requests[1].operation, "GetDatasetVersionDownload");
  EXPECT_EQ(plainOf(requests[1].variables), plain(R"({"datasetName":"support","constraint":"^1"})"));
  // The third request is the plain GET of the signed URL.
  EXPECT_EQ(requests[2].method, "GET");
}

// An empty schema object still writes "{}\n" yet reports hasSchema false, and an empty description
// is written as "". With --force, notes.txt is left alone and only the dump's own files are
// rewritten. No download URL means two requests.
TEST_F(DatasetCases, DumpOfAVersionWithoutSchemaOrCases) {
  write("out/notes.txt", "kept");
  write("out/cases.jsonl", "old");
  api_.AnswerData("GetDataset", R"({"dataset":{"name":"support","description":""}})");
  api_.AnswerData(
      "GetDatasetVersionDownload",
      R"({"dataset":{"version":{"version":"draft","status":"DRAFT","schema":{},"caseCount":0}}})");
  const Outcome got = run({"dataset", "dump", "@acme/support@draft", "--to", "out", "--force", "--json"});
  ASSERT_EQ(got.status, 0) << got.err;
  // The --json summary lists its keys sorted.
  EXPECT_EQ(got.out,
            "{\n  \"caseCount\": 0,\n  \"directory\": \"out\",\n  \"hasSchema\": false,\n"
            "  \"status\": \"DRAFT\",\n  \"version\": \"draft\"\n}\n");
  EXPECT_EQ(read("out/schema.json"), "{}\n");
  EXPECT_EQ(read("out/cases.jsonl"), "");
  EXPECT_EQ(read("out/dataset.yaml"),
            "caseCount: 0\n"
            "description: \"\"\n"
            "name: support\n"
            "status: DRAFT\n"
            "version: draft\n");
  EXPECT_EQ(read("out/notes.txt"), "kept");
  EXPECT_EQ(api_.Requests().size(), 2u);
}

TEST_F(DatasetCases, DumpStopsAtTheFirstFileItCannotWrite) {
  // A directory where cases.jsonl belongs: schema.json is written, then
  // nothing more.
  fs::create_directories(dir_.path() / "out/cases.jsonl/inside");
  api_.AnswerData("GetDataset", R"({"dataset":{"name":"support"}})");
  // With no download URL, cases.jsonl would be written empty, without a fetch.
  api_.AnswerData("GetDatasetVersionDownload", downloadVersion(""));
  // The trailing slash is kept in the error's path, e.g. "out/cases.jsonl".
  const Outcome got = run({"dataset", "dump", "@acme/support@1.0.0", "--to", "out/", "--force"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "Error: writing out/cases.jsonl: open out/cases.jsonl: is a directory\n");
  // dataset.yaml is absent, so it is written after cases.jsonl, and the failure stops the dump
  // there.
  EXPECT_EQ(listing("out"), (std::vector<std::string>{"cases.jsonl", "schema.json"}));
}

}  // namespace
}  // namespace cuecard::e2e
