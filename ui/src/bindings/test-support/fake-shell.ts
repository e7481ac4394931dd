// A stand-in for the shell's side of the page bridge in unit tests: it records what the page posts
// and hands back-end messages to the page's receiver as the shell would.
import "../bridge";

export interface Posted {
  kind: "invoke" | "listen" | "unlisten" | "emit";
  id?: number;
  cmd?: string;
  payload?: unknown;
  event?: string;
  handler?: number;
}

export class FakeShell {
  readonly posted: Posted[] = [];
  /** The refusal text the shell answers every listen with; null accepts them, as the shell does. */
  refuseListen: string | null = null;

  install(): void {
    window.webkit = {
      messageHandlers: {
        tabulon: {
          postMessage: (text) => {
            const message = JSON.parse(text) as Posted;
            this.posted.push(message);
            // The shell answers a listen as soon as it has taken it.
            if (message.kind === "listen" && message.id !== undefined) {
              const id = message.id;
              queueMicrotask(() => this.reply(id, this.refuseListen === null, this.refuseListen));
            }
          },
        },
      },
    };
  }

  uninstall(): void {
    delete window.webkit;
  }

  /** The last posted message of one kind. */
  last(kind: Posted["kind"]): Posted {
    const found = this.posted.filter((message) => message.kind === kind).at(-1);
    if (!found) throw new Error(`nothing of kind ${kind} was posted`);
    return found;
  }

  send(message: unknown): void {
    window.__tabulonBridge!.receive(JSON.stringify(message));
  }

  reply(id: number, ok: boolean, value: unknown): void {
    this.send({ kind: "reply", id, ok, value });
  }

  deliver(handler: number, event: string, payload: unknown): void {
    this.send({ kind: "event", handler, event, payload });
  }

  /** An event as the shell hands it over in a batch: its payload as a text of its own. */
  deliverText(handler: number, event: string, payloadText: string): void {
    window.__tabulonBridge!.receive(JSON.stringify({ kind: "event", handler, event }), payloadText);
  }

  callback(id: number, payload: unknown): void {
    this.send({ kind: "callback", id, payload });
  }
}
