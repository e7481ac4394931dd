import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  Channel,
  drawApart,
  emit,
  keptPayload,
  invoke,
  listen,
  once,
  payloadText,
  MOST_BATCHES_PER_SECOND,
  TAKEN_WITHOUT_A_FRAME_MS,
  type EventEnvelope,
  type KeptPayload,
  type PayloadPiece,
} from "./bridge";
import { FakeShell } from "./test-support/fake-shell";
import repeatedPayloadCases from "../../../tests/shell/repeated_payloads_cases.json";

let shell: FakeShell;

beforeEach(() => {
  shell = new FakeShell();
  shell.install();
});

afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

describe("invoke", () => {
  it.each([
    { reply: { ok: true, value: { index: 0, name: "cam" } }, settles: "resolves" },
    { reply: { ok: true, value: null }, settles: "resolves" },
    { reply: { ok: false, value: "Command error text" }, settles: "rejects" },
    { reply: { ok: false, value: { type: "db", message: "C, E" } }, settles: "rejects" },
  ] as const)("$settles with the value of the reply $reply", async ({ reply, settles }) => {
    const result = invoke("some_command", { key: 1 });
    const posted = shell.last("invoke");
    expect(posted).toEqual({ kind: "invoke", id: expect.any(Number), cmd: "some_command", payload: { key: 1 } });

    shell.reply(posted.id!, reply.ok, reply.value);
    if (settles === "resolves") await expect(result).resolves.toEqual(reply.value);
    else await expect(result).rejects.toEqual(reply.value);
  });

  it("sends an empty argument object when given none", () => {
    void invoke("quit");
    expect(shell.last("invoke").payload).toEqual({});
  });

  it("settles once: a second reply under the same id reaches nobody", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const result = invoke<string>("first");
    const { id } = shell.last("invoke");
    shell.reply(id!, true, "one");
    shell.reply(id!, false, "two");
    await expect(result).resolves.toBe("one");
    expect(error).not.toHaveBeenCalled();
  });

  it("gives concurrent invocations their own ids, so replies in any order reach the right caller", async () => {
    const first = invoke("a");
    const firstId = shell.last("invoke").id!;
    const second = invoke("b");
    const secondId = shell.last("invoke").id!;
    expect(secondId).not.toBe(firstId);

    shell.reply(secondId, true, "b done");
    shell.reply(firstId, true, "a done");
    await expect(first).resolves.toBe("a done");
    await expect(second).resolves.toBe("b done");
  });

  it("rejects with a text when the page runs without the bridge", async () => {
    shell.uninstall();
    await expect(invoke("request_all_state")).rejects.toMatch(/page bridge is not available/);
  });

  it("sends a channel among the arguments as its prefixed decimal id", () => {
    const onRefresh = new Channel<string[]>();
    const onError = new Channel<string>();
    void invoke("poll_available_ports", { onRefresh, onError });
    expect(shell.last("invoke").payload).toEqual({
      onRefresh: `__CHANNEL__:${onRefresh.id}`,
      onError: `__CHANNEL__:${onError.id}`,
    });
    expect(onRefresh.id).not.toBe(onError.id);
  });
});

