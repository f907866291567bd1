// Script texts for event delivery and the services' page scripts.
#include "host/scripts.hpp"

#include <cstdint>
#include <cstdio>

#include "host/text_store.hpp"
#include "kiv/utf8.hpp"

namespace kiv::desktop::host {

std::string js_string_literal(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const kiv::LossyStep step = kiv::lossy_utf8_step(text, i);
    const size_t n = step.length;
    if (!step.valid) {
      out += "\\uFFFD";
      i += n;
      continue;
    }
    char c = text[i];
    // Only single-byte steps can be quotes, backslashes or control characters; longer steps are
    // copied or escaped below.
    if (n == 1) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
          out += "\\u003C";
          break;  // never "</script>" in a literal
        default:
          if (static_cast<uint8_t>(c) < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X",
                          static_cast<unsigned>(static_cast<uint8_t>(c)));
            out += buf;
          } else {
            out += c;
          }
      }
    } else if (n == 3 && text.substr(i, 3) == "\xE2\x80\xA8") {
      // U+2028 and U+2029 are escaped so the literal holds no raw line or paragraph separator,
      // which JavaScript engines have not always accepted inside a string literal.
      out += "\\u2028";
    } else if (n == 3 && text.substr(i, 3) == "\xE2\x80\xA9") {
      out += "\\u2029";
    } else {
      // Any other valid multi-byte sequence is copied byte for byte.
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out + "\"";
}

// The payload travels as a string literal and is parsed in the page, so its JSON is never run as
// script; payload "{}" for name "x" gives detail {event:"x",payload:{}}, and a payload that is not
// JSON makes JSON.parse throw in the page.
std::string event_dispatch_script(std::string_view name, std::string_view payload_json) {
  return "window.dispatchEvent(new CustomEvent(\"kiv:event\",{detail:{event:" +
         js_string_literal(name) + ",payload:JSON.parse(" + js_string_literal(payload_json) +
         ")}}));";
}

// Each event gets its own try/catch, so a listener that throws, or a bad payload, only logs and
// the rest of the batch still dispatches; an empty list gives an empty script.
std::string events_dispatch_script(const std::vector<PendingEvent>& events) {
  std::string out;
  for (const PendingEvent& e : events)
    out += "try{" + event_dispatch_script(e.name, e.payload_json) + "}catch(e){console.error(e);}";
  return out;
}

// The store's path prefix and the argument limit are spliced into the script text, so the page and
// the host test the same prefix and the same length.
std::string bridge_reply_script() {
  // Wraps postMessage on the handler's prototype: long arguments are posted ahead and named by a
  // path, answers under the reply prefix are fetched, and every answer resolves in the order the
  // host gave it.
  return R"JS((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.kiv;
  if (!handler) return;
  // Taken before any page script runs, so nothing stands between a long text and its fetch.
  var fetchAny = window.fetch.bind(window);
  // The text of the program's answer to a request, or a failure when the host refused it.
  function fetchText(url, init) {
    return fetchAny(url, init).then(function (r) {
      if (!r.ok) throw new Error(r.status);
      return r.text();
    });
  }
  function parse(reply) {
    if (typeof reply !== "string") return reply;
    if (!reply.startsWith(")JS" +
         std::string(kReplyPathPrefix) + R"JS(")) return JSON.parse(reply);
    // A big answer waits in the host under this path, streamed from the program's scheme.
    return fetchText(reply, { cache: "no-store" })
      .then(JSON.parse)
      .catch(function () { return { ok: false, error: "the answer could not be read" }; });
  }
  // Answers resolve in the order the host gave them, a fetched one in its place.
  var last = Promise.resolve();
  function inTurn(reply) {
    var answer = last.then(function () { return parse(reply); });
    last = answer.then(null, function () {});
    return answer;
  }
  // The host hands every answer over as the message of the reply's error, a plain text: it
  // makes no script values of its own.
  function answerText(error) {
    return error instanceof Error ? error.message : error;
  }
  // A longer argument text goes ahead through the program's scheme, as UTF-8 bytes this page
  // makes itself, and the call names it by the path the host answers; the host never converts
  // a long text on its main loop.
  var inlineLimit = )JS" +
         std::to_string(kInlineArgumentLimit) + R"JS(;
  function send(target, message) {
    var args = message && message.args;
    if (typeof args !== "string" || args.length <= inlineLimit) return post.call(target, message);
    return fetchText(")JS" +
         std::string(kArgumentPathPrefix) +
         R"JS(", { method: "POST", body: args, cache: "no-store" })
      .then(
        function (path) { return post.call(target, { kind: message.kind, name: message.name, args: path }); },
        function () { throw new Error(JSON.stringify({ ok: false, error: "the arguments could not be sent" })); }
      );
  }
  // On the prototype, so a handler object the web view makes anew answers the same way.
  var proto = Object.getPrototypeOf(handler);
  var post = proto.postMessage;
  Object.defineProperty(proto, "postMessage", {
    configurable: true,
    writable: true,
    value: function (message) {
      return send(this, message).then(inTurn, function (e) { return inTurn(answerText(e)); });
    },
  });
})();)JS";
}

// Sends left clicks on "_blank" links with an http, https, mailto or tel URL to shell.open; clicks
// already prevented, other buttons and other links keep their usual behaviour.
const char* const kShellPageScript = R"JS((function () {
  function onClick(e) {
    if (e.defaultPrevented || e.button !== 0) return;
    var el = e.target;
    while (el && !(el instanceof HTMLAnchorElement)) el = el.parentElement;
    if (!el || !el.href || el.target !== "_blank") return;
    var p = el.protocol;
    if (p !== "http:" && p !== "https:" && p !== "mailto:" && p !== "tel:") return;
    e.preventDefault();
    window.webkit.messageHandlers.kiv.postMessage({
      kind: "service", name: "shell.open", args: JSON.stringify({ path: el.href })
    }).then(function (r) { if (!r.ok) console.error(r.error); });
  }
  function install() { document.body.addEventListener("click", onClick); }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", install);
  else install();
})();)JS";

// Routes alert and confirm through the dialog service; confirm now resolves a Promise to a boolean
// instead of returning one, alert returns without waiting, and a failed confirm rejects with the
// service's error.
const char* const kDialogPageScript = R"JS((function () {
  var post = function (name, args) {
    return window.webkit.messageHandlers.kiv.postMessage({ kind: "service", name: name, args: JSON.stringify(args) });
  };
  window.alert = function (message) {
    post("dialog.message", { message: String(message === undefined ? "" : message) });
  };
  window.confirm = function (message) {
    return post("dialog.confirm", { message: String(message === undefined ? "" : message) }).then(function (r) {
      if (!r.ok) throw r.error;
      return r.value === true;
    });
  };
})();)JS";

}  // namespace kiv::desktop::host
