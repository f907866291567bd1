// A stand-in for the native side, speaking the real message format: the page posts
// {kind, name, args} (args as JSON text) to the "kiv" message handler and gets {ok, value} or
// {ok: false, error}; events arrive as "kiv:event" DOM events. Every call is recorded with its
// parsed arguments. Commands and services answer from handlers that each test may replace.
//
// In Vitest (jsdom): `const bridge = installFakeBridge()` puts it on window directly.
// In browser tests the bench (browser/bench.ts) runs the same object in Node and forwards the
// page's messages to it.
import type { CommandAnswer } from "../lib/commands";
import type { CommandName } from "../lib/contract";
import type { BatchSummary, FileInfo } from "../lib/types";
import { builtinPresets, fileInfo, isSupportedImage, tinyPng } from "./fixtures";

export interface BridgeMessage {
  kind: "command" | "service";
  name: string;
  args: string;
}

export type Reply = { ok: true; value: unknown } | { ok: false; error: string };

export interface RecordedCall {
  kind: "command" | "service";
  name: string;
  /** The arguments as parsed from the JSON text (undefined when they were not JSON). */
  args: Record<string, unknown>;
  /** The JSON text exactly as sent. */
  text: string;
}

/** A handler answers a value (or a promise of one); throwing rejects the call with the message. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Handler = (args: any, call: RecordedCall) => unknown;

type CommandHandlers = { [C in CommandName]?: (args: any, call: RecordedCall) => CommandAnswer<C> | Promise<CommandAnswer<C>> }; // eslint-disable-line @typescript-eslint/no-explicit-any

function defaultCommands(): Record<CommandName, Handler> {
  return {
    ping_core: () => ({ version: "1.1.0", greeting: "kiv-core is alive ✓" }),
    list_presets: () => builtinPresets(),
    scan_folder: () => [] as FileInfo[],
    make_files: (a: { paths: string[] }) => a.paths.filter(isSupportedImage).map((p) => fileInfo(p)),
    make_thumbnail: () => tinyPng,
    preview_pipeline: () => tinyPng,
    resize_one: () => null,
    resize_one_with_stats: (a: { path: string; output: string }) => ({
      input_bytes: 2000,
      output_bytes: 1000,
      output_path: a.output,
      elapsed_ms: 5,
    }),
    resize_batch: (a: { input: { files: string[] } }): BatchSummary => ({
      processed: a.input.files.length,
      failed: 0,
      skipped: 0,
      elapsed_ms: 10,
      errors: [],
    }),
    reveal_in_explorer: () => null,
    get_app_dirs: () => ({
      config_dir: "/home/user/.config/kiv",
      presets_dir: "/home/user/.config/kiv/presets",
      log_dir: "/home/user/.config/kiv/logs",
    }),
    save_user_preset: (a: { preset: { name: string } }) => `/home/user/.config/kiv/presets/${a.preset.name}.json`,
    delete_user_preset: () => null,
    list_user_presets: () => [],
    cli_status: () => ({ installed: [], bin_dir: "/home/user/.kiv/bin", on_path: false }),
    cli_install: (a: { name: string }) => `/home/user/.kiv/bin/${a.name}.exe`,
    cli_uninstall: () => null,
    context_menu_status: () => false,
    context_menu_install: () => null,
    context_menu_uninstall: () => null,
  };
}

export class FakeBridge {
  readonly calls: RecordedCall[] = [];
  /** How many subscriptions each event has right now. */
  readonly listening = new Map<string, number>();
  private commands: Record<string, Handler> = defaultCommands();
  private services: Record<string, Handler>;
  private deliver: (events: readonly (readonly [string, unknown])[]) => void | Promise<void> = () => {};
  private listenWaiters: { event: string; wake: () => void }[] = [];

  constructor() {
    this.services = {
      "event.listen": (a: { event: string }) => {
        this.listening.set(a.event, (this.listening.get(a.event) ?? 0) + 1);
        this.listenWaiters = this.listenWaiters.filter((w) => (w.event === a.event ? (w.wake(), false) : true));
        return null;
      },
      "event.unlisten": (a: { event: string }) => {
        const n = (this.listening.get(a.event) ?? 0) - 1;
        if (n > 0) this.listening.set(a.event, n);
        else this.listening.delete(a.event);
        return null;
      },
      "dialog.open": () => null, // cancelled
      "dialog.save": () => null,
      "dialog.message": () => null,
      "dialog.confirm": () => false,
      "shell.open": () => null,
    };
  }

  /** Replaces one command's handler. */
  command<C extends CommandName>(name: C, handler: NonNullable<CommandHandlers[C]>): this {
    this.commands[name] = handler as Handler;
    return this;
  }

  /** Replaces one service operation's handler ("dialog.open", "shell.open", ...). */
  service(name: string, handler: Handler): this {
    this.services[name] = handler;
    return this;
  }

  /** Calls of one command or service, oldest first. */
  callsTo(name: string): RecordedCall[] {
    return this.calls.filter((c) => c.name === name);
  }

  /** Every message as the page sent it, oldest first. */
  sent(): BridgeMessage[] {
    return this.calls.map((c) => ({ kind: c.kind, name: c.name, args: c.text }));
  }

  /** The parsed arguments of every call of one command or service. */
  argsOf(name: string): Record<string, unknown>[] {
    return this.callsTo(name).map((c) => c.args);
  }

  /** Answers one message as the native side would. */
  async receive(message: BridgeMessage): Promise<Reply> {
    let args: Record<string, unknown>;
    try {
      args = JSON.parse(message.args) as Record<string, unknown>;
    } catch {
      return { ok: false, error: `invalid arguments: ${message.args}` };
    }
    const call: RecordedCall = { kind: message.kind, name: message.name, args, text: message.args };
    this.calls.push(call);
    const table = message.kind === "command" ? this.commands : this.services;
    const handler = Object.hasOwn(table, message.name) ? table[message.name] : undefined;
    if (!handler) {
      return {
        ok: false,
        error:
          message.kind === "command"
            ? `command ${message.name} not found`
            : `permission denied: ${message.name} is not granted to window "main"`,
      };
    }
    try {
      const value = await handler(args, call);
      return { ok: true, value: value === undefined ? null : value };
    } catch (err) {
      return { ok: false, error: err instanceof Error ? err.message : String(err) };
    }
  }

  /** Resolves once the page has subscribed to the event (at once when it already has). */
  waitForListener(event: string): Promise<void> {
    if (this.listening.has(event)) return Promise.resolve();
    return new Promise((wake) => this.listenWaiters.push({ event, wake }));
  }

  /**
   * Sends an event to the page, like the host: only to a page that listens to it. Waits for the
   * subscription first, so a test may emit right after the page loaded.
   */
  async emit(event: string, payload: unknown): Promise<void> {
    await this.emitTogether([[event, payload]]);
  }

  /**
   * Sends several events in one turn of the page, in their order, as the host sends the events
   * that come in a row in one script.
   */
  async emitTogether(events: readonly (readonly [string, unknown])[]): Promise<void> {
    for (const [event] of events) await this.waitForListener(event);
    await this.deliver(events);
  }

  /** Where events go: set by whoever installs the bridge. */
  connect(deliver: (events: readonly (readonly [string, unknown])[]) => void | Promise<void>): void {
    this.deliver = deliver;
  }
}

/** Installs a fake bridge on this window (jsdom). Remove it with `uninstallFakeBridge`. */
export function installFakeBridge(): FakeBridge {
  const bridge = new FakeBridge();
  bridge.connect((events) => {
    for (const [event, payload] of events) window.dispatchEvent(new CustomEvent("kiv:event", { detail: { event, payload } }));
  });
  window.webkit = {
    messageHandlers: { kiv: { postMessage: (m: unknown) => bridge.receive(m as BridgeMessage) as never } },
  };
  return bridge;
}

export function uninstallFakeBridge(): void {
  delete window.webkit;
}
