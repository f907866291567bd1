// The synchronous commands on their workers: reading calls side by side, writing calls one at a
// time in call order, and the decoded sources that repeated previews reuse.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "backend/command_workers.hpp"
#include "backend/source_images.hpp"
#include "backend_harness.hpp"
#include "kiv/decode.hpp"

namespace kiv::desktop::test {
using namespace kiv::desktop::backend;
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Calls issued together: each answer lands in its own place.
class Calls {
 public:
  // An ASSERT failing here returns only from this helper, so the test goes on and the missing call
  // shows up later as a short or mismatched reply list.
  void issue(Backend& backend, const std::string& name, const std::string& args_json) {
    auto args = json::parse(args_json);
    ASSERT_TRUE(args.ok()) << args_json;
    ASSERT_TRUE(pending_.issue(backend, name, *args));
  }
  // Every answer, in the order the calls were issued.
  std::vector<Reply> wait() { return pending_.wait(); }

 private:
  // Every call issued through this object shares one PendingCalls, so a single wait() collects the
  // replies of all of them.
  PendingCalls pending_;
};

// The command name and its JSON argument text are kept as text, so the same call can be issued to
// two different backends and the replies compared.
struct Call {
  std::string name, args;
};

// Writes an image file of w x h in one colour, by its extension's format.
void write_image(const std::string& path, uint32_t w, uint32_t h, std::array<uint8_t, 3> rgb) {
  const Image img = kiv::test::solid_rgb(w, h, rgb);
  // Any path that does not end in ".bmp" is written as a PNG with fast compression, whatever its
  // extension.
  auto bytes = path.ends_with(".bmp") ? encode_bmp(img) : encode_png(img, PngCompression::fast);
  ASSERT_TRUE(bytes.ok());
  kiv::test::write_bytes(path, std::string(bytes->begin(), bytes->end()));
}

// Replies from many calls issued at once must equal, call for call, the replies from issuing the
// same calls one at a time.
TEST_F(BackendTest, ReadingCallsTogetherAnswerAsOneByOne) {
  const std::string dir = tmp.file("photos");
  // Four photos, 300, 340, 380 and 420 pixels wide (300 + 40 * i), each 200 high.
  for (int i = 0; i < 4; ++i) write_png(dir + "/p" + std::to_string(i) + ".png", 300 + 40 * i, 200);
  const std::string turned =
      R"({"resize":{"mode":{"kind":"width","px":150}},"rotate":"cw90","effects":{"round_radius":8}})";
  // Among the fixed calls, the thumbnail of a file that does not exist is included, so an error
  // reply is compared as well as successful ones.
  std::vector<Call> calls = {
      {"ping_core", "{}"},
      {"list_presets", "{}"},
      {"scan_folder", "{\"path\":" + q(dir) + ",\"recursive\":false}"},
      {"make_files", "{\"paths\":[" + q(dir + "/p1.png") + "]}"},
      {"make_thumbnail", "{\"path\":" + q(tmp.file("none.png")) + ",\"maxEdge\":64}"}};
  // Each photo adds three calls, so the list holds 5 + 4 * 3 = 17 calls.
  for (int i = 0; i < 4; ++i) {
    const std::string p = q(dir + "/p" + std::to_string(i) + ".png");
    calls.push_back({"make_thumbnail", "{\"path\":" + p + ",\"maxEdge\":100}"});
    calls.push_back(
        {"preview_pipeline", "{\"path\":" + p + ",\"pipeline\":" + turned + ",\"maxEdge\":90}"});
    calls.push_back(
        {"preview_pipeline",
         "{\"path\":" + p +
             R"(,"pipeline":{"resize":{"mode":{"kind":"scale","factor":0.5}}},"maxEdge":64})"});
  }
  // One by one, on the caller's thread and without reusing decoded sources.
  auto plain = make_backend(make_system_platform(), {}, BackendOptions{true, 0, false});
  std::vector<Reply> expected;
  for (const Call& c : calls) {
    // A fresh Calls for each call, so front() is the reply to that call alone.
    Calls one;
    one.issue(*plain, c.name, c.args);
    expected.push_back(one.wait().front());
  }
  // All at once, three times over, so the previews meet their own decoded sources.
  Calls together;
  // The fixture's backend gets all 17 calls three times without waiting in between, 51 calls in
  // flight.
  for (int round = 0; round < 3; ++round)
    for (const Call& c : calls) together.issue(*backend, c.name, c.args);
  const std::vector<Reply> got = together.wait();
  for (size_t i = 0; i < got.size(); ++i) {
    // Replies come back in issue order and the rounds are identical, so reply i pairs with call i
    // % 17; for example, reply 20 pairs with call 3, the make_files call.
    const Reply& want = expected[i % calls.size()];
    EXPECT_EQ(got[i].ok, want.ok) << calls[i % calls.size()].name;
    EXPECT_EQ(got[i].text, want.text) << calls[i % calls.size()].name;
  }
}

// Counts the calls that are inside the platform at once; each lingers a moment, so calls that
// could overlap do.
struct OverlapProbe {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  void visit() {
    // The pre-increment gives the count including this call.
    const int now = ++inside;
    int seen = most.load();
    // Raises most to now unless it already holds as much; a failed compare_exchange_weak reloads
    // seen, so the loop ends once seen >= now.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // The pause keeps this call inside long enough for an overlapping call to be counted with it.
    std::this_thread::sleep_for(1ms);
    --inside;
  }
};

// Only profile_dir and roaming_app_data_dir visit the probe; the other two lookups pass straight
// to the wrapped folders uncounted.
class ProbedFolders final : public KnownFolders {
 public:
  ProbedFolders(std::shared_ptr<KnownFolders> inner, OverlapProbe& probe)
      : inner_(std::move(inner)), probe_(probe) {}
  std::optional<std::string> profile_dir() const override {
    probe_.visit();
    return inner_->profile_dir();
  }
  std::optional<std::string> roaming_app_data_dir() const override {
    probe_.visit();
    return inner_->roaming_app_data_dir();
  }
  std::optional<std::string> program_path() const override { return inner_->program_path(); }
  std::optional<std::string> process_path_variable() const override {
    return inner_->process_path_variable();
  }

