// kiv-bench-commands PREVIEW_JPEG PHOTO...: times the reading commands through the command
// handler, the program's way (calls on workers, decoded preview sources reused) beside running
// each call on the caller's thread with every preview decoded anew, in the same run.
//   preview   a repeated preview_pipeline of PREVIEW_JPEG after a change of the pipeline
//   thumbs    one make_thumbnail per PHOTO, all issued together, until the last answer
// Prints a tab-separated table: figure, way, median ms, min ms, max ms over the rounds.
// KIV_BENCH_ROUNDS sets the rounds (default 5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kiv/desktop/backend.hpp"
#include "kiv/desktop/calls.hpp"
#include "kiv/json.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using kiv::desktop::Backend;
using kiv::desktop::BackendOptions;

// Issues calls and waits for all of their answers; a failed call ends the program.
class Batch {
 public:
  void issue(Backend& backend, const std::string& name, const std::string& args_json) {
    auto args = kiv::json::parse(args_json);
    if (!args) fail("bad arguments: " + args_json);
    if (!calls_.issue(backend, name, *args)) fail(name + ": not a command");
    names_.push_back(name);
  }
  void wait() {
    const std::vector<kiv::desktop::CallAnswer> answers = calls_.wait();
    for (size_t i = 0; i < answers.size(); ++i) {
      if (!answers[i].ok) fail(names_[i] + ": " + answers[i].text);
    }
  }

 private:
  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "kiv-bench-commands: %s\n", why.c_str());
    std::exit(1);
  }
  kiv::desktop::PendingCalls calls_;
  std::vector<std::string> names_;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string quote(const std::string& s) { return kiv::json::quote(s); }

// The options column while a user drags the brightness slider: same size, new colour values.
std::string preview_args(const std::string& path, int step) {
  return "{\"path\":" + quote(path) +
         R"(,"pipeline":{"resize":{"mode":{"kind":"longest-edge","px":1920}},"effects":{"color":{"brightness":)" +
         std::to_string(5 + step) + R"(}}},"maxEdge":1024})";
}

std::string thumb_args(const std::string& path) {
  return "{\"path\":" + quote(path) + ",\"maxEdge\":128}";
}

struct Figure {
  std::string name, way;
  std::vector<double> ms;
};

void print(const Figure& f) {
  std::vector<double> v = f.ms;
  std::sort(v.begin(), v.end());
  std::printf("%s\t%s\t%.0f\t%.0f\t%.0f\n", f.name.c_str(), f.way.c_str(), v[v.size() / 2],
              v.front(), v.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kiv-bench-commands PREVIEW_JPEG PHOTO...\n");
    return 2;
  }
  const std::string preview = argv[1];
  const std::vector<std::string> photos(argv + 2, argv + argc);
  const char* rounds_text = std::getenv("KIV_BENCH_ROUNDS");
  const int rounds = std::max(1, rounds_text ? std::atoi(rounds_text) : 5);

  const BackendOptions ours{};
  const BackendOptions plain{true, 0, false};
  auto ours_backend = kiv::desktop::make_backend(kiv::desktop::make_system_platform(), {}, ours);
  auto plain_backend = kiv::desktop::make_backend(kiv::desktop::make_system_platform(), {}, plain);

  Figure preview_ours{"preview after a change", "workers + reuse", {}};
  Figure preview_plain{"preview after a change", "one at a time, no reuse", {}};
  const std::string together = std::to_string(photos.size()) + " thumbnails together";
  Figure thumbs_ours{together, "workers", {}};
  Figure thumbs_plain{together, "one at a time", {}};
  Figure slowest{"slowest single thumbnail", "alone", {}};

  // The first preview decodes the file; the timed ones follow a change of the options.
  {
    Batch first;
    first.issue(*ours_backend, "preview_pipeline", preview_args(preview, 0));
    first.wait();
  }
  for (int r = 0; r < rounds; ++r) {
    // The two ways take turns, so a passing load on the machine falls on both.
    for (int way = 0; way < 2; ++way) {
      Backend& backend = way == 0 ? *ours_backend : *plain_backend;
      Batch b;
      const auto start = Clock::now();
      b.issue(backend, "preview_pipeline", preview_args(preview, r + 1));
      b.wait();
      (way == 0 ? preview_ours : preview_plain).ms.push_back(ms_since(start));
    }
  }

  for (int r = 0; r < rounds; ++r) {
    double worst = 0;
    for (const std::string& p : photos) {
      Batch one;
      const auto start = Clock::now();
      one.issue(*plain_backend, "make_thumbnail", thumb_args(p));
      one.wait();
      worst = std::max(worst, ms_since(start));
    }
    slowest.ms.push_back(worst);
    for (int way = 0; way < 2; ++way) {
      Backend& backend = way == 0 ? *ours_backend : *plain_backend;
      Batch all;
      const auto start = Clock::now();
      for (const std::string& p : photos) all.issue(backend, "make_thumbnail", thumb_args(p));
      all.wait();
      (way == 0 ? thumbs_ours : thumbs_plain).ms.push_back(ms_since(start));
    }
  }

  std::printf("figure\tway\tmedian ms\tmin ms\tmax ms\n");
  for (const Figure* f : {&preview_ours, &preview_plain, &thumbs_ours, &thumbs_plain, &slowest})
    print(*f);
  return 0;
}
