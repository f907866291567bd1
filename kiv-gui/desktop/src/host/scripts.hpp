// Script texts the host hands to the web view: event delivery and the services' page scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/event_queue.hpp"

namespace kiv::desktop::host {

// A JavaScript string literal (double quotes) holding text; bytes that are not valid UTF-8
// become U+FFFD as in kiv::lossy_utf8, line and paragraph separators are escaped.
std::string js_string_literal(std::string_view text);

// Dispatches a "kiv:event" CustomEvent on window with detail {event, payload}. The payload is
// handed over as text and parsed in the page, so no payload can run as script.
std::string event_dispatch_script(std::string_view name, std::string_view payload_json);
// Several events in one script, in their order, each its own DOM event: one that fails
// (a payload that is not JSON) is reported on the console and the others still go out.
std::string events_dispatch_script(const std::vector<PendingEvent>& events);

// The message handler's replies travel as JSON text, since the web view hands an object
// across with its keys in no fixed order; this makes postMessage answer the parsed reply again,
// keys in the order the native side wrote them. A reply that is a path of the reply store is
// fetched from there first.
std::string bridge_reply_script();
// Link-opening service: a click on a link that opens in a new browsing context with an http,
// https, mailto or tel address goes to the shell service instead.
extern const char* const kShellPageScript;
// Dialog service: alert becomes a native message (returns at once), confirm a native yes/no
// question whose promise resolves to the answer.
extern const char* const kDialogPageScript;

}  // namespace kiv::desktop::host
