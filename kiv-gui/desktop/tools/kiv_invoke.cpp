// kiv-invoke NAME JSON: runs one backend command with this machine's platform services, printing
// each event as {"event":NAME,"payload":PAYLOAD} in the order received, then the answer as
// {"ok":ANSWER} or {"error":TEXT}. Exit code 0 for both, 2 for a usage error.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "kiv/desktop/backend.hpp"
#include "kiv/json.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kiv-invoke NAME JSON\n");
    return 2;
  }
  auto args = kiv::json::parse(argv[2]);
  if (!args) {
    std::fprintf(stderr, "kiv-invoke: the arguments are not JSON: %s\n",
                 args.error().message.c_str());
    return 2;
  }

  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::string> line;
  auto print = [&](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  auto backend =
      kiv::desktop::make_backend([&](const std::string& event, const std::string& payload) {
        std::lock_guard lock(mutex);
        print("{\"event\":" + kiv::json::quote(event) + ",\"payload\":" + payload + "}");
      });
  kiv::desktop::Responder responder{[&](std::string answer) {
                                      std::lock_guard lock(mutex);
                                      line = "{\"ok\":" + answer + "}";
                                      answered.notify_all();
                                    },
                                    [&](std::string error) {
                                      std::lock_guard lock(mutex);
                                      line = "{\"error\":" + kiv::json::quote(error) + "}";
                                      answered.notify_all();
                                    }};
  const std::string name = argv[1];
  if (!backend->invoke_handler(name, *args, responder)) {
    print("{\"error\":" + kiv::json::quote("command " + name + " not found") + "}");
    return 0;
  }
  {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return line.has_value(); });
    print(*line);
  }
  backend->wait_for_batches();
  return 0;
}
