// Handing work to the GTK main loop from any thread, in the order it was handed over.
#pragma once

#include <functional>

namespace kiv::desktop::host {

// Queues fn on the default main context. Unlike g_main_context_invoke, it never runs fn at
// once on the main thread, so work posted from different threads keeps one order.
void post_to_main(std::function<void()> fn);

}  // namespace kiv::desktop::host
