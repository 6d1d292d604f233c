// The package download into its buffer, and its verification with the digest computed on the
// way: real HTTPS over loopback, real minisign signatures.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"
#include "installer/package_hasher.hpp"
#include "loopback_server.hpp"
#include "minisign_keys.hpp"
#include "scratch_folder.hpp"
#include "trust_test_ca.hpp"
#include "updater/package_buffer.hpp"
#include "updater/update_client.hpp"
#include "updater_waits.hpp"

namespace tessora {
namespace {

using tessora::testing::LoopbackConnection;
using tessora::testing::LoopbackRequest;
using tessora::testing::LoopbackServer;
using tessora::testing::LoopbackTransport;

std::string random_bytes(std::size_t size) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::string bytes(size, '\0');
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> span_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Chunk patterns that cross page and growth boundaries; the array always reads back whole, also
// when it is read between appends.
TEST(PackageBufferTest, HoldsEveryAppendedByteInOrder) {
  const std::string source = random_bytes(std::size_t{5} << 20);
  const std::vector<std::vector<std::size_t>> chunkings = {
      {},
      {1},
      {4096, 4096, 1},
      {16384, 16384, 16384, 3, 70000, 1 << 20, 4095},
      {std::size_t{3} << 20, std::size_t{2} << 20},
  };
  for (const auto& chunking : chunkings) {
    SCOPED_TRACE(chunking.size());
    PackageBuffer buffer;
    std::string expected;
    std::size_t offset = 0;
    for (const std::size_t length : chunking) {
      const std::string_view chunk = std::string_view(source).substr(offset, length);
      offset += length;
      ASSERT_TRUE(buffer.append(span_of(chunk)));
      expected += chunk;
      ASSERT_EQ(text_of(buffer.bytes()), expected);
    }
    EXPECT_EQ(buffer.size(), expected.size());
    PackageBuffer moved = std::move(buffer);
    EXPECT_EQ(text_of(moved.bytes()), expected);
  }
}

// The digest kept by runtime tasks while a file grows equals the digest of the whole file, for
// growth in small steps, in steps larger than one task's share, and with nothing between the
// first step and the finish; a hasher abandoned before its finish never hands a digest out.
TEST(PackageHasherTest, TheRunningDigestIsTheDigestOfTheWholeFile) {
  const std::string source = random_bytes(std::size_t{80} << 20);
  const std::vector<std::vector<std::size_t>> growths = {
      {std::size_t{300} << 10, std::size_t{700} << 10, 1, std::size_t{5} << 20, 12345},
      {std::size_t{70} << 20, std::size_t{10} << 20},
      {std::size_t{3} << 20},
  };
  TaskRuntime runtime(2);
  const installer::TaskStarter start_task = [&runtime](std::function<void()> task) {
    runtime.start_task(std::move(task));
  };
  for (const auto& growth : growths) {
    SCOPED_TRACE(growth.size());
    PackageBuffer buffer;
    std::size_t filled = 0;
    std::shared_ptr<installer::PackageHasher> hasher;
    for (const std::size_t length : growth) {
      ASSERT_TRUE(buffer.append(span_of(std::string_view(source).substr(filled, length))));
      filled += length;
      if (!hasher) hasher = installer::PackageHasher::start(buffer.file(), start_task);
      ASSERT_NE(hasher, nullptr);
      hasher->extend(filled);
    }
    std::promise<std::optional<installer::PackageDigest>> digest;
    hasher->finish(filled,
                   [&digest](std::optional<installer::PackageDigest> d) { digest.set_value(d); });
    installer::PackageDigest expected{};
    crypto_generichash(expected.data(), expected.size(),
                       reinterpret_cast<const std::uint8_t*>(source.data()), filled, nullptr, 0);
    EXPECT_EQ(digest.get_future().get(), expected);
  }

  PackageBuffer buffer;
  ASSERT_TRUE(buffer.append(span_of(std::string_view(source).substr(0, std::size_t{8} << 20))));
  auto hasher = installer::PackageHasher::start(buffer.file(), start_task);
  ASSERT_NE(hasher, nullptr);
  hasher->extend(buffer.size());
  std::atomic<bool> handed_out = false;
  hasher->abandon();
  hasher->finish(buffer.size(),
                 [&handed_out](std::optional<installer::PackageDigest>) { handed_out = true; });
  std::weak_ptr<installer::PackageHasher> left = hasher;
  hasher.reset();
  // Its tasks let go of it once they see it abandoned.
  for (int i = 0; i < 3000 && !left.expired(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(left.expired());
  EXPECT_FALSE(handed_out);
}

class PackageDownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<testing::ScratchFolder>();
    keys_ = testing::make_key_pair(folder_->path(), "release");
    package_ = "MZ" + random_bytes((std::size_t{6} << 20) + 12345);
    const auto file = folder_->path() / "package.exe";
    testing::write_file(file, package_);
    prehashed_ = testing::base64_of(testing::sign_file(keys_, file, "version:1.2.3", false));
    legacy_ = testing::base64_of(testing::sign_file(keys_, file, "version:1.2.3", true));
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::unique_ptr<testing::ScratchFolder> folder_;
  static testing::KeyPair keys_;
  static std::string package_;
  static std::string prehashed_;
  static std::string legacy_;
};

std::unique_ptr<testing::ScratchFolder> PackageDownloadTest::folder_;
testing::KeyPair PackageDownloadTest::keys_;
std::string PackageDownloadTest::package_;
std::string PackageDownloadTest::prehashed_;
std::string PackageDownloadTest::legacy_;

// The body arrives in uneven pieces; the received package, the chunk reports and the verdict are
// the same for both signature kinds, and a package that differs from the signed one by one byte
// fails, whether its digest was computed on the way or afterwards.
TEST_F(PackageDownloadTest, VerifiesWhatArrivedAgainstBothSignatureKinds) {
  std::string tampered = package_;
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
  LoopbackServer server(LoopbackTransport::Tls, [&](const LoopbackRequest& r,
                                                    LoopbackConnection& c) {
    const std::string& body = r.target == "/tampered" ? tampered : package_;
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n")) {
      return;
    }
    std::size_t piece = 1000;
    for (std::size_t sent = 0; sent < body.size(); sent += piece, piece = piece * 3 % 700001 + 1) {
      if (!c.send(std::string_view(body).substr(sent, piece))) return;
    }
  });
  TaskRuntime runtime(2);
  const struct {
    const char* label;
    const std::string* signature;
    const char* target;
    bool digest_on_the_way;
    std::string error;  // empty: verified
  } cases[] = {
      {"prehashed", &prehashed_, "/package", true, ""},
      {"legacy", &legacy_, "/package", false, ""},
      {"prehashed, tampered", &prehashed_, "/tampered", true, "The signature verification failed"},
      {"legacy, tampered", &legacy_, "/tampered", false, "The signature verification failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AvailableUpdate update;
    update.version = "1.2.3";
    update.download_url = server.origin() + c.target;
    update.signature = *c.signature;
    update.settings.pubkey = keys_.public_key_base64();
    update.settings.user_agent = "tessora-updater/0.4.28";
    update.settings.client_hook = tessora::testing::trust_test_ca();

    std::uint64_t reported = 0;
    auto package = testing::fetch_package_now(
        update, runtime, [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
          EXPECT_GT(chunk, 0u);
          EXPECT_EQ(total, package_.size());
          reported += chunk;
        });
    ASSERT_TRUE(package.ok()) << package.error().describe();
    EXPECT_EQ(reported, package_.size());
    EXPECT_EQ(text_of(package->bytes()),
              std::string(c.target) == "/tampered" ? tampered : package_);
    EXPECT_EQ(package->digest().has_value(), c.digest_on_the_way);
    if (package->digest()) {
      installer::PackageDigest expected{};
      crypto_generichash(expected.data(), expected.size(), package->bytes().data(),
                         package->bytes().size(), nullptr, 0);
      EXPECT_EQ(*package->digest(), expected);
    }

    const auto verified = update.check_signature(*package);
    if (c.error.empty()) {
      EXPECT_TRUE(verified.ok()) << verified.error().describe();
    } else {
      ASSERT_FALSE(verified.ok());
      EXPECT_EQ(verified.error().describe(), c.error);
    }
  }
}

// A runtime that ends while a package is still arriving (the program shutting down during a
// download) leaves the transfer harmless: the rest of the body still arrives, and the download's
// ending is dropped with what it holds, never run. What was the runtime is then cleared, or is
// another runtime, as memory taken again would be.
TEST_F(PackageDownloadTest, ARuntimeThatEndsMidDownloadLetsTheRestArriveAndDropsTheEnding) {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::uint64_t reported = 0;
  const std::size_t half = package_.size() / 2;
  LoopbackServer server(
      LoopbackTransport::Plain, [&](const LoopbackRequest&, LoopbackConnection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(package_.size()) +
                    "\r\nConnection: close\r\n\r\n") ||
            !c.send(std::string_view(package_).substr(0, half))) {
          return;
        }
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return released; });
        }
        c.send(std::string_view(package_).substr(half));
      });
  const auto wait_until = [&](const std::function<bool()>& condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), condition);
  };

  const struct {
    const char* label;
    // Takes the ended runtime's memory again; returns the object made there, if any.
    TaskRuntime* (*take_again)(std::byte* storage);
  } reuses[] = {
      {"cleared",
       [](std::byte* storage) -> TaskRuntime* {
         std::memset(storage, 0, sizeof(TaskRuntime));
         return nullptr;
       }},
      {"another runtime",
       [](std::byte* storage) -> TaskRuntime* { return new (storage) TaskRuntime(2); }},
  };
  for (const auto& reuse : reuses) {
    // A prehashed signature has its digest computed by runtime tasks while the bytes arrive.
    for (const std::string* signature : {&prehashed_, &legacy_}) {
      SCOPED_TRACE(std::string(reuse.label) +
                   (signature == &prehashed_ ? ", prehashed" : ", legacy"));
      {
        std::lock_guard lock(mutex);
        released = false;
        reported = 0;
      }
      AvailableUpdate update;
      update.version = "1.2.3";
      update.download_url = server.origin() + "/package";
      update.signature = *signature;
      update.settings.pubkey = keys_.public_key_base64();

      const auto storage = std::make_unique<std::byte[]>(sizeof(TaskRuntime));
      auto* runtime = new (storage.get()) TaskRuntime(2);
      auto held = std::make_shared<int>(0);
      const std::weak_ptr<int> left = held;
      auto ended = std::make_shared<std::atomic<bool>>(false);
      update.fetch_package(
          *runtime,
          [&](std::uint64_t chunk, std::optional<std::uint64_t>) {
            std::lock_guard lock(mutex);
            reported += chunk;
            changed.notify_all();
          },
          [held = std::move(held), ended](Result<DownloadedPackage, UpdateError>) {
            *ended = true;
          });
      ASSERT_TRUE(wait_until([&] { return reported >= half; }));

      runtime->~TaskRuntime();
      TaskRuntime* successor = reuse.take_again(storage.get());
      {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
      }
      EXPECT_TRUE(wait_until([&] { return reported == package_.size(); }));
      // The ending is handed to the transfer loop's thread last; it lets go of it once dropped.
      for (int i = 0; i < 6000 && !left.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(left.expired()) << "the download's ending is still held";
      if (successor != nullptr) successor->~TaskRuntime();
      EXPECT_FALSE(*ended) << "the download's ending ran after its runtime had ended";
    }
  }
}

