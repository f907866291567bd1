// kiv-invoke NAME JSON: runs one backend command with this machine's platform services, printing
// each event as {"event":NAME,"payload":PAYLOAD} in the order received, then the answer as
// {"ok":ANSWER} or {"error":TEXT}. Exit code 0 for both, 2 for a usage error.
#include <cstdio>
#include <mutex>
#include <string>

#include "kiv/desktop/backend.hpp"
#include "kiv/desktop/calls.hpp"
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
  const std::string name = argv[1];
  const auto answer = kiv::desktop::call_and_wait(*backend, name, *args);
  {
    std::lock_guard lock(mutex);
    if (!answer) {
      print("{\"error\":" + kiv::json::quote("command " + name + " not found") + "}");
      return 0;
    }
    print(answer->ok ? "{\"ok\":" + answer->text + "}"
                     : "{\"error\":" + kiv::json::quote(answer->text) + "}");
  }
  backend->wait_for_batches();
  return 0;
}
