// Start hooks of the test build only (never in the shipped program): a page script from
// KIV_TEST_SCRIPT, test commands, a recording link opener and forced failures.
#pragma once

#include "app/run.hpp"

namespace kiv::desktop::app {

StartHooks test_hooks_from_environment();

}  // namespace kiv::desktop::app
