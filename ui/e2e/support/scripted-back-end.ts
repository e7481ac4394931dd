// A scripted back end inside the page: it stands where the program's script message handler
// stands (window.webkit.messageHandlers.tabulon) and answers as the shell would (docs/page-bridge.md):
// replies and events arrive later as message texts through window.__tabulonBridge.receive, and an
// event reaches only the listeners the page has registered. Window and app operations are answered at
// once; every other command waits until the test answers it.
import type { Page } from "playwright-core";

export interface PostedMessage {
  kind: "invoke" | "listen" | "unlisten" | "emit";
  id?: number;
  cmd?: string;
  payload?: unknown;
  event?: string;
  handler?: number;
}

interface ScriptedBackEnd {
  posted: PostedMessage[];
  emit(event: string, payload: unknown): void;
  answer(cmd: string, ok: boolean, value: unknown): void;
  sendOnChannel(channel: string, message: unknown): void;
}

declare global {
  interface Window {
    __backEnd: ScriptedBackEnd;
  }
}

/** Runs in the page before any of its scripts. Must be self-contained. */
function installScriptedBackEnd(): void {
  const posted: PostedMessage[] = [];
  const listeners = new Map<string, Set<number>>();
  const waiting: PostedMessage[] = [];
  const channelIndices = new Map<number, number>();
  const answeredAtOnce = new Map<string, unknown>([
    ["plugin:window|set_size", null],
    ["plugin:window|center", null],
    ["plugin:app|version", "1.2.5"],
  ]);
  // Taken before a test's fake clock replaces the page's timers, so the back end answers on time
  // whatever the page's clock does.
  const realSetTimeout = window.setTimeout.bind(window);
  const send = (message: unknown) =>
    realSetTimeout(() => window.__tabulonBridge!.receive(JSON.stringify(message)), 0);

  window.webkit = {
    messageHandlers: {
      tabulon: {
        postMessage(text: string) {
          if (typeof text !== "string") throw new TypeError("the bridge carries JSON texts only");
          const message = JSON.parse(text) as PostedMessage;
          posted.push(message);
          if (message.kind === "listen") {
            if (!listeners.has(message.event!)) listeners.set(message.event!, new Set());
            listeners.get(message.event!)!.add(message.handler!);
            if (message.id !== undefined) send({ kind: "reply", id: message.id, ok: true, value: null });
          } else if (message.kind === "unlisten") {
            listeners.get(message.event!)?.delete(message.handler!);
          } else if (message.kind === "invoke") {
            if (answeredAtOnce.has(message.cmd!)) {
              send({ kind: "reply", id: message.id, ok: true, value: answeredAtOnce.get(message.cmd!) });
            }
            else waiting.push(message);
          }
        },
      },
    },
  };

  window.__backEnd = {
    posted,
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) send({ kind: "event", handler, event, payload });
    },
    answer(cmd, ok, value) {
      const at = waiting.findIndex((message) => message.cmd === cmd);
      if (at < 0) throw new Error(`${cmd} is not waiting for an answer`);
      const [message] = waiting.splice(at, 1);
      send({ kind: "reply", id: message.id, ok, value });
    },
    sendOnChannel(channel, message) {
      const id = Number(channel.replace("__CHANNEL__:", ""));
      const index = channelIndices.get(id) ?? 0;
      channelIndices.set(id, index + 1);
      send({ kind: "callback", id, payload: { index, message } });
    },
  };
}

/** The test's handle on the page's scripted back end. */
export class BackEnd {
  constructor(private readonly page: Page) {}

  static async installInto(page: Page): Promise<BackEnd> {
    await page.addInitScript(installScriptedBackEnd);
    return new BackEnd(page);
  }

  posted(): Promise<PostedMessage[]> {
    return this.page.evaluate(() => window.__backEnd.posted);
  }

  async invocations(cmd: string): Promise<PostedMessage[]> {
    return (await this.posted()).filter((message) => message.kind === "invoke" && message.cmd === cmd);
  }

  /** Waits until the page has invoked `cmd` at least `count` times. */
  async waitForInvocation(cmd: string, count = 1): Promise<void> {
    await this.page.waitForFunction(
      ([name, n]) => window.__backEnd.posted.filter((m) => m.kind === "invoke" && m.cmd === name).length >= n,
      [cmd, count] as const,
    );
  }

  emit(event: string, payload: unknown): Promise<void> {
    return this.page.evaluate(([name, value]) => window.__backEnd.emit(name, value), [event, payload] as const);
  }

  /** Sends the next message on a channel the page passed as a command argument ("__CHANNEL__:<id>"). */
  sendOnChannel(channel: string, message: unknown): Promise<void> {
    return this.page.evaluate(([text, value]) => window.__backEnd.sendOnChannel(text, value), [channel, message] as const);
  }

  answer(cmd: string, ok: boolean, value: unknown): Promise<void> {
    return this.page.evaluate(([name, success, result]) => window.__backEnd.answer(name, success, result), [
      cmd,
      ok,
      value,
    ] as const);
  }
}