describe("listen and unlisten", () => {
  it("hands each delivery to the handler as {event, id, payload}", async () => {
    const received: EventEnvelope<unknown>[] = [];
    await listen("units-updated", (event) => received.push(event));
    const { handler, event } = shell.last("listen");
    expect(event).toBe("units-updated");

    shell.deliver(handler!, "units-updated", "inches3Dp");
    shell.deliver(handler!, "units-updated", "millimeters1Dp");
    expect(received).toEqual([
      { event: "units-updated", id: handler, payload: "inches3Dp" },
      { event: "units-updated", id: handler, payload: "millimeters1Dp" },
    ]);
  });

  it("stops deliveries and tells the shell once, however often it is called", async () => {
    const handler = vi.fn();
    const unlisten = await listen("position-updated", handler);
    const id = shell.last("listen").handler!;

    unlisten();
    unlisten();
    shell.deliver(id, "position-updated", {});
    expect(handler).not.toHaveBeenCalled();
    expect(shell.posted.filter((m) => m.kind === "unlisten")).toEqual([
      { kind: "unlisten", event: "position-updated", handler: id },
    ]);
  });

  it("keeps other listeners of the same event when one stops", async () => {
    const kept = vi.fn();
    const stopped = vi.fn();
    await listen("hardware-error", kept);
    const keptId = shell.last("listen").handler!;
    const unlisten = await listen("hardware-error", stopped);
    const stoppedId = shell.last("listen").handler!;

    unlisten();
    shell.deliver(keptId, "hardware-error", { type: "ioError" });
    shell.deliver(stoppedId, "hardware-error", { type: "ioError" });
    expect(kept).toHaveBeenCalledTimes(1);
    expect(stopped).not.toHaveBeenCalled();
  });

  it("rejects with the shell's text when the shell refuses the listener, which then gets nothing", async () => {
    shell.refuseListen = "Command plugin:event|listen not allowed by ACL";
    const handler = vi.fn();
    await expect(listen("units-updated", handler)).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    const posted = shell.last("listen");
    expect(posted).toEqual({ kind: "listen", event: "units-updated", handler: expect.any(Number), id: expect.any(Number) });
    shell.deliver(posted.handler!, "units-updated", "inches3Dp");
    expect(handler).not.toHaveBeenCalled();
  });

  it("once delivers the first event only and then stops listening", async () => {
    const handler = vi.fn();
    await once("splash-screen-status", handler);
    const id = shell.last("listen").handler!;

    shell.deliver(id, "splash-screen-status", { status: "initDatabase" });
    shell.deliver(id, "splash-screen-status", { status: "initModel" });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler.mock.calls[0][0].payload).toEqual({ status: "initDatabase" });
    expect(shell.last("unlisten")).toEqual({ kind: "unlisten", event: "splash-screen-status", handler: id });
  });

  it("emit posts the event with its payload", async () => {
    await emit("units-updated", "inches1Dp");
    expect(shell.last("emit")).toEqual({ kind: "emit", event: "units-updated", payload: "inches1Dp" });
  });

  it("a handler that throws does not stop the next delivery", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const handler = vi.fn().mockImplementationOnce(() => {
      throw new Error("boom");
    });
    await listen("units-updated", handler);
    const id = shell.last("listen").handler!;
    shell.deliver(id, "units-updated", "a");
    shell.deliver(id, "units-updated", "b");
    expect(handler).toHaveBeenCalledTimes(2);
  });
});

describe("messages from the back end", () => {
  it.each([
    ["text that is not JSON", "{not json"],
    ["a JSON value that is not an object", "42"],
    ["an unknown kind", JSON.stringify({ kind: "shout", id: 1 })],
    ["a reply without ok", JSON.stringify({ kind: "reply", id: 1, value: 1 })],
    ["an event with a negative handler", JSON.stringify({ kind: "event", handler: -1, event: "x", payload: 1 })],
    ["a refusal whose range runs backwards", JSON.stringify({ kind: "refused", ids: [[5, 4]], value: "no" })],
    ["a refusal without ranges", JSON.stringify({ kind: "refused", ids: [7], value: "no" })],
  ])("drops %s and logs it", (_name, text) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => window.__tabulonBridge!.receive(text)).not.toThrow();
    expect(error).toHaveBeenCalled();
  });

  it("answers every call a refusal names, each with its value, as replies would", async () => {
    const calls = [invoke("a"), invoke("b"), invoke("c"), invoke("d")];
    const ids = shell.posted.map((message) => message.id!);
    const later = invoke("e");
    shell.send({ kind: "refused", ids: [[ids[0], ids[2]], [ids[3], ids[3]]], value: "Call refused: too many" });
    for (const call of calls) await expect(call).rejects.toBe("Call refused: too many");
    shell.reply(shell.last("invoke").id!, true, "still answered");
    await expect(later).resolves.toBe("still answered");
  });

  it("ignores a delivery for a callback that is gone", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => shell.callback(0xfffffff0, { index: 0, message: 1 })).not.toThrow();
    expect(error).not.toHaveBeenCalled();
  });
});