 private:
  std::shared_ptr<KnownFolders> inner_;
  // The probe is held by reference, so it must outlive this object; in the test it is a local
  // declared before the backend.
  OverlapProbe& probe_;
};

class ProbedRevealer final : public FileRevealer {
 public:
  explicit ProbedRevealer(OverlapProbe& probe) : probe_(probe) {}
  // Reveals nothing; it returns a default PlatformStatus, which the test then expects to answer
  // ok.
  PlatformStatus reveal(const std::string&, bool) override {
    probe_.visit();
    return {};
  }

 private:
  OverlapProbe& probe_;
};

TEST_F(BackendTest, WritingCallsNeverOverlapAndKeepTheirOrder) {
  OverlapProbe probe;
  Platform platform = make_system_platform();
  // The wrapped folders and the revealer feed one probe, so overlap is counted across every call
  // that reaches either of them.
  platform.folders = std::make_shared<ProbedFolders>(platform.folders, probe);
  platform.revealer = std::make_shared<ProbedRevealer>(probe);
  auto probed = make_backend(platform, {}, BackendOptions{false, 4, true});

  // Each conversion reads the file the one before it writes: issued together, they all
  // succeed only when each starts after the previous one has finished.
  const std::string src = tmp.file("chain/0.png");
  write_png(src, 64, 48);
  // The first step turns the 64x48 source into a file 60 pixels wide.
  const std::string pipeline = R"({"resize":{"mode":{"kind":"width","px":60},"no_upscale":false}})";
  Calls calls;
  // Each round issues a conversion, a preset save and a reveal, plus a delete on odd rounds: 6 * 3
  // + 3 = 21 calls.
  for (int i = 0; i < 6; ++i) {
    // Even steps use resize_one and odd steps resize_one_with_stats, so both commands are part of
    // the chain.
    const std::string command = i % 2 ? "resize_one_with_stats" : "resize_one";
    calls.issue(*probed, command,
                "{\"path\":" + q(tmp.file("chain/" + std::to_string(i) + ".png")) +
                    ",\"output\":" + q(tmp.file("chain/" + std::to_string(i + 1) + ".png")) +
                    ",\"pipeline\":" + pipeline + "}");
    calls.issue(*probed, "save_user_preset",
                "{\"preset\":{\"name\":\"p" + std::to_string(i) +
                    R"(","resize":{"mode":{"kind":"width","px":800}}}})");
    calls.issue(*probed, "reveal_in_explorer", "{\"path\":" + q(tmp.path()) + "}");
    if (i % 2)
      calls.issue(*probed, "delete_user_preset", "{\"name\":\"p" + std::to_string(i) + "\"}");
  }
  for (const Reply& r : calls.wait()) EXPECT_TRUE(r.ok) << r.text;
  // A maximum of 1 means no two probed calls were ever inside the platform at the same moment.
  EXPECT_EQ(probe.most.load(), 1);
  // The last file of the chain exists only if all six conversions ran in order.
  EXPECT_TRUE(fs::exists(tmp.file("chain/6.png")));
  // Saved, then the odd ones deleted, in the order called.
  std::set<std::string> left;
  // Presets p0 to p5 are saved and p1, p3 and p5 are deleted, each as the file of its name with a
  // .json extension.
  for (const auto& e : fs::directory_iterator(home + "/.config/kiv/presets"))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"p0.json", "p2.json", "p4.json"}));
}

