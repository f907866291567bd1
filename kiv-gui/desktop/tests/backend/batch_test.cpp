// resize_batch through invoke_handler: events per item, the summary, collisions.
#include <fcntl.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <utility>

#include "backend/batch_arena.hpp"
#include "backend/batch_events.hpp"
#include "backend/batch_hooks.hpp"
#include "backend/commands.hpp"
#include "backend/memory_gate.hpp"
#include "backend_harness.hpp"
#include "base/publish_hooks.hpp"
#include "kiv/pipeline.hpp"
#include "pipeline/memory_hooks.hpp"

namespace kiv::desktop::test {
using namespace kiv::desktop::backend;
namespace {

namespace fs = std::filesystem;

std::string files_json(const std::vector<std::string>& files) {
  std::string out = "[";
  for (size_t i = 0; i < files.size(); ++i) out += (i ? "," : "") + q(files[i]);
  return out + "]";
}

std::string batch_args(const std::vector<std::string>& files, const std::string& extra) {
  return "{\"input\":{\"files\":" + files_json(files) +
         R"(,"resize":{"mode":{"kind":"width","px":8}})" + extra + "}}";
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Swaps two names in one step, as another user who owns the folder above them can.
void exchange(const std::string& a, const std::string& b) {
  ASSERT_EQ(::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0)
      << std::strerror(errno);
}

TEST(BatchRootDir, DeepestCommonFolder) {
  const struct {
    std::vector<std::string> files;
    std::optional<std::string> root;
  } cases[] = {
      {{}, std::nullopt},
      {{"/a/x/1.jpg", "/a/y/2.jpg"}, "/a"},
      {{"/a/x/1.jpg"}, "/a/x"},
      {{"/a/x/1.jpg", "rel/2.jpg"}, "/"},
      {{"1.jpg", "/a/2.jpg"}, ""},
      {{"/", "/a.jpg"}, std::nullopt},
      {{"/a/b/c/1.jpg", "/a/b/2.jpg", "/a/b/c/d/3.jpg"}, "/a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(batch_root_dir(c.files), c.root) << files_json(c.files);
  }
}

TEST(BatchEvents, AHostThatRefusesAnEventLosesOnlyThatEvent) {
  std::vector<std::string> received;
  const EventSink host = [&](const std::string& name, const std::string& payload) {
    if (name == "batch:item-start") throw std::runtime_error("the main loop is gone");
    received.push_back(name + " " + payload);
  };
  const BatchEventSink events(host);
  BatchItemEvent item;
  item.path = "/a.png";
  EXPECT_NO_THROW(events.item_start(item));
  events.progress(BatchProgress{1, 1, "/a.png"});
  EXPECT_EQ(
      received,
      (std::vector<std::string>{R"(batch:progress {"done":1,"total":1,"current":"/a.png"})"}));
}

TEST_F(BackendTest, EmptyBatch) {
  const std::string answer = ok("resize_batch", batch_args({}, ""));
  EXPECT_EQ(answer.substr(0, 47), R"({"processed":0,"failed":0,"skipped":0,"elapsed_)");
  EXPECT_EQ(answer.substr(answer.size() - 12), R"("errors":[]})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "batch:done");
  EXPECT_EQ(events[0].payload, answer);
}

TEST_F(BackendTest, OneFailingFileAmongThree) {
  const std::string a = tmp.file("in/a.png"), c = tmp.file("in/c.png");
  const std::string missing = tmp.file("in/b.png");
  write_png(a, 16, 16);
  write_png(c, 16, 16);
  const std::string out = tmp.file("out");
  const std::string answer =
      ok("resize_batch", batch_args({a, missing, c}, ",\"output_dir\":" + q(out)));
  const std::string error = "image decode/encode error: No such file or directory (os error 2)";
  EXPECT_NE(answer.find(R"({"processed":2,"failed":1,"skipped":0,)"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"errors\":[[" + q(missing) + "," + q(error) + "]]"), std::string::npos);
  EXPECT_TRUE(fs::exists(out + "/a_resized.png"));
  EXPECT_TRUE(fs::exists(out + "/c_resized.png"));

  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events.back().name, "batch:done");
  // Per item: start, done, progress, in that order; payloads never hold a null.
  std::map<std::string, std::vector<std::string>> per_item;
  for (const auto& e : events) {
    EXPECT_EQ(e.payload.find("null"), std::string::npos) << e.payload;
    if (e.name == "batch:done") continue;
    auto path = json::parse(e.payload).value();
    const std::string key = path.find(e.name == "batch:progress" ? "current" : "path")->as_string();
    per_item[key].push_back(e.name);
  }
  for (const auto& [path, names] : per_item) {
    EXPECT_EQ(names,
              (std::vector<std::string>{"batch:item-start", "batch:item-done", "batch:progress"}))
        << path;
  }
  for (const auto& e : events) {
    if (e.name != "batch:item-done") continue;
    auto v = json::parse(e.payload).value();
    if (v.find("path")->as_string() == missing) {
      EXPECT_EQ(v.find("status")->as_string(), "failed");
      EXPECT_EQ(v.find("error")->as_string(), error);
      EXPECT_EQ(v.find("input_bytes")->token(), "0");
      EXPECT_EQ(v.find("output_path")->as_string(), out + "/b_resized.png");
      EXPECT_EQ(v.find("output_bytes"), nullptr);
    } else {
      EXPECT_EQ(v.find("status")->as_string(), "done");
      EXPECT_EQ(v.find("error"), nullptr);
      EXPECT_NE(v.find("output_bytes"), nullptr);
    }
  }
}

TEST_F(BackendTest, AnEmptyOutputDirWritesBesideTheInput) {
  // "" names no folder: the output goes beside its input, as with no output_dir, and is
  // reported by its whole path, not into the process's working folder.
  const std::string a = tmp.file("in/a.png");
  write_png(a, 16, 16);
  fs::create_directory(tmp.file("work"));
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp.file("work"));
  const std::string answer = ok("resize_batch", batch_args({a}, R"(,"output_dir":"")"));
  fs::current_path(cwd);
  EXPECT_NE(answer.find(R"({"processed":1,"failed":0,)"), std::string::npos) << answer;
  EXPECT_TRUE(fs::exists(tmp.file("in/a_resized.png")));
  EXPECT_TRUE(fs::is_empty(tmp.file("work")));
  for (const auto& e : events) {
    if (e.name != "batch:item-done") continue;
    EXPECT_EQ(json::parse(e.payload).value().find("output_path")->as_string(),
              tmp.file("in/a_resized.png"));
  }
}

TEST_F(BackendTest, TheLargestImagesStartFirst) {
  // Largest decoded size first; a file whose header cannot be read counts by its size on disk,
  // a missing one as empty. Start numbers follow the order items start; the summary's errors
  // stay in list order.
  const std::string small = tmp.file("in/small.png"), missing = tmp.file("in/missing.png");
  const std::string junk = tmp.file("in/junk.png"), large = tmp.file("in/large.png");
  write_png(small, 16, 16);                               // 1 KiB decoded
  kiv::test::write_bytes(junk, std::string(20000, 'x'));  // no header: 20000 bytes on disk
  write_png(large, 100, 100);                             // 40000 bytes decoded
  std::string answer;
  {
    // One worker: the order items are handed out is the order they start.
    tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    answer = ok("resize_batch",
                batch_args({small, missing, junk, large}, ",\"output_dir\":" + q(tmp.file("out"))));
  }
  EXPECT_NE(answer.find(R"({"processed":2,"failed":2,"skipped":0,)"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"errors\":[[" + q(missing) + ","), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"],[" + q(junk) + ","), std::string::npos) << answer;
  std::vector<std::string> starts;
  for (const auto& e : events) {
    if (e.name != "batch:item-start") continue;
    auto v = json::parse(e.payload).value();
    starts.push_back(v.find("path")->as_string());
    EXPECT_EQ(v.find("index")->token(), std::to_string(starts.size())) << e.payload;
  }
  EXPECT_EQ(starts, (std::vector<std::string>{large, junk, small, missing}));
}

TEST_F(BackendTest, AFileSlowToReadHoldsNoOtherItem) {
  // A 50 GB file named .jpg that holds nothing but a start marker, first in a list of ten small
  // PNGs. Its header is held until the ten PNGs are written (the wait gives up after a minute):
  // with every header read before the first item starts, none would start meanwhile. Then its
  // header and its decoder each stop after a bounded run of bytes without a marker, and the
  // item fails with that text.
  fs::create_directories(tmp.file("in"));
  const std::string huge = tmp.file("in/huge.jpg");
  kiv::test::write_bytes(huge, "\xff\xd8");
  ASSERT_EQ(::truncate(huge.c_str(), off_t{50'000'000'000}), 0);
  std::vector<std::string> files{huge};
  for (int i = 0; i < 10; ++i) {
    files.push_back(tmp.file("in/" + std::to_string(i) + ".png"));
    write_png(files.back(), 16, 16);
  }
  std::mutex hold;
  std::condition_variable published;
  size_t pngs_published = 0;
  bool gave_up = false;
  base::detail::PublishHooks publish;
  publish.before_publish = [&](const std::string&) {
    std::lock_guard lock(hold);
    ++pngs_published;
    published.notify_all();
  };
  detail::BatchHooks hooks;
  hooks.before_header = [&](const std::string& input) {
    if (input != huge) return;
    std::unique_lock lock(hold);
    gave_up =
        !published.wait_for(lock, std::chrono::minutes(1), [&] { return pngs_published == 10; });
  };
  base::detail::set_publish_hooks(&publish);
  detail::set_batch_hooks(&hooks);
  const std::string answer =
      ok("resize_batch", batch_args(files, ",\"output_dir\":" + q(tmp.file("out"))));
  detail::set_batch_hooks(nullptr);
  base::detail::set_publish_hooks(nullptr);
  EXPECT_FALSE(gave_up) << "the PNGs waited on the large file's header";
  EXPECT_NE(answer.find(R"({"processed":10,"failed":1,"skipped":0,)"), std::string::npos) << answer;
  const std::string error =
      "image decode/encode error: the JPEG file is damaged: more than 16 MiB of data without a "
      "marker";
  EXPECT_NE(answer.find("\"errors\":[[" + q(huge) + "," + q(error) + "]]"), std::string::npos)
      << answer;
}

TEST_F(BackendTest, ItemsAboveTheMemoryBudgetFailWithoutWritingAnything) {
  // Every item would need more than one image may use: each fails with the estimate's text
  // before allocating its target, the batch still ends, and nothing is written. (Admission
  // through the memory gate is tested on the gate itself.) The batch runs on a machine of 1 GiB
  // with no cgroup, so one image may take the 2 GiB floor, which the largest target towards a
  // PNG size is far above.
  MemorySources small_machine;
  small_machine.physical_bytes = 1ull << 30;
  small_machine.cgroup_root = tmp.file("no-cgroups");
  small_machine.self_cgroup = tmp.file("no-cgroups/self");
  ASSERT_EQ(item_memory_budget(small_machine), kMinItemMemoryBudgetBytes);
  PipelineOptions largest;
  largest.resize.mode = {ResizeKind::exact, 0, 0.0f, 16383, 16383};
  largest.resize.no_upscale = false;
  largest.save.format = OutputFormat::png;
  largest.save.target_size_kb = 100;
  ASSERT_GT(
      estimate_run_footprint(16, 16, PixelLayout::rgb8, largest, "x.png", kMinItemMemoryBudgetBytes)
          .bytes,
      kMinItemMemoryBudgetBytes);
  std::vector<std::string> files;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
    files.push_back(tmp.file(std::string("big/") + name));
    write_png(files.back(), 16, 16);
  }
  const std::string args =
      "{\"input\":{\"files\":" + files_json(files) +
      R"(,"resize":{"mode":{"kind":"exact","width":16383,"height":16383},"no_upscale":false},)"
      R"("save":{"format":"png","target_size_kb":100}}})";
  kiv::detail::set_machine_memory_sources(&small_machine);
  const std::string answer = ok("resize_batch", args);
  kiv::detail::set_machine_memory_sources(nullptr);
  EXPECT_NE(answer.find(R"({"processed":0,"failed":4,"skipped":0,)"), std::string::npos) << answer;
  EXPECT_NE(answer.find("other: encoding as PNG towards a size (16383 x 16383) would need about "),
            std::string::npos)
      << answer;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "batch:done");
  // Nothing but the inputs: no output and no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("big")), fs::directory_iterator()), 4);
}

TEST_F(BackendTest, SkipLeavesAnExistingOutputUntouched) {
  const std::string a = tmp.file("a.png"), b = tmp.file("b.png");
  write_png(a, 16, 16);
  write_png(b, 16, 16);
  kiv::test::write_bytes(tmp.file("a_resized.png"), "keep me");
  const std::string answer = ok("resize_batch", batch_args({a, b}, R"(,"conflict":"skip")"));
  EXPECT_NE(answer.find(R"({"processed":1,"failed":0,"skipped":1,)"), std::string::npos) << answer;
  EXPECT_EQ(kiv::test::read_bytes(tmp.file("a_resized.png")), "keep me");
  EXPECT_EQ(events.size(), 4u);  // the skipped file sends no event
}

TEST_F(BackendTest, ALinkAtTheOutputNameIsNeverWrittenThrough) {
  // A link planted at an item's output name: overwrite replaces the link itself, skip and
  // append-number count it as a file standing there, dangling or not. The file it names keeps
  // its bytes and no file appears where a dangling one points.
  const std::string a = tmp.file("in/a.png");
  write_png(a, 16, 16);
  const std::string victim = tmp.file("victim.png"), nowhere = tmp.file("nowhere.png");
  kiv::test::write_bytes(victim, "victim's own bytes");
  const std::string link = tmp.file("in/a_resized.png");
  const struct {
    const char* conflict;
    bool dangling;
    const char* summary;
    bool link_stays;
  } cases[] = {
      {"overwrite", false, R"({"processed":1,"failed":0,"skipped":0,)", false},
      {"overwrite", true, R"({"processed":1,"failed":0,"skipped":0,)", false},
      {"skip", false, R"({"processed":0,"failed":0,"skipped":1,)", true},
      {"skip", true, R"({"processed":0,"failed":0,"skipped":1,)", true},
      {"append-number", false, R"({"processed":1,"failed":0,"skipped":0,)", true},
      {"append-number", true, R"({"processed":1,"failed":0,"skipped":0,)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.conflict) + (c.dangling ? ", dangling" : ", to a file"));
    fs::remove(link);
    fs::remove(tmp.file("in/a_resized (1).png"));
    fs::create_symlink(c.dangling ? nowhere : victim, link);
    const std::string answer =
        ok("resize_batch", batch_args({a}, ",\"conflict\":" + q(c.conflict)));
    EXPECT_NE(answer.find(c.summary), std::string::npos) << answer;
    EXPECT_EQ(fs::is_symlink(link), c.link_stays);
    EXPECT_EQ(kiv::test::read_bytes(victim), "victim's own bytes");
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(fs::exists(tmp.file("in/a_resized (1).png")),
              std::string(c.conflict) == "append-number");
  }
}

TEST_F(BackendTest, AppendNumberGivesEveryItemItsOwnFile) {
  const std::string photo = tmp.file("in/photo.png");
  write_png(photo, 12, 12);
  // Fifty items that all map to out/photo_resized.png.
  const std::vector<std::string> files(50, photo);
  const std::string out = tmp.file("out");
  const std::string answer =
      ok("resize_batch",
         batch_args(files, ",\"output_dir\":" + q(out) + R"(,"conflict":"append-number")"));
  EXPECT_NE(answer.find(R"("processed":50,"failed":0)"), std::string::npos) << answer;
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 50);
  EXPECT_TRUE(fs::exists(out + "/photo_resized.png"));
  EXPECT_TRUE(fs::exists(out + "/photo_resized (49).png"));
}

TEST_F(BackendTest, OverwriteNeverLetsTwoItemsShareAnOutput) {
  const std::string a = tmp.file("x/a.png"), b = tmp.file("x/a.jpg");
  write_png(a, 16, 16);
  // The same input twice under keep-original: both items would write x/a.png.
  const std::string clash =
      ok("resize_batch", batch_args({a, a}, R"(,"naming":{"kind":"keep-original"})"));
  EXPECT_NE(clash.find(R"({"processed":1,"failed":1,"skipped":0,)"), std::string::npos) << clash;
  EXPECT_NE(clash.find("is also the output or the input of another file of this batch"),
            std::string::npos);

  // a.jpg converted to PNG under keep-original would replace a.png, another item's input.
  auto jpeg = encode_jpeg(kiv::test::gradient(16, 16, PixelLayout::rgb8), 90);
  ASSERT_TRUE(jpeg.ok());
  kiv::test::write_bytes(b, std::string(jpeg->begin(), jpeg->end()));
  events.clear();
  const std::string over =
      ok("resize_batch",
         batch_args({a, b}, R"(,"naming":{"kind":"keep-original"},"save":{"format":"png"})"));
  EXPECT_NE(over.find(R"({"processed":1,"failed":1,"skipped":0,)"), std::string::npos) << over;
  EXPECT_NE(over.find("[" + q(b) + ","), std::string::npos) << over;
}

TEST_F(BackendTest, NoItemWritesOntoAnotherItemsInputHoweverTheFolderIsSpelled) {
  // Numbered names: item 1 (x.png) is named p_2.png, which is item 0's input when the output
  // folder is the input folder. Each spelling of that folder, and an output name that is a hard
  // link to item 0's input, leaves item 0's original intact and fails item 1 with the guard's
  // text.
  const std::string in = tmp.file("in");
  const std::string first = in + "/p_2.png", second = in + "/x.png";
  write_png(first, 16, 16);
  write_png(second, 16, 16);
  const std::string original = kiv::test::read_bytes(first);
  fs::create_directory(in + "/sub");
  fs::create_directory_symlink(in, tmp.file("via"));
  fs::create_directory(tmp.file("hard"));
  fs::create_hard_link(first, tmp.file("hard/p_2.png"));
  const struct {
    const char* label;
    std::string output_dir;
  } cases[] = {
      {"a link to the input folder", tmp.file("via")},
      {"a spelling with ..", in + "/sub/.."},
      {"a spelling with .", in + "/."},
      {"a hard link at the name", tmp.file("hard")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string answer =
        ok("resize_batch",
           batch_args({first, second},
                      ",\"output_dir\":" + q(c.output_dir) +
                          R"(,"naming":{"kind":"numbered","prefix":"p","start":1,"padding":1})"));
    EXPECT_NE(answer.find(R"({"processed":1,"failed":1,"skipped":0,)"), std::string::npos)
        << answer;
    EXPECT_NE(answer.find("[[" + q(second) + "," +
                          q("other: the output file " + c.output_dir + "/p_2.png" +
                            " is also the output or the input of another file of this batch") +
                          "]]"),
              std::string::npos)
        << answer;
    EXPECT_EQ(kiv::test::read_bytes(first), original);
    fs::remove(in + "/p_1.png");
    fs::remove(tmp.file("hard/p_1.png"));
  }
}

TEST_F(BackendTest, TheImageWatermarkIsNeverReplacedByTheBatchThatUsesIt) {
  // The watermark at out/logo.png and an input in/logo.png written to out/ under its own name:
  // that item fails with the guard's text and the watermark keeps its bytes for the others.
  const std::string a = tmp.file("in/a.png"), logo = tmp.file("in/logo.png"),
                    b = tmp.file("in/b.png"), mark = tmp.file("out/logo.png");
  for (const auto& f : {a, logo, b}) write_png(f, 16, 16);
  write_png(mark, 4, 4);
  const std::string original = kiv::test::read_bytes(mark);
  const std::string answer = ok(
      "resize_batch",
      batch_args({a, logo, b},
                 ",\"output_dir\":" + q(tmp.file("out")) +
                     R"(,"naming":{"kind":"keep-original"},"effects":)"
                     R"({"image_watermark":{"path":)" +
                     q(mark) + R"(,"scale_pct":50,"position":"center","opacity":1,"padding":0}})"));
  EXPECT_EQ(kiv::test::read_bytes(mark), original);
  EXPECT_NE(answer.find(R"({"processed":2,"failed":1,"skipped":0,)"), std::string::npos) << answer;
  EXPECT_NE(answer.find("[[" + q(logo) + "," +
                        q("other: the output file " + mark +
                          " is also the output or the input of another file of this batch") +
                        "]]"),
            std::string::npos)
      << answer;
}

TEST_F(BackendTest, TheGuardKnowsTheFileAnInputWithDotDotAfterALinkReads) {
  // "in/l/../p_2.png" with l a link to other/deep reads other/p_2.png, though its spelling made
  // normal as text says in/p_2.png. Item 1 (other/x.png) is named p_2.png beside its input:
  // that is item 0's file, so item 1 fails with the guard's text and item 0's original keeps
  // its bytes.
  fs::create_directories(tmp.file("other/deep"));
  fs::create_directory(tmp.file("in"));
  fs::create_directory_symlink(tmp.file("other/deep"), tmp.file("in/l"));
  write_png(tmp.file("other/p_2.png"), 16, 16);
  write_png(tmp.file("other/x.png"), 16, 16);
  const std::string original = kiv::test::read_bytes(tmp.file("other/p_2.png"));
  const std::string first = tmp.file("in/l/../p_2.png"), second = tmp.file("other/x.png");
  const std::string answer =
      ok("resize_batch",
         batch_args({first, second},
                    R"(,"naming":{"kind":"numbered","prefix":"p","start":1,"padding":1})"));
  EXPECT_EQ(kiv::test::read_bytes(tmp.file("other/p_2.png")), original);
  EXPECT_NE(answer.find("[[" + q(second) + "," +
                        q("other: the output file " + tmp.file("other/p_2.png") +
                          " is also the output or the input of another file of this batch") +
                        "]]"),
            std::string::npos)
      << answer;
}

TEST_F(BackendTest, InputsAreMadeAbsoluteWithoutChangingTheFileTheyName) {
  // Every output lands beside the file its input reads, or under output_dir by the mirror rule:
  // never outside output_dir for an input written with ".." or relative beside absolute ones,
  // and never beside a folder that a ".." after a link only seems to lead to (img/lnk/../d.png
  // with lnk a link to other/dir reads other/d.png).
  write_png(tmp.file("in/a/x.png"), 16, 16);
  write_png(tmp.file("escape/y.png"), 16, 16);
  fs::create_directories(tmp.file("other/dir"));
  fs::create_directory(tmp.file("img"));
  fs::create_directory_symlink(tmp.file("other/dir"), tmp.file("img/lnk"));
  write_png(tmp.file("other/d.png"), 16, 16);
  write_png(tmp.file("img/e.png"), 16, 16);
  const struct {
    const char* label;
    std::vector<std::string> files;
    bool from_tmp;  // relative inputs are read from the test's folder
    std::optional<std::string> output_dir;
    std::vector<std::string> written, not_written;
  } cases[] = {
      {"dot-dot into a sibling folder",
       {tmp.file("in/a/x.png"), tmp.file("in/a/../../escape/y.png")},
       false,
       "out1",
       {"out1/in/a/x_resized.png", "out1/escape/y_resized.png"},
       {"escape/y_resized.png"}},
      {"a relative input beside an absolute one",
       {"in/a/x.png", tmp.file("escape/y.png")},
       true,
       "out2",
       {"out2/in/a/x_resized.png", "out2/escape/y_resized.png"},
       {"escape/y_resized.png"}},
      {"dot-dot after a link, beside the input",
       {tmp.file("img/lnk/../d.png")},
       false,
       std::nullopt,
       {"other/d_resized.png"},
       {"img/d_resized.png"}},
      {"dot-dot after a link, under output_dir",
       {tmp.file("img/lnk/../d.png"), tmp.file("img/e.png")},
       false,
       "out3",
       {"out3/other/d_resized.png", "out3/img/e_resized.png"},
       {"out3/d_resized.png", "img/d_resized.png"}},
  };
  const fs::path cwd = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    events.clear();
    if (c.from_tmp) fs::current_path(tmp.path());
    const std::string answer = ok(
        "resize_batch",
        batch_args(c.files, c.output_dir ? ",\"output_dir\":" + q(tmp.file(*c.output_dir)) : ""));
    fs::current_path(cwd);
    EXPECT_NE(answer.find(R"("failed":0,)"), std::string::npos) << answer;
    for (const auto& f : c.written) EXPECT_TRUE(fs::exists(tmp.file(f))) << f;
    for (const auto& f : c.not_written) EXPECT_FALSE(fs::exists(tmp.file(f))) << f;
    for (const auto& f : c.written) fs::remove(tmp.file(f));
  }
}

TEST_F(BackendTest, ANameTakenWhileTheItemRunsIsNeverReplaced) {
  // Another program creates the output's name between the item's look at it and the moment its
  // file is published: skip gives the item up, append-number moves on to the next number, and
  // what the other program put there stays. A link planted there counts the same.
  const std::string a = tmp.file("in/a.png");
  write_png(a, 16, 16);
  kiv::test::write_bytes(tmp.file("victim"), "victim's own bytes");
  const std::string target = tmp.file("out/a_resized.png");
  for (const bool plant_link : {false, true}) {
    for (const char* conflict : {"skip", "append-number"}) {
      SCOPED_TRACE(std::string(conflict) + (plant_link ? ", a link" : ", a file"));
      fs::remove_all(tmp.file("out"));
      events.clear();
      base::detail::PublishHooks hooks;
      hooks.before_publish = [&](const std::string& path) {
        if (path != target || fs::exists(fs::symlink_status(target))) return;
        if (plant_link) {
          fs::create_symlink(tmp.file("victim"), target);
        } else {
          kiv::test::write_bytes(target, "theirs");
        }
      };
      base::detail::set_publish_hooks(&hooks);
      const std::string answer =
          ok("resize_batch", batch_args({a}, ",\"output_dir\":" + q(tmp.file("out")) +
                                                 ",\"conflict\":" + q(conflict)));
      base::detail::set_publish_hooks(nullptr);
      EXPECT_EQ(kiv::test::read_bytes(tmp.file("victim")), "victim's own bytes");
      if (plant_link) {
        EXPECT_TRUE(fs::is_symlink(target));
      } else {
        EXPECT_EQ(kiv::test::read_bytes(target), "theirs");
      }
      if (std::string(conflict) == "skip") {
        EXPECT_NE(answer.find(R"({"processed":0,"failed":0,"skipped":1,)"), std::string::npos)
            << answer;
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("out")), fs::directory_iterator()),
                  1);
        // The item had announced itself: its report closes it as skipped, without sizes.
        for (const auto& e : events) {
          if (e.name != "batch:item-done") continue;
          auto v = json::parse(e.payload).value();
          EXPECT_EQ(v.find("status")->as_string(), "skipped");
          EXPECT_EQ(v.find("output_bytes"), nullptr);
          EXPECT_EQ(v.find("error"), nullptr);
        }
      } else {
        EXPECT_NE(answer.find(R"({"processed":1,"failed":0,"skipped":0,)"), std::string::npos)
            << answer;
        EXPECT_TRUE(fs::is_regular_file(tmp.file("out/a_resized (1).png")));
        // The item's report names the file it wrote.
        bool reported = false;
        for (const auto& e : events) {
          if (e.name != "batch:item-done") continue;
          reported = json::parse(e.payload).value().find("output_path")->as_string() ==
                     tmp.file("out/a_resized (1).png");
        }
        EXPECT_TRUE(reported);
      }
    }
  }
}

