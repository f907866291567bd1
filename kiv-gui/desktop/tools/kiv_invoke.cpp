// kiv-invoke NAME JSON: runs one backend command with this machine's platform services, printing
// each event as {"event":NAME,"payload":PAYLOAD} in the order received, then the answer as
// {"ok":ANSWER} or {"error":TEXT}. Exit code 0 for both, 2 for a usage error. JSON given as
// @PATH is read from that file (a batch of many files is longer than one argument may be).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "kiv/desktop/backend.hpp"
#include "kiv/desktop/calls.hpp"
#include "kiv/json.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kiv-invoke NAME JSON|@PATH\n");
    return 2;
  }
  std::string text = argv[2];
  if (!text.empty() && text[0] == '@') {
    std::ifstream file(text.substr(1), std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "kiv-invoke: cannot read %s\n", text.c_str() + 1);
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  auto args = kiv::json::parse(text);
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