TEST_F(BackendTest, APreviewAfterTheFileChangedShowsTheNewPixels) {
  const std::string bmp = tmp.file("photo.bmp");
  const std::string args =
      "{\"path\":" + q(bmp) +
      R"(,"pipeline":{"resize":{"mode":{"kind":"width","px":32}}},"maxEdge":64})";
  // A new backend for each call, so no decoded source carries over; its answer is the reference
  // for the current file.
  auto fresh = [&] {
    auto plain = make_backend(make_system_platform(), {}, BackendOptions{true, 0, false});
    Calls one;
    one.issue(*plain, "preview_pipeline", args);
    return one.wait().front().text;
  };
  write_image(bmp, 40, 30, {200, 10, 10});
  // This call goes through the fixture's backend, which may keep the decoded source for later
  // calls.
  const std::string red = ok("preview_pipeline", args);
  EXPECT_EQ(red, fresh());
  // The repeated preview may be served from the kept source, and it must still give the same text.
  EXPECT_EQ(ok("preview_pipeline", args), red);

  // Same size in bytes and the old modification time: the change time still tells.
  const auto stamp = fs::last_write_time(bmp);
  write_image(bmp, 40, 30, {10, 200, 10});
  // The new file has the same dimensions, and so the same byte size, and its old modification time
  // is put back.
  fs::last_write_time(bmp, stamp);
  const std::string green = ok("preview_pipeline", args);
  // This differs from red only if the backend saw the change despite the same size and
  // modification time.
  EXPECT_NE(green, red);
  EXPECT_EQ(green, fresh());

  // A new size.
  write_image(bmp, 80, 20, {10, 10, 200});
  // An 80x20 image; the pipeline still scales it to 32 pixels wide.
  const std::string blue = ok("preview_pipeline", args);
  EXPECT_NE(blue, green);
  EXPECT_EQ(blue, fresh());

  fs::remove(bmp);
  // After removal, the error text is checked exactly, including the operating system's message.
  EXPECT_EQ(err("preview_pipeline", args),
            "image decode/encode error: No such file or directory (os error 2)");
}