TEST_F(BackendTest, ABatchWritesOnlyIntoTheOutputFolderItStartedWith) {
  // The output folder swapped for a link to another folder once the first item is about to be
  // published, or a sub-folder below it that is a link: no file where the links lead is
  // replaced. The swapped folder gets every output; the item whose sub-folder is a link fails.
  const std::string a = tmp.file("in/a.png"), b = tmp.file("in/b.png"),
                    c = tmp.file("in/sub/c.png");
  for (const auto& f : {a, b, c}) write_png(f, 16, 16);
  const std::string out = tmp.file("out"), moved = tmp.file("moved");
  const std::vector<std::string> victims = {"a_resized.png", "b_resized.png", "sub/c_resized.png"};
  fs::create_directories(tmp.file("victim/sub"));
  const struct {
    const char* label;
    bool swap_folder;  // else out/sub is a link to victim/sub from the start
    const char* summary;
    std::vector<std::string> written;
  } cases[] = {
      {"the output folder swapped",
       true,
       R"({"processed":3,"failed":0,"skipped":0,)",
       {"moved/a_resized.png", "moved/b_resized.png", "moved/sub/c_resized.png"}},
      {"a sub-folder that is a link",
       false,
       R"({"processed":2,"failed":1,"skipped":0,)",
       {"out/a_resized.png", "out/b_resized.png"}},
  };
  for (const auto& c_ : cases) {
    SCOPED_TRACE(c_.label);
    fs::remove_all(out);
    fs::remove_all(moved);
    fs::create_directory(out);
    for (const auto& v : victims) {
      kiv::test::write_bytes(tmp.file("victim/" + v), "victim's own bytes");
    }
    if (!c_.swap_folder) fs::create_directory_symlink(tmp.file("victim/sub"), out + "/sub");
    bool swapped = false;
    base::detail::PublishHooks hooks;
    hooks.before_publish = [&](const std::string&) {
      if (!c_.swap_folder || std::exchange(swapped, true)) return;
      fs::rename(out, moved);
      fs::create_directory_symlink(tmp.file("victim"), out);
    };
    base::detail::set_publish_hooks(&hooks);
    const std::string answer =
        ok("resize_batch", batch_args({a, b, c}, ",\"output_dir\":" + q(out)));
    base::detail::set_publish_hooks(nullptr);
    EXPECT_NE(answer.find(c_.summary), std::string::npos) << answer;
    for (const auto& v : victims) {
      EXPECT_EQ(kiv::test::read_bytes(tmp.file("victim/" + v)), "victim's own bytes") << v;
    }
    for (const auto& w : c_.written) EXPECT_TRUE(fs::is_regular_file(tmp.file(w))) << w;
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(tmp.file("victim")),
                            fs::recursive_directory_iterator()),
              4);  // the three files and victim/sub
    if (!c_.swap_folder) {
      // The error names the link and says why the output does not go there.
      EXPECT_NE(answer.find("[[" + q(c) + "," +
                            q("I/O error at \"" + out +
                              "/sub\": the folder is a symbolic link; outputs are never written "
                              "through links") +
                            "]]"),
                std::string::npos)
          << answer;
    }
  }
}

