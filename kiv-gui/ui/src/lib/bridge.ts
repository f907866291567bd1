// The page's only road to the native side: commands, service operations and events, over the
// web view's message handler "kiv". Events arrive as "kiv:event" DOM events on window.

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

interface MessageHandler {
  postMessage(message: unknown): Promise<Reply | string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  }
}

function handler(): MessageHandler {
  const h = window.webkit?.messageHandlers?.kiv;
  if (!h) throw new Error("the native bridge is not available");
  return h;
}

async function send<T>(kind: "command" | "service", name: string, args: object): Promise<T> {
  // The host sends each reply as JSON text, which keeps the answer's key order.
  const raw: Reply | string = await handler().postMessage({ kind, name, args: JSON.stringify(args) });
  const reply: Reply = typeof raw === "string" ? (JSON.parse(raw) as Reply) : raw;
  if (reply.ok) return reply.value as T;
  // The message is the native side's text, unchanged: screens show it as it is.
  throw new Error(String(reply.error));
}

/** Calls one of the program's commands; rejects with an Error whose message is the command's error text. */
export function invoke<T>(command: string, args: object = {}): Promise<T> {
  return send<T>("command", command, args);
}

/** Calls a service operation ("dialog.open", "shell.open", ...), checked against the grants. */
export function callService<T>(operation: string, args: object = {}): Promise<T> {
  return send<T>("service", operation, args);
}

export interface BridgeEvent<T> {
  event: string;
  payload: T;
}

interface EventDetail {
  event: string;
  payload: unknown;
}

/** Subscribes to a native event; resolves to the function that ends the subscription. */
export async function listen<T>(event: string, onEvent: (e: BridgeEvent<T>) => void): Promise<() => void> {
  const listener = (e: Event) => {
    const detail = (e as CustomEvent<EventDetail>).detail;
    if (detail && detail.event === event) onEvent({ event, payload: detail.payload as T });
  };
  // Listen first: the host may deliver held events right after it accepts the subscription.
  window.addEventListener("kiv:event", listener);
  try {
    await callService("event.listen", { event });
  } catch (err) {
    window.removeEventListener("kiv:event", listener);
    throw err;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    window.removeEventListener("kiv:event", listener);
    callService("event.unlisten", { event }).catch((err: unknown) => console.error("[Corvela]", err));
  };
}