// A loader that counts its decodes.
struct CountingLoader {
  std::atomic<int> decodes{0};
  // The lambda captures this, so the CountingLoader must outlive every SourceImages built with its
  // loader.
  SourceImages::Loader loader() {
    return [this](const std::string& path, bool auto_orient) {
      ++decodes;
      return load_image_oriented(path, auto_orient);
    };
  }
};

TEST_F(BackendTest, SourcesAreReusedWithinTheirBound) {
  const std::string a = tmp.file("a.png"), b = tmp.file("b.png"), c = tmp.file("c.png");
  write_image(a, 40, 30, {1, 2, 3});  // 3600 bytes of RGB
  write_image(b, 40, 30, {4, 5, 6});
  write_image(c, 50, 30, {7, 8, 9});  // 4500 bytes
  CountingLoader count;
  // At most two entries and 8100 bytes; 8100 is exactly b (3600) plus c (4500).
  SourceImages sources(2, 8100, count.loader());

  auto first = sources.load(a, true);
  ASSERT_TRUE(first.ok());
  auto again = sources.load(a, true);
  ASSERT_TRUE(again.ok());
  // The same pointer: the kept image itself is shared, not decoded again.
  EXPECT_EQ(again->get(), first->get());
  EXPECT_EQ(count.decodes.load(), 1);
  // Orientation on and off are two sources.
  ASSERT_TRUE(sources.load(a, false).ok());
  EXPECT_EQ(count.decodes.load(), 2);
  EXPECT_EQ(sources.kept(), 2u);

  // Two sources taking turns stay kept; a third drops the least recently used.
  ASSERT_TRUE(sources.load(b, true).ok());  // a with orientation was used longest ago
  ASSERT_TRUE(sources.load(a, false).ok());
  ASSERT_TRUE(sources.load(b, true).ok());
  EXPECT_EQ(count.decodes.load(), 3);
  // Kept are a without orientation and b, in that order of use, so c evicts a without orientation,
  // leaving b and c.
  ASSERT_TRUE(sources.load(c, true).ok());
  EXPECT_EQ(sources.kept(), 2u);
  EXPECT_EQ(sources.kept_bytes(), 8100u);  // b and c
  ASSERT_TRUE(sources.load(b, true).ok());
  // The four decodes are a with orientation, a without, b and c; this load of b was a hit.
  EXPECT_EQ(count.decodes.load(), 4);
  ASSERT_TRUE(sources.load(a, true).ok());  // c, now the older, goes
  EXPECT_EQ(count.decodes.load(), 5);
  // b and a with orientation: 3600 + 3600.
  EXPECT_EQ(sources.kept_bytes(), 7200u);

  // An image larger than the whole bound is decoded every time and never kept.
  const std::string big = tmp.file("big.png");
  // 100 x 100 x 3 = 30000 bytes, far above the 8100-byte bound.
  write_image(big, 100, 100, {0, 0, 0});
  const int before = count.decodes.load();
  ASSERT_TRUE(sources.load(big, true).ok());
  ASSERT_TRUE(sources.load(big, true).ok());
  EXPECT_EQ(count.decodes.load(), before + 2);
  EXPECT_LE(sources.kept_bytes(), 8100u);

  // Errors are not kept, and a bound of no entries keeps nothing.
  const std::string missing = tmp.file("missing.png");
  EXPECT_FALSE(sources.load(missing, true).ok());
  EXPECT_FALSE(sources.load(missing, true).ok());
  // No entries allowed but a 1 GiB byte bound: the entry bound alone stops anything from being
  // kept.
  SourceImages none(0, 1u << 30, count.loader());
  const int now = count.decodes.load();
  ASSERT_TRUE(none.load(a, true).ok());
  ASSERT_TRUE(none.load(a, true).ok());
  EXPECT_EQ(count.decodes.load(), now + 2);
  EXPECT_EQ(none.kept(), 0u);
}