describe("batches from the shell", () => {
  function take(messages: [unknown, string?][]): Promise<number> {
    const texts: Record<string, string> = {};
    const payloads: Record<string, string> = {};
    messages.forEach(([message, payload], i) => {
      texts[String(i)] = JSON.stringify(message);
      if (payload !== undefined) payloads[String(i)] = payload;
    });
    return window.__tabulonBridge!.take(texts, payloads);
  }

  it("handles a batch in order, each event's payload read from its own text when first asked for", async () => {
    const seen: unknown[] = [];
    await listen("position-updated", (delivery) => seen.push(["event", payloadText(delivery), delivery.payload]));
    const handler = shell.last("listen").handler!;
    const answer = invoke<string>("a_command");
    const id = shell.last("invoke").id!;

    void take([
      [{ kind: "event", handler, event: "position-updated" }, '{"x":1}'],
      [{ kind: "reply", id, ok: true, value: "done" }],
      [{ kind: "event", handler, event: "position-updated" }, '{"x":2}'],
    ]);
    await expect(answer).resolves.toBe("done");
    expect(seen).toEqual([
      ["event", '{"x":1}', { x: 1 }],
      ["event", '{"x":2}', { x: 2 }],
    ]);
  });

  it("answers the shell at the next frame, at most so many times a second, and without a frame after a while, with the page's clock when the batch came", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "performance"] });
    try {
      let answered = false;
      const arrived = performance.now();
      const answer = take([]);
      void answer.then(() => (answered = true));
      await Promise.resolve();
      expect(answered).toBe(false); // the page has not drawn yet
      await vi.advanceTimersToNextFrame();
      expect(answered).toBe(false); // drawn, but sooner than the batches' spacing
      await vi.advanceTimersByTimeAsync(arrived + 1000 / MOST_BATCHES_PER_SECOND - performance.now() - 1);
      expect(answered).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(answered).toBe(true);
      await expect(answer).resolves.toBe(arrived);

      // A batch that is drawn after the spacing is answered at its frame.
      answered = false;
      const slow = vi
        .spyOn(window, "requestAnimationFrame")
        .mockImplementation((draw) => Number(setTimeout(() => draw(performance.now()), 50)));
      void take([]).then(() => (answered = true));
      await vi.advanceTimersByTimeAsync(49);
      expect(answered).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(answered).toBe(true);
      slow.mockRestore();

      const frame = vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0); // a hidden window
      answered = false;
      void take([]).then(() => (answered = true));
      await vi.advanceTimersByTimeAsync(TAKEN_WITHOUT_A_FRAME_MS - 1);
      expect(answered).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(answered).toBe(true);
      frame.mockRestore();
    } finally {
      vi.useRealTimers();
    }
  });

  it("makes a change drawn apart after the batch's frame, and answers at the frame after it", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "performance"] });
    try {
      const drawn: string[] = [];
      await listen("position-updated", () => {
        drawn.push("readout");
        drawApart(() => drawn.push("card"));
      });
      const handler = shell.last("listen").handler!;
      let answered = false;
      void take([[{ kind: "event", handler, event: "position-updated" }, "{}"]]).then(() => (answered = true));
      expect(drawn).toEqual(["readout"]);
      await vi.advanceTimersToNextFrame();
      expect(drawn).toEqual(["readout"]); // the readout's frame is drawn without the card
      await vi.advanceTimersByTimeAsync(0);
      expect(drawn).toEqual(["readout", "card"]);
      expect(answered).toBe(false); // the shell waits for the card's frame too
      await vi.advanceTimersByTimeAsync(16);
      expect(answered).toBe(true);

      // Outside a batch, a change is made at once.
      drawApart(() => drawn.push("at once"));
      expect(drawn.at(-1)).toBe("at once");
    } finally {
      vi.useRealTimers();
    }
  });

  it("gives a handler an unreadable payload as a failure of its own, not of the batch", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const payloads: unknown[] = [];
    await listen("units-updated", (delivery) => payloads.push(delivery.payload));
    const handler = shell.last("listen").handler!;
    void take([
      [{ kind: "event", handler, event: "units-updated" }, "{broken"],
      [{ kind: "event", handler, event: "units-updated" }, '"inches1Dp"'],
    ]);
    expect(payloads).toEqual(["inches1Dp"]);
    expect(error).toHaveBeenCalledTimes(1);
  });
});

