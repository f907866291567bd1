// The desktop program's entry: run does everything; the command line is not read.
#include "app/run.hpp"

#ifdef KIV_TEST_HOOKS
#include "app/test_hooks.hpp"
#endif

int main() {
#ifdef KIV_TEST_HOOKS
  return kiv::desktop::app::run(kiv::desktop::app::test_hooks_from_environment());
#else
  return kiv::desktop::app::run();
#endif
}