// The exit status of a download of `url` in a process whose files cannot grow past kFileLimit: 0
// when it ended with the body error of `url`, having reported everything up to the chunk that did
// not fit and not a whole receive buffer more.
constexpr std::size_t kFileLimit = std::size_t{4} << 20;

int download_under_file_limit(const std::string& url, const std::string& signature,
                              const std::string& pubkey) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{kFileLimit, kFileLimit};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  TaskRuntime runtime(2);
  AvailableUpdate update;
  update.version = "1.2.3";
  update.download_url = url;
  update.signature = signature;
  update.settings.pubkey = pubkey;
  std::uint64_t reported = 0;
  const auto package = testing::fetch_package_now(
      update, runtime,
      [&](std::uint64_t chunk, std::optional<std::uint64_t>) { reported += chunk; });
  const std::string expected = "request or response body error for url (" + url + ")";
  const std::string got = package.ok() ? "a package" : package.error().describe();
  std::fprintf(stderr, "outcome: %s; %llu bytes reported\n", got.c_str(),
               static_cast<unsigned long long>(reported));
  return got == expected && reported > kFileLimit / 2 && reported <= kFileLimit + (1 << 20) ? 0 : 1;
}

// A buffer that cannot grow stops the transfer at the chunk that did not fit, with the body error
// of the package's address, instead of reading the rest of the body. The memory file is held to
// a few MiB by the file size limit, in a process of its own.
TEST_F(PackageDownloadTest, ABufferThatCannotGrowStopsTheTransferWithTheBodyError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr std::size_t kBody = std::size_t{64} << 20;
  LoopbackServer server(
      LoopbackTransport::Plain, [&](const LoopbackRequest&, LoopbackConnection& c) {
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n"))
          return;
        const std::string piece(std::size_t{64} << 10, 'M');
        for (std::size_t sent = 0; sent < kBody; sent += piece.size()) {
          if (!c.send(piece)) return;
        }
      });
  for (const std::string* signature : {&prehashed_, &legacy_}) {
    SCOPED_TRACE(signature == &prehashed_ ? "prehashed" : "legacy");
    // The process of its own sets the suite up again and never tears it down: its folder goes
    // before it ends.
    EXPECT_EXIT(
        {
          const int outcome = download_under_file_limit(server.origin() + "/package", *signature,
                                                        keys_.public_key_base64());
          folder_.reset();
          std::_Exit(outcome);
        },
        ::testing::ExitedWithCode(0), "outcome: ");
  }
}

}  // namespace
}  // namespace tessora
