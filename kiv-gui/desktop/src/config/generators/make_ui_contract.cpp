// Writes the UI's contract with the backend (a TypeScript module made from the command table,
// the batch events and the format table) to the path given. The file is rewritten only when its
// text changes, through a temporary file beside it, so build trees sharing one source tree never
// see half of it and the UI is not rebuilt for nothing.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "backend/ui_contract.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_ui_contract OUT.ts\n");
    return 2;
  }
  const fs::path out = argv[1];
  const std::string text = kiv::desktop::backend::ui_contract_typescript();
  {
    std::ifstream in(out, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (in && old.str() == text) return 0;
  }
  std::error_code ec;
  fs::create_directories(out.parent_path(), ec);
  fs::path tmp = out;
  tmp += ".tmp" + std::to_string(getpid());
  {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
      std::fprintf(stderr, "make_ui_contract: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  fs::rename(tmp, out, ec);
  if (ec) {
    std::fprintf(stderr, "make_ui_contract: cannot write %s: %s\n", out.c_str(),
                 ec.message().c_str());
    fs::remove(tmp, ec);
    return 1;
  }
  return 0;
}