TEST_F(BackendTest, CallsForOneSourceShareItsDecode) {
  const std::string a = tmp.file("a.png");
  write_image(a, 40, 30, {1, 2, 3});
  std::atomic<int> decodes{0};
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  // The loader blocks until release, so all four loads are in progress while the first decode is
  // held.
  SourceImages sources(2, 1u << 20, [&](const std::string& path, bool orient) {
    ++decodes;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
    return load_image_oriented(path, orient);
  });
  std::vector<const Image*> seen(4);
  std::vector<std::thread> threads;
  std::atomic<int> started{0};
  for (int i = 0; i < 4; ++i) {
    // Each thread writes only its own slot of seen, so the vector needs no lock.
    threads.emplace_back([&, i] {
      ++started;
      auto r = sources.load(a, true);
      seen[i] = r.ok() ? r->get() : nullptr;
    });
  }
  while (started.load() < 4 || decodes.load() < 1) std::this_thread::yield();
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
  // One decode means the other three loads waited for it instead of decoding the file themselves.
  EXPECT_EQ(decodes.load(), 1);
  // Every thread got the same image.
  for (const Image* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_NE(seen[0], nullptr);
}

TEST(CommandWorkers, ReadingJobsRunSideBySideUpToTheirNumber) {
  std::mutex m;
  std::condition_variable cv;
  int running = 0, most = 0, finished = 0;
  bool release = false;
  {
    // Three workers for twenty jobs, each of which blocks until release.
    CommandWorkers workers(3);
    for (int i = 0; i < 20; ++i) {
      workers.run_reading([&] {
        std::unique_lock lock(m);
        most = std::max(most, ++running);
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        --running;
        ++finished;
        cv.notify_all();
      });
    }
    std::unique_lock lock(m);
    // While the first three jobs block, none of the other seventeen can start.
    cv.wait(lock, [&] { return running == 3; });
    // Once released, every job finishes; the later seventeen pass the wait at once.
    release = true;
    cv.notify_all();
    // Waiting for all twenty before the scope ends means no job still touches m, cv or the
    // counters when the workers are destroyed.
    cv.wait(lock, [&] { return finished == 20; });
  }
  // Three shows both that three jobs ran together and that no fourth ever joined them.
  EXPECT_EQ(most, 3);
}

TEST(CommandWorkers, QuickReadsGoBeforeAFolderOfThumbnails) {
  std::mutex m;
  std::condition_variable cv;
  bool busy = false, release = false;
  std::vector<std::string> order;
  {
    // A single worker runs the queued jobs one at a time, so the order in which they run can be
    // seen.
    CommandWorkers workers(1);
    // This job holds the only worker until release, so all later jobs queue behind it.
    workers.run_reading([&] {
      std::unique_lock lock(m);
      busy = true;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
    {
      std::unique_lock lock(m);
      // Waits until the blocking job is running before queueing the rest.
      cv.wait(lock, [&] { return busy; });
    }
    auto record = [&](std::string name) {
      // The name is captured by value; order, m and cv are captured by reference and are declared
      // outside the scope, so they outlive the workers.
      return [&order, &m, &cv, name] {
        std::lock_guard lock(m);
        order.push_back(name);
        cv.notify_all();
      };
    };
    for (const char* t : {"thumb 1", "thumb 2", "thumb 3"})
      workers.run_reading_after_others(record(t));
    workers.run_reading(record("preview"));
    workers.run_reading(record("ping"));
    std::unique_lock lock(m);
    release = true;
    cv.notify_all();
    cv.wait(lock, [&] { return order.size() == 5; });
  }
  // preview and ping run before the thumbnails even though they were queued later, and the
  // thumbnails keep their own order.
  EXPECT_EQ(order, (std::vector<std::string>{"preview", "ping", "thumb 1", "thumb 2", "thumb 3"}));
}

TEST(CommandWorkers, NoWorkersRunsEachJobAtOnce) {
  // With no workers, each job runs inside the call that submits it, so order is complete before
  // the check without any waiting.
  CommandWorkers workers(0);
  std::vector<int> order;
  workers.run_reading([&] { order.push_back(1); });
  workers.run_writing([&] { order.push_back(2); });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace kiv::desktop::test