describe("payloads that repeat", () => {
  // The shell's side is tested on the same cases (tests/shell/repeated_payloads_test.cpp): for each
  // payload there, the piece the shell sends, which the page must turn back into that payload.
  interface Case {
    listener: string;
    payload: string;
    carried: PayloadPiece;
  }
  const cases = repeatedPayloadCases.cases as Case[];

  function deliver(handler: number, payload: string, piece: PayloadPiece): Promise<number> {
    const crossesWhole = piece.base === undefined;
    return window.__tabulonBridge!.take(
      { "0": JSON.stringify({ kind: "event", handler, event: "free-measurement-updated" }) },
      crossesWhole ? { "0": payload } : {},
      piece.keep !== undefined ? { "0": piece } : {},
    );
  }

  async function listeners(names: string[]): Promise<Map<string, { handler: number; texts: (string | undefined)[] }>> {
    const byName = new Map<string, { handler: number; texts: (string | undefined)[] }>();
    for (const name of names) {
      const texts: (string | undefined)[] = [];
      await listen("free-measurement-updated", (delivery) => texts.push(payloadText(delivery)));
      byName.set(name, { handler: shell.last("listen").handler!, texts });
    }
    return byName;
  }

  it("rebuilds each payload the shell sent as a change byte for byte, for each listener apart", async () => {
    const byName = await listeners([...new Set(cases.map((c) => c.listener))]);
    expect(cases.some((c) => c.carried.base !== undefined)).toBe(true);
    for (const c of cases) {
      const listener = byName.get(c.listener)!;
      await expect(deliver(listener.handler, c.payload, c.carried)).resolves.toEqual(expect.any(Number));
      expect(listener.texts.at(-1)).toBe(c.payload);
    }
    for (const [name, listener] of byName) expect(listener.texts).toEqual(cases.filter((c) => c.listener === name).map((c) => c.payload));
  });

  it("delivers nothing for a change it cannot rebuild and fails its answer, so the shell sends the next whole", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const [first, change] = cases;
    expect(change.carried.base).toBe(first.carried.keep);
    const wrongBase = { ...change.carried, base: change.carried.base! + 100 };
    const tooLong = { ...change.carried, head: first.payload.length, tail: 1 };
    for (const piece of [change.carried, wrongBase, tooLong]) {
      // A reloaded page, or a listener that kept another payload: nothing to rebuild from.
      const byName = await listeners(["fresh"]);
      const listener = byName.get("fresh")!;
      if (piece !== change.carried) await deliver(listener.handler, first.payload, first.carried);
      await expect(deliver(listener.handler, change.payload, piece)).rejects.toThrow();
      expect(listener.texts).toEqual(piece === change.carried ? [] : [first.payload]);
      // What the shell sends then: the payload whole.
      await deliver(listener.handler, change.payload, { keep: 77 });
      expect(listener.texts.at(-1)).toBe(change.payload);
    }
    expect(error).toHaveBeenCalled();
  });

  it("rebuilds a long run of changes, each told to the listener with the part it replaced", async () => {
    const kept: (KeptPayload | undefined)[] = [];
    const texts: (string | undefined)[] = [];
    await listen("free-measurement-updated", (delivery) => {
      texts.push(payloadText(delivery));
      kept.push(keptPayload(delivery));
    });
    const handler = shell.last("listen").handler!;
    let text = "{" + "r".repeat(6000) + "}";
    await deliver(handler, text, { keep: 1 });
    expect(kept.at(-1)).toEqual({ keep: 1 });
    // Each change as the code units kept at the start, the number replaced after them and what
    // replaces them: near the start, at the end, nothing replaced, nothing put in, and ones that
    // span what earlier changes put in.
    const cuts = [[3, 10, "abc"], [5, 2, "°𝔸"], [0, 0, "x"], [3000, 5, ""], [1, 30, "middle"], [4, 3, "yz"], [2, 0, ""]];
    for (let n = 0; n < 40; n += 1) {
      const [head, length, middle] = cuts[n % cuts.length] as [number, number, string];
      const tail = text.length - head - length;
      const replaced = text.slice(head, text.length - tail);
      const next = text.slice(0, head) + middle + text.slice(text.length - tail);
      await deliver(handler, next, { keep: n + 2, base: n + 1, head, tail, middle });
      expect(texts.at(-1)).toBe(next);
      expect(kept.at(-1)).toEqual({ keep: n + 2, change: { base: n + 1, head, tail, middle, replaced } });
      text = next;
    }
  });

  it("counts the text that crossed, a change by its changed part", async () => {
    const [first, change] = cases;
    const listener = (await listeners(["counted"])).get("counted")!;
    const before = window.__tabulonBridge!.receivedChars;
    await deliver(listener.handler, first.payload, first.carried);
    const wholeCost = window.__tabulonBridge!.receivedChars - before;
    expect(wholeCost).toBeGreaterThan(first.payload.length);
    await deliver(listener.handler, change.payload, change.carried);
    expect(window.__tabulonBridge!.receivedChars - before - wholeCost).toBeLessThan(200);
  });
});

