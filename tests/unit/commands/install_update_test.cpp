/*
 * Tests the install command from release check to hand-over, against one TLS server that serves
 * the release record at kUpdatePath and the package at any other path. The fixture keeps the
 * record, the download answer, the latest published byte count and the exit codes under one mutex.
 * serve reads them per request, and the event hook updates the byte count, so the package pieces
 * go out in step with the reported progress. install runs the command and waits for either its
 * reply or a restart, while HandOverScene supplies the keys, the redirected temporary folder and a
 * runner that records what it was asked to start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "command_probe.hpp"
#include "fake_app.hpp"
#include "hand_over_scene.hpp"
#include "loopback_server.hpp"
#include "shell/commands/route_command.hpp"
#include "signing.hpp"
#include "update_endpoint.hpp"

namespace tessora {
namespace {

using tessora::testing::FakeAppServices;
using tessora::testing::http_response;
using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;
using tessora::testing::PublishedEvent;
using tessora::testing::ReplyProbe;
using ::testing::StartsWith;

using tessora::testing::kUpdatePath;
// Verifies, but is no installer kind: the hand-over refuses it before anything starts.
constexpr std::string_view kPlainPackage = "plain bytes, signed but not an installer";

// Describes one download response: its status line, extra head lines and the body split into
// pieces; an empty pieces list sends only the head.
struct DownloadAnswer {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headers;  // head lines; "Content-Length" is not added
  std::vector<std::string> pieces;   // each sent once the client has published the one before
};

class InstallCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { use_fresh_app(); }

  // A new application and a clean slate between the cases of one test.
  void use_fresh_app() {
    // A new FakeAppServices drops the events, restarts and exit preparations of the previous case.
    services_ = std::make_shared<FakeAppServices>(runtime_);
    {
      std::lock_guard lock(mutex_);
      // With release_ empty, the update endpoint answers 204 until a case publishes a record.
      release_.clear();
      download_ = {};
      published_bytes_ = 0;
    }
    std::error_code ignored;
    // ran.txt and everything under tmp are removed so runner_record and the empty-folder check see
    // only this case's files; errors are ignored because the files may not exist.
    std::filesystem::remove(scratch_ / "ran.txt", ignored);
    for (const auto& entry : std::filesystem::directory_iterator(scratch_ / "tmp")) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
    services_->updater_settings = {{"endpoints", {tessora::testing::update_endpoint(server_)}},
                                   {"pubkey", keys_.public_key_base64()}};
    // Stores each event's "downloaded" value and wakes serve, which waits on it before sending the
    // next piece.
    services_->on_event = [this](const PublishedEvent& event) {
      std::lock_guard lock(mutex_);
      published_bytes_ = event.payload["downloaded"].get<std::uint64_t>();
      changed_.notify_all();
    };
  }

  // The release record names the package at `download_url` (default: this server's /pkg); its
  // signature's trusted comment binds `version` unless another comment is given.
  void publish_release(std::string_view package, std::string version = "0.5.0",
                       std::string download_url = "",
                       std::optional<std::string> trusted_comment = std::nullopt) {
    std::lock_guard lock(mutex_);
    // The default trusted comment "timestamp:1\tversion:0.5.0" binds the published version; a
    // given comment replaces it entirely.
    release_ =
        nlohmann::json{
            {"version", version},
            {"url", download_url.empty() ? server_.origin() + "/pkg" : download_url},
            {"signature", tessora::testing::signature_of(
                              keys_, scratch_, package,
                              trusted_comment.value_or("timestamp:1\tversion:" + version))}}
            .dump();
  }

  void answer_download(DownloadAnswer answer) {
    std::lock_guard lock(mutex_);
    download_ = std::move(answer);
  }

  // Runs the command and waits until it has ended: with its reply, or with the restart that
  // follows a hand-over whose exit hook returned (the page's call is then never answered).
  std::optional<CommandResult> install() {
    {
      std::lock_guard lock(mutex_);
      // Reset so that serve's first wait cannot pass on a count left over from an earlier install
      // call.
      published_bytes_ = 0;
    }
    struct Ending {
      std::mutex mutex;
      std::condition_variable changed;
      std::optional<CommandResult> reply;
      bool restarted = false;
    };
    auto ending = std::make_shared<Ending>();
    // The reply and the restart hook share one Ending, so whichever comes first wakes the wait
    // below.
    CommandReply reply([ending](CommandResult result) {
      std::lock_guard lock(ending->mutex);
      ending->reply = std::move(result);
      ending->changed.notify_all();
    });
    services_->on_restart = [ending] {
      std::lock_guard lock(ending->mutex);
      ending->restarted = true;
      ending->changed.notify_all();
    };
    // Each exit the hand-over requests is recorded in exit_codes_ instead of ending the test
    // process.
    services_->updater_setup = scene_.updater_setup([this](int code) {
      std::lock_guard lock(mutex_);
      exit_codes_.push_back(code);
    });
    install_update_and_restart(CommandCall("install_update_and_restart", {{"ignored", 1}},
                                           ShellApp(services_), std::move(reply)));
    std::unique_lock lock(ending->mutex);
    ending->changed.wait_for(lock, std::chrono::seconds(30),
                             [&] { return ending->reply.has_value() || ending->restarted; });
    EXPECT_TRUE(ending->reply.has_value() || ending->restarted) << "the command never ended";
    // A restart takes precedence over a reply: a restarted run is reported as unanswered, that is,
    // nullopt.
    return ending->restarted ? std::nullopt : ending->reply;
  }

  std::vector<nlohmann::json> progress_payloads() const {
    std::vector<nlohmann::json> payloads;
    for (const auto& event : services_->events()) {
      EXPECT_EQ(event.event, "update-download-progress");
      EXPECT_EQ(event.label, "");
      payloads.push_back(event.payload);
    }
    return payloads;
  }

  std::vector<LoopbackRequest> requests_to(std::string_view target) const {
    std::vector<LoopbackRequest> matching;
    for (const auto& request : server_.requests()) {
      if (request.target == target) matching.push_back(request);
    }
    return matching;
  }

  // What the runner recorded: the installer program and its parameter text.
  std::optional<std::pair<std::string, std::string>> runner_record() const {
    const auto file = scratch_ / "ran.txt";
    // Polls up to 1,000 times at 10 ms, about ten seconds, because the runner writes the file in
    // its own process.
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(file)) return std::nullopt;
    const std::string text = tessora::testing::read_file(file);
    const auto newline = text.find('\n');
    // The file holds two newline-ended lines; size - newline - 2 drops the second line's newline,
    // so "a\nb c\n" (6 bytes, newline at index 1) gives substr(2, 3) = "b c".
    return std::make_pair(text.substr(0, newline),
                          text.substr(newline + 1, text.size() - newline - 2));
  }

  void serve(const LoopbackRequest& request, LoopbackConnection& connection) {
    std::unique_lock lock(mutex_);
    if (request.target == kUpdatePath) {
      // The record is copied and the lock released before sending, so the event hook is never
      // blocked behind a send.
      const std::string release = release_;
      lock.unlock();
      connection.send(release.empty()
                          ? http_response(204, "No Content", {}, "")
                          : http_response(200, "OK",
                                          {"Content-Length: " + std::to_string(release.size())},
                                          release));
      return;
    }
    const DownloadAnswer answer = download_;
    lock.unlock();
    // No Content-Length is added here; a length appears only if answer.headers carries one.
    std::string head = http_response(answer.status, answer.reason, answer.headers, "");
    if (!connection.send(head)) return;
    // Each piece goes out once the command has published everything sent before it.
    std::uint64_t sent = 0;
    // With pieces of 1000, 1500 and 506 bytes, serve sends 1000, waits for published_bytes_ to
    // reach 1000, sends 1500, waits for 2500, then sends the last piece without waiting.
    for (std::size_t i = 0; i < answer.pieces.size(); ++i) {
      if (!connection.send(answer.pieces[i])) return;
      sent += answer.pieces[i].size();
      if (i + 1 == answer.pieces.size()) break;
      lock.lock();
      // The wait is bounded at 10 s, so a client that never reports this count does not hold the
      // connection open forever.
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return published_bytes_ >= sent; });
      lock.unlock();
    }
  }

  // One worker; services_ is built on this runtime, so the runtime is declared before it.
  TaskRuntime runtime_{1};
  std::shared_ptr<FakeAppServices> services_ = std::make_shared<FakeAppServices>(runtime_);
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t published_bytes_ = 0;  // "downloaded" of the latest event
  std::string release_;
  DownloadAnswer download_;
  std::vector<int> exit_codes_;
  // The runner records the installer's path and its parameters.
  const tessora::testing::HandOverScene scene_{
      "tessora-cmd", [](const std::filesystem::path& at) {
        // The script writes to $0.tmp and then moves the file to ran.txt, so runner_record never
        // reads a half-written file.
        return "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$2\" > \"$0.tmp\" && mv \"$0.tmp\" \"" +
               (at / "ran.txt").string() + "\"\n";
      }};
  // These references point into scene_, which is declared above them and so is built first.
  const std::filesystem::path& scratch_ = scene_.scratch();
  const tessora::testing::KeyPair& keys_ = scene_.keys();
  // Declared last, so it is destroyed first, and no request can reach serve after the members it
  // reads are gone.
  LoopbackServer server_{LoopbackTransport::Tls,
                         [this](const LoopbackRequest& r, LoopbackConnection& c) { serve(r, c); }};
};

TEST_F(InstallCommandTest, DownloadsWithAnEventPerChunkVerifiesAndHandsOver) {
  // The package starts with "MZ", unlike kPlainPackage, and the hand-over accepts it; its length
  // is 2 + 3000 + 4 = 3006.
  const std::string package = "MZ" + std::string(3000, 'x') + "tail";
  services_->arguments = {"/opt/tessora/tessora", "--kiosk"};
  publish_release(package);
  // The body is split into pieces of 1000, 1500 and 506 bytes, so progress must stop at 1000, 2500
  // and 3006.
  answer_download({200,
                   "OK",
                   {"Content-Length: " + std::to_string(package.size())},
                   {package.substr(0, 1000), package.substr(1000, 1500), package.substr(2500)}});

  const auto reply = install();

  // The hand-over ended the "process" (the test's exit hook returns, so the command goes on to
  // ask for a restart) and the page's call was never answered.
  EXPECT_EQ(exit_codes_, std::vector<int>{0});
  EXPECT_EQ(services_->restarts(), 1);
  EXPECT_EQ(services_->prepare_exit_calls(), 1);
  EXPECT_FALSE(reply.has_value()) << tessora::testing::describe(reply);

  const auto ran = runner_record();
  ASSERT_TRUE(ran.has_value());
  EXPECT_THAT(ran->first, ::testing::EndsWith("/Tessora-0.5.0-installer.exe"));
  // The installer lands under the redirected TMPDIR, in a folder whose name starts with
  // Tessora-0.5.0-updater-, and is named after the released version.
  EXPECT_THAT(ran->first, StartsWith((scratch_ / "tmp" / "Tessora-0.5.0-updater-").string()));
  EXPECT_EQ(tessora::testing::read_file(ran->first), package);
  // The program's own path is dropped, and --kiosk follows the fixed /P /UPDATE /R /ARGS.
  EXPECT_EQ(ran->second, "/P /UPDATE /R /ARGS --kiosk");

  const auto payloads = progress_payloads();
  ASSERT_GE(payloads.size(), 3u);
  std::uint64_t previous = 0;
  std::vector<std::uint64_t> seen;
  for (const auto& payload : payloads) {
    // rfind with start position 0 returns 0 only when the dumped payload begins with the
    // downloaded key.
    EXPECT_EQ(payload.dump().rfind("{\"downloaded\":", 0), 0u) << payload.dump();
    ASSERT_TRUE(payload["downloaded"].is_number_unsigned());
    const auto downloaded = payload["downloaded"].get<std::uint64_t>();
    EXPECT_GT(downloaded, previous);
    previous = downloaded;
    seen.push_back(downloaded);
    EXPECT_EQ(payload["total"], package.size());
  }
  // Each piece was sent only after the one before had been published, so the running total
  // passes through every piece boundary and ends at the whole length.
  for (const std::uint64_t boundary : {1000u, 2500u, 3006u}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), boundary), seen.end()) << boundary;
  }

  ASSERT_EQ(requests_to(kUpdatePath).size(), 1u);
  EXPECT_EQ(requests_to(kUpdatePath)[0].header("Accept"), "application/json");
  ASSERT_EQ(requests_to("/pkg").size(), 1u);
  EXPECT_EQ(requests_to("/pkg")[0].header("Accept"), "application/octet-stream");
  // The User-Agent names the running version, 0.4.28, the same version the check compares against.
  EXPECT_EQ(requests_to("/pkg")[0].header("User-Agent"), "tessora-updater/0.4.28");
}

// "total" is the Content-Length read strictly, or null for the whole download.
TEST_F(InstallCommandTest, TotalFollowsTheContentLengthHeader) {
  const std::string size = std::to_string(kPlainPackage.size());
  // A lower-case name, a leading plus and leading zeros are accepted; no header, a comma, a minus,
  // a lone sign, hex, an empty value, and 2^64 (one past the largest 64-bit value) all give a null
  // total.
  const std::vector<std::pair<std::optional<std::string>, nlohmann::json>> cases = {
      {"Content-Length: " + size, kPlainPackage.size()},
      {"content-length: +" + size, kPlainPackage.size()},
      {"Content-Length: 000" + size, kPlainPackage.size()},
      {std::nullopt, nullptr},
      {"Content-Length: 1,024", nullptr},
      {"Content-Length: -1", nullptr},
      {"Content-Length: +", nullptr},
      {"Content-Length: 0x400", nullptr},
      {"Content-Length:", nullptr},
      {"Content-Length: 18446744073709551616", nullptr},
  };
  publish_release(kPlainPackage);
  for (const auto& [header, total] : cases) {
    SCOPED_TRACE(header.value_or("no header"));
    const auto before = services_->events().size();
    std::vector<std::string> lines;
    if (header) lines.push_back(*header);
    answer_download(
        {200,
         "OK",
         lines,
         {std::string(kPlainPackage.substr(0, 10)), std::string(kPlainPackage.substr(10))}});
    const auto reply = install();
    ASSERT_TRUE(reply.has_value());
    // kPlainPackage verifies but is refused as an installer, so every case ends with this error
    // after the whole download.
    EXPECT_EQ(reply->error(), "invalid updater binary format");
    const auto payloads = progress_payloads();
    // services_ is kept across these cases, so events accumulate, and only those from before
    // onward belong to this case; two pieces give at least two.
    ASSERT_GE(payloads.size(), before + 2);
    for (std::size_t i = before; i < payloads.size(); ++i) EXPECT_EQ(payloads[i]["total"], total);
    EXPECT_EQ(payloads.back()["downloaded"], kPlainPackage.size());
  }
  // No case reaches the hand-over, so nothing asks for an exit or prepares for one.
  EXPECT_TRUE(exit_codes_.empty());
  EXPECT_EQ(services_->prepare_exit_calls(), 0);
}

TEST_F(InstallCommandTest, StatusOutsideTwoHundredsFailsWithItsReasonAndNoEvent) {
  struct Case {
    int status;
    std::vector<std::string> extra_headers;
    std::string text;
  };
  // 299 still counts as success; 300, 304, and redirects with no Location or an empty one are all
  // final answers.
  const std::vector<Case> cases = {
      {404, {}, "`Download request failed with status: 404 Not Found`"},
      {503, {}, "`Download request failed with status: 503 Service Unavailable`"},
      {599, {}, "`Download request failed with status: 599 <unknown status code>`"},
      {403, {}, "`Download request failed with status: 403 Forbidden`"},
      {299, {}, "invalid updater binary format"},  // success: downloaded, verified, refused
      // A redirect that cannot be followed is the final answer, and its body is no package.
      {302, {}, "`Download request failed with status: 302 Found`"},
      {301, {"Location:"}, "`Download request failed with status: 301 Moved Permanently`"},
      {307, {"Location:   "}, "`Download request failed with status: 307 Temporary Redirect`"},
      {300, {"Location: /pkg"}, "`Download request failed with status: 300 Multiple Choices`"},
      {304, {}, "`Download request failed with status: 304 Not Modified`"},
  };
  publish_release(kPlainPackage);
  for (const auto& [status, extra_headers, text] : cases) {
    SCOPED_TRACE(status);
    // use_fresh_app clears the release, so it is published again for each case.
    use_fresh_app();
    publish_release(kPlainPackage);
    std::vector<std::string> headers = extra_headers;
    headers.push_back("Content-Length: " + std::to_string(kPlainPackage.size()));
    answer_download({status, "Server Words", headers, {std::string(kPlainPackage)}});
    const auto reply = install();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->error(), text);
    // Only the 299 case downloads a body, so only it publishes progress events.
    EXPECT_EQ(services_->events().empty(), status != 299);
  }
}

TEST_F(InstallCommandTest, BodyCutShortKeepsItsEventsAndStartsNothing) {
  publish_release(kPlainPackage);
  // Content-Length claims 100 bytes but only 40 arrive before the connection ends, so the body
  // fails after those 40 were reported.
  answer_download(
      {200, "OK", {"Content-Length: 100"}, {"first forty bytes of a package, then...."}});
  const auto reply = install();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(),
            "request or response body error for url (" + server_.origin() + "/pkg)");
  const auto payloads = progress_payloads();
  ASSERT_FALSE(payloads.empty());
  EXPECT_EQ(payloads.back(), (nlohmann::json{{"downloaded", 40}, {"total", 100}}));
  // Nothing reached the disk and the hand-over never began.
  EXPECT_TRUE(std::filesystem::is_empty(scratch_ / "tmp"));
  EXPECT_EQ(services_->prepare_exit_calls(), 0);
  EXPECT_TRUE(exit_codes_.empty());
}

TEST_F(InstallCommandTest, FailuresBeforeTheHandOverAnswerWithTheirText) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string text;
    bool downloads;
  };
  // The first three cases fail before any download; the last two download the package and then
  // fail verification.
  const std::vector<Case> cases = {
      {"no release", [] {}, "no update available", false},
      {"release not newer", [this] { publish_release(kPlainPackage, "0.4.28"); },
       "no update available", false},
      {"package at a file URL",
       [this] { publish_release(kPlainPackage, "0.5.0", "file:///etc/hostname"); },
       "builder error for url (file:///etc/hostname)", false},
      {"signature of other bytes",
       [this] {
         // The signature covers "other bytes", while the server sends kPlainPackage.
         publish_release("other bytes");
         answer_download({200, "OK", {}, {std::string(kPlainPackage)}});
       },
       "The signature verification failed", true},
      {"signature for another version",
       [this] {
         // The signature binds version 0.6.0 while the record says 0.5.0; the exact error text is
         // not fixed, so the empty text here means the error only has to mention 0.6.0.
         const std::string signature =
             tessora::testing::signature_of(keys_, scratch_, kPlainPackage, "version:0.6.0");
         std::lock_guard lock(mutex_);
         release_ =
             nlohmann::json{
                 {"version", "0.5.0"}, {"url", server_.origin() + "/pkg"}, {"signature", signature}}
                 .dump();
         download_ = {200, "OK", {}, {std::string(kPlainPackage)}};
       },
       "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_fresh_app();
    c.arrange();
    const auto reply = install();
    ASSERT_TRUE(reply.has_value());
    ASSERT_FALSE(reply->ok());
    if (c.text.empty()) {
      EXPECT_THAT(reply->error(), ::testing::HasSubstr("0.6.0"));
    } else {
      EXPECT_EQ(reply->error(), c.text);
    }
    // Only cases that reached the download may show a request to /pkg and progress events.
    EXPECT_EQ(requests_to("/pkg").empty(), !c.downloads);
    EXPECT_EQ(services_->events().empty(), !c.downloads);
    EXPECT_EQ(services_->prepare_exit_calls(), 0);
  }
  EXPECT_TRUE(exit_codes_.empty());
}

// The installer gets the program's own arguments without the program's path, and a signature
// whose trusted comment names no version is accepted (nothing here requires one).
TEST_F(InstallCommandTest, HandsOverWithTheProgramsArgumentsWhateverTheSignatureBinds) {
  struct Case {
    const char* what;
    std::string trusted_comment;
    std::vector<std::string> arguments;
    std::string parameters;
  };
  // An argument with a space is quoted in the parameter text; an empty list, or one holding only
  // the program's path, gives the bare /P /UPDATE /R /ARGS.
  const std::vector<Case> cases = {
      {"no version field, started without arguments",
       "timestamp:1\tfile:Tessora_0.5.0_x64-setup.exe",
       {"/opt/tessora/tessora"},
       "/P /UPDATE /R /ARGS"},
      {"empty trusted comment",
       "",
       {"/opt/tessora/tessora", "--kiosk"},
       "/P /UPDATE /R /ARGS --kiosk"},
      {"version field, arguments with a folder path",
       "version:0.5.0",
       {"/opt/tessora/tessora", "--flag", "/home/front desk"},
       "/P /UPDATE /R /ARGS --flag \"/home/front desk\""},
      {"no arguments known at all", "version:0.5.0", {}, "/P /UPDATE /R /ARGS"},
  };
  const std::string package = "MZ an installer";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_fresh_app();
    // use_fresh_app does not reset exit_codes_, so it is cleared here to expect exactly one exit
    // per case.
    exit_codes_.clear();
    services_->arguments = c.arguments;
    publish_release(package, "0.5.0", "", c.trusted_comment);
    answer_download({200, "OK", {"Content-Length: " + std::to_string(package.size())}, {package}});
    const auto reply = install();
    EXPECT_FALSE(reply.has_value()) << tessora::testing::describe(reply);
    EXPECT_EQ(exit_codes_, std::vector<int>{0});
    const auto ran = runner_record();
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->second, c.parameters);
  }
}

TEST_F(InstallCommandTest, PagesThatCannotBeToldDoNotStopTheDownload) {
  // Every publish fails, yet the download still completes to the installer check, and the fake
  // still records at least one event per piece.
  services_->fail_publishing(true);
  publish_release(kPlainPackage);
  // No head lines are sent, so the body carries no stated length.
  answer_download(
      {200,
       "OK",
       {},
       {std::string(kPlainPackage.substr(0, 5)), std::string(kPlainPackage.substr(5))}});
  const auto reply = install();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(), "invalid updater binary format");
  EXPECT_GE(services_->events().size(), 2u);
}

}  // namespace
}  // namespace tessora
