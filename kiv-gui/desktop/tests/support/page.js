// The page side of the bridge for every script the test build runs in its page: the launcher
// (private-session) puts this file in front of the script. page.invoke(name, args) calls a
// backend command, page.service(name, args) a host service; args is an object, sent as its JSON
// text, or a text sent as it is. A refused call rejects with a page.Refusal, an Error whose
// message is the host's error text. (A declaration of the script's top level, not a property
// of window.)
const page = (() => {
  class Refusal extends Error {}
  const call = async (kind, name, args) => {
    const r = await window.webkit.messageHandlers.kiv.postMessage({
      kind,
      name,
      args: typeof args === "string" ? args : JSON.stringify(args || {}),
    });
    if (r.ok) return r.value;
    throw new Refusal(String(r.error));
  };
  return {
    Refusal,
    invoke: (name, args) => call("command", name, args),
    service: (name, args) => call("service", name, args),
  };
})();