TEST_F(BackendTest, AnItemReadsAndWritesInTheOneFolderItOpenedForItsInput) {
  // Without output_dir, another user who owns the folder above the inputs swaps the inputs'
  // folder with a link to a folder of the victim's holding a private picture of the same name:
  // once the item has started, before it reads, or between its read and its write. The item
  // reads its own input and writes beside it: nothing is read through the link, nothing is
  // written where it leads.
  const std::string shared = tmp.file("shared"), in = shared + "/in", aside = shared + "/aside";
  const std::string mine = tmp.file("mine");
  const struct {
    const char* label;
    bool at_start;  // else when the write begins
  } cases[] = {
      {"swapped once the item has started", true},
      {"swapped between its read and its write", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(shared);
    fs::remove_all(mine);
    write_png(in + "/a.png", 16, 16);
    write_png(mine + "/a.png", 32, 16);
    kiv::test::write_bytes(mine + "/a_resized.png", "victim's own bytes");
    fs::create_directory_symlink(mine, aside);
    bool swapped = false;
    const auto swap = [&] {
      if (!std::exchange(swapped, true)) exchange(in, aside);
    };
    on_event = [&](const Event& e) {
      if (c.at_start && e.name == "batch:item-start") swap();
    };
    base::detail::PublishHooks hooks;
    hooks.before_writing = [&](const std::string&) {
      if (!c.at_start) swap();
    };
    base::detail::set_publish_hooks(&hooks);
    const std::string answer = ok("resize_batch", batch_args({in + "/a.png"}, ""));
    base::detail::set_publish_hooks(nullptr);
    on_event = nullptr;
    EXPECT_TRUE(swapped);
    EXPECT_NE(answer.find(R"({"processed":1,"failed":0,"skipped":0,)"), std::string::npos)
        << answer;
    // The input's folder, now under the other name, holds the output of its own picture.
    EXPECT_EQ(read_image_size(aside + "/a_resized.png"), std::make_pair(8u, 8u));
    EXPECT_EQ(kiv::test::read_bytes(mine + "/a_resized.png"), "victim's own bytes");
    EXPECT_EQ(names_in(mine), (std::vector<std::string>{"a.png", "a_resized.png"}));
  }
}

TEST_F(BackendTest, NamesAreLookedAtInTheOutputFolderTheBatchHolds) {
  // The output folder swapped for a link to a folder that holds the items' output names once
  // the first item has started: skip and append-number look at the names in the folder the
  // batch holds, not where the link leads, so the second item is neither skipped nor numbered.
  const std::string a = tmp.file("in/a.png"), b = tmp.file("in/b.png");
  write_png(a, 16, 16);
  write_png(b, 16, 16);
  const std::string out = tmp.file("out"), aside = tmp.file("aside"), victim = tmp.file("victim");
  const std::vector<std::string> names = {"a_resized.png", "b_resized.png"};
  for (const char* conflict : {"skip", "append-number"}) {
    SCOPED_TRACE(conflict);
    for (const auto& f : {out, aside, victim}) fs::remove_all(f);
    fs::create_directories(out);
    fs::create_directories(victim);
    for (const auto& n : names) kiv::test::write_bytes(victim + "/" + n, "victim's own bytes");
    fs::create_directory_symlink(victim, aside);
    bool swapped = false;
    on_event = [&](const Event& e) {
      if (e.name == "batch:item-start" && !std::exchange(swapped, true)) exchange(out, aside);
    };
    std::string answer;
    {
      // One worker: the second item claims its name after the swap.
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      answer = ok("resize_batch",
                  batch_args({a, b}, ",\"output_dir\":" + q(out) + ",\"conflict\":" + q(conflict)));
    }
    on_event = nullptr;
    EXPECT_TRUE(swapped);
    EXPECT_NE(answer.find(R"({"processed":2,"failed":0,"skipped":0,)"), std::string::npos)
        << answer;
    EXPECT_EQ(names_in(aside), names);  // the folder the batch started with
    EXPECT_EQ(names_in(victim), names);
    for (const auto& n : names) {
      EXPECT_EQ(kiv::test::read_bytes(victim + "/" + n), "victim's own bytes") << n;
    }
  }
}

TEST_F(BackendTest, AnItemThatThrowsFailsWithTheStrayExceptionText) {
  // The publishing seam plays a part of the item's work that throws; the item fails with the
  // text and the batch goes on.
  const std::string a = tmp.file("in/a.png");
  write_png(a, 16, 16);
  const struct {
    std::function<void()> fail;
    const char* text;
  } cases[] = {
      {[] { throw std::runtime_error("the disk went away"); }, "other: the disk went away"},
      {[] { throw 42; }, "other: unknown failure"},
  };
  for (const auto& c : cases) {
    base::detail::PublishHooks hooks;
    hooks.before_publish = [&](const std::string&) { c.fail(); };
    base::detail::set_publish_hooks(&hooks);
    const std::string answer =
        ok("resize_batch", batch_args({a}, ",\"output_dir\":" + q(tmp.file("out"))));
    base::detail::set_publish_hooks(nullptr);
    EXPECT_NE(answer.find(R"({"processed":0,"failed":1,"skipped":0,)"), std::string::npos)
        << answer;
    EXPECT_NE(answer.find("\"errors\":[[" + q(a) + "," + q(c.text) + "]]"), std::string::npos)
        << answer;
  }
}

TEST_F(BackendTest, AFailureOutsideTheItemsAnswersAsAFailedTask) {
  // A standard exception's text is quoted after "with message"; any other throw has none.
  const struct {
    std::function<void()> fail;
    const char* answer;
  } cases[] = {
      {[] { throw std::runtime_error("the answer cannot be sent"); },
       R"(task [0-9]+ panicked with message "the answer cannot be sent")"},
      {[] { throw 42; }, R"(task [0-9]+ panicked)"},
  };
  for (const auto& c : cases) {
    std::mutex m;
    std::optional<std::string> rejected;
    Responder responder{[&](std::string) { c.fail(); },
                        [&](std::string e) {
                          std::lock_guard lock(m);
                          rejected = std::move(e);
                        }};
    ASSERT_TRUE(backend->invoke_handler("resize_batch", json::parse(batch_args({}, "")).value(),
                                        responder));
    backend->wait_for_batches();  // returns: the batch counts as finished
    std::lock_guard lock(m);
    ASSERT_TRUE(rejected.has_value());
    EXPECT_TRUE(std::regex_match(*rejected, std::regex(c.answer))) << *rejected;
  }
}

TEST_F(BackendTest, TheBatchsItemsRunBelowTheWindowsPriority) {
  // Each item announces itself from the thread that runs it: that thread is at the batch's
  // niceness, whether a pool worker or the batch's own, and the calling thread, which stands
  // for the window's, keeps its own.
  std::vector<std::string> files;
  for (int i = 0; i < 24; ++i) {
    files.push_back(tmp.file("in/" + std::to_string(i) + ".png"));
    write_png(files.back(), 64, 64);
  }
  errno = 0;
  const int window = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  ASSERT_EQ(errno, 0);
  std::mutex m;
  std::vector<int> niceness;
  Platform platform = make_system_platform();
  platform.revealer = revealer;
  auto watched = make_backend(platform, [&](const std::string& event, const std::string&) {
    if (event != "batch:item-start") return;
    const int seen = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::lock_guard lock(m);
    niceness.push_back(seen);
  });
  PendingCalls calls;
  ASSERT_TRUE(
      calls.issue(*watched, "resize_batch",
                  json::parse(batch_args(files, ",\"output_dir\":" + q(tmp.file("out")))).value()));
  EXPECT_TRUE(calls.wait().front().ok);
  watched->wait_for_batches();
  EXPECT_EQ(niceness, std::vector<int>(files.size(), std::min(19, window + kBatchNiceStep)));
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), window);
}

}  // namespace
}  // namespace kiv::desktop::test