type Arrival = { index: number; message: string } | { index: number; end: true };

function message(index: number, text = `m${index}`): Arrival {
  return { index, message: text };
}

function end(index: number): Arrival {
  return { index, end: true };
}

describe("Channel", () => {
  it.each([
    { name: "in order", arrivals: [message(0), message(1), message(2)], delivered: ["m0", "m1", "m2"], closed: false },
    { name: "out of order", arrivals: [message(1), message(0), message(2)], delivered: ["m0", "m1", "m2"], closed: false },
    { name: "reversed", arrivals: [message(2), message(1), message(0)], delivered: ["m0", "m1", "m2"], closed: false },
    {
      name: "end marker before the last message",
      arrivals: [message(0), message(1), end(3), message(2)],
      delivered: ["m0", "m1", "m2"],
      closed: true,
    },
    {
      name: "end marker first of all",
      arrivals: [end(2), message(1), message(0)],
      delivered: ["m0", "m1"],
      closed: true,
    },
    { name: "end marker at the next index due", arrivals: [message(0), end(1)], delivered: ["m0"], closed: true },
    { name: "end marker with nothing sent", arrivals: [end(0)], delivered: [], closed: true },
    {
      name: "an early message sent twice under one index",
      arrivals: [message(1, "first"), message(1, "second"), message(0)],
      delivered: ["m0", "second"],
      closed: false,
    },
    {
      name: "a gap that never fills",
      arrivals: [message(0), message(2), message(3)],
      delivered: ["m0"],
      closed: false,
    },
  ])("delivers $name in index order", ({ arrivals, delivered, closed }) => {
    const received: string[] = [];
    const channel = new Channel<string>((m) => received.push(m));
    for (const arrival of arrivals) shell.callback(channel.id, arrival);
    expect(received).toEqual(delivered);

    // Once closed, the callback is gone: a further message reaches nobody.
    const next = delivered.length;
    shell.callback(channel.id, message(next, "late"));
    expect(received.includes("late")).toBe(!closed);
  });

  it("hands messages to whichever handler is set when they become due", () => {
    const first: string[] = [];
    const second: string[] = [];
    const channel = new Channel<string>();
    shell.callback(channel.id, message(0)); // no handler yet: dropped, but counted
    channel.onmessage = (m) => first.push(m);
    shell.callback(channel.id, message(2));
    shell.callback(channel.id, message(1));
    channel.onmessage = (m) => second.push(m);
    shell.callback(channel.id, message(3));
    expect(first).toEqual(["m1", "m2"]);
    expect(second).toEqual(["m3"]);
  });

  it("keeps delivering the buffered messages when the handler throws on one", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const received: string[] = [];
    const channel = new Channel<string>((m) => {
      received.push(m);
      if (m === "m0") throw new Error("boom");
    });
    shell.callback(channel.id, message(1));
    shell.callback(channel.id, message(2));
    shell.callback(channel.id, message(0));
    expect(received).toEqual(["m0", "m1", "m2"]);
  });

  it("serialises as the prefixed id inside any JSON text", () => {
    const channel = new Channel();
    expect(JSON.stringify({ onRefresh: channel })).toBe(`{"onRefresh":"__CHANNEL__:${channel.id}"}`);
  });
});

describe("script dialogs", () => {
  it("sends alert and confirm to the shell's dialog operations, so a refusal fails confirm's promise", async () => {
    window.alert("hello");
    expect(shell.last("invoke")).toMatchObject({ cmd: "plugin:dialog|message", payload: { message: "hello" } });
    shell.reply(shell.last("invoke").id!, false, "Command plugin:dialog|message not allowed by ACL");

    const answer = window.confirm("sure?") as unknown as Promise<boolean>;
    expect(shell.last("invoke")).toMatchObject({ cmd: "plugin:dialog|confirm", payload: { message: "sure?" } });
    shell.reply(shell.last("invoke").id!, false, "Command plugin:dialog|confirm not allowed by ACL");
    await expect(answer).rejects.toBe("Command plugin:dialog|confirm not allowed by ACL");
  });
});
