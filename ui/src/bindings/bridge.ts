// The page side of the page bridge (docs/page-bridge.md): commands, callbacks by numeric id, event
// listeners and the ordered message channel. The generated bindings module sits on these exports;
// page code calls the generated `commands` and `events`, never this module's names directly.

/** One delivery of an event to a listener. Page handlers read `payload` only. */
export interface EventEnvelope<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: EventEnvelope<T>) => void;

/** Stops a listener: removes its page callback and tells the back end to drop it. */
export type UnlistenFn = () => void;

/** The text a channel travels as inside a command's arguments, followed by its decimal id. */
export const CHANNEL_PREFIX = "__CHANNEL__:";

type Callback = (payload: unknown) => void;

interface ScriptMessageHandler {
  postMessage(message: string): void;
}

interface BackEndMessage {
  kind?: unknown;
  id?: unknown;
  ids?: unknown;
  handler?: unknown;
  event?: unknown;
  ok?: unknown;
  value?: unknown;
  payload?: unknown;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tabulon?: ScriptMessageHandler } };
    __tabulonBridge?: {
      receive(text: string, payloadText?: string): void;
      take(
        texts: Record<string, string>,
        payloads: Record<string, string>,
        pieces?: Record<string, PayloadPiece>,
      ): Promise<number>;
      /** UTF-16 code units of every text that crossed to this page since it loaded. */
      readonly receivedChars: number;
    };
  }
}

const MAX_CALLBACK_ID = 0xffff_ffff;
const callbacks = new Map<number, Callback>();
let lastCallbackId = 0;

// Ids are unsigned 32-bit; after the largest they start again at 1, skipping ids still in use.
function registerCallback(callback: Callback): number {
  if (callbacks.size >= MAX_CALLBACK_ID) throw new Error("no free page callback id");
  do {
    lastCallbackId = lastCallbackId >= MAX_CALLBACK_ID ? 1 : lastCallbackId + 1;
  } while (callbacks.has(lastCallbackId));
  callbacks.set(lastCallbackId, callback);
  return lastCallbackId;
}

function unregisterCallback(id: number): void {
  callbacks.delete(id);
  keptPayloads.delete(id);
}

function post(message: Record<string, unknown>): void {
  const handler = window.webkit?.messageHandlers?.tabulon;
  if (!handler) throw new Error("the page bridge is not available: this page runs outside the program");
  handler.postMessage(JSON.stringify(message));
}

function runCallback(id: number, payload: unknown): void {
  const callback = callbacks.get(id);
  if (!callback) return; // already removed: a late delivery for a listener that stopped
  try {
    callback(payload);
  } catch (error) {
    // One faulty handler must not stop the deliveries that follow it.
    console.error(`page callback ${id} failed:`, error);
  }
}

function isCallbackId(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= MAX_CALLBACK_ID;
}

const PAYLOAD_TEXT = Symbol("payload text");
const PAYLOAD_KEPT = Symbol("payload kept");

/**
 * How a payload that repeats most of the one before crossed (docs/page-bridge.md, "Payloads that
 * repeat"): the page kept it under `keep`; with `change`, it is the payload kept under
 * `change.base` with the code units from `head` to its length less `tail`, `replaced`, replaced
 * by `middle`. A listener that knows what it read of the base reads the change alone instead of
 * the whole text.
 */
export interface KeptPayload {
  keep: number;
  change?: { base: number; head: number; tail: number; middle: string; replaced: string };
}

/**
 * A delivery whose payload travels as its own text: it is parsed when a handler first reads
 * `payload`, so a handler that finds the text unchanged need not parse it at all.
 */
function envelopeOf(event: string, id: number, payloadText: string, kept?: KeptPayload): EventEnvelope<unknown> {
  let parsed: { value: unknown } | null = null;
  const envelope = { event, id } as EventEnvelope<unknown> & { [PAYLOAD_TEXT]?: string };
  Object.defineProperty(envelope, "payload", {
    enumerable: true,
    get: () => (parsed ??= { value: JSON.parse(payloadText) as unknown }).value,
  });
  Object.defineProperty(envelope, PAYLOAD_TEXT, { value: payloadText });
  if (kept !== undefined) Object.defineProperty(envelope, PAYLOAD_KEPT, { value: kept });
  return envelope;
}

/** The payload's JSON text as the back end sent it, when it came as a text of its own. */
export function payloadText(delivery: EventEnvelope<unknown>): string | undefined {
  return (delivery as { [PAYLOAD_TEXT]?: string })[PAYLOAD_TEXT];
}

/** How the delivery's payload crossed, when the page keeps it for the next change (see KeptPayload). */
export function keptPayload(delivery: EventEnvelope<unknown>): KeptPayload | undefined {
  return (delivery as { [PAYLOAD_KEPT]?: KeptPayload })[PAYLOAD_KEPT];
}

/** A back-end message read from its text; null (logged) when it is not an object. */
function parseMessage(text: string): BackEndMessage | null {
  let message: BackEndMessage;
  try {
    message = JSON.parse(text) as BackEndMessage;
  } catch {
    console.error("page bridge: a back-end message is not JSON:", text);
    return null;
  }
  if (message === null || typeof message !== "object") {
    console.error("page bridge: a back-end message is not an object:", text);
    return null;
  }
  return message;
}

/** Hands one message to its callback; an event's payload may come beside it as its own text. */
function dispatch(message: BackEndMessage, text: string, payloadTextOfEvent?: string, kept?: KeptPayload): void {
  switch (message.kind) {
    case "reply":
      if (isCallbackId(message.id) && typeof message.ok === "boolean") {
        runCallback(message.id, { ok: message.ok, value: message.value ?? null });
        return;
      }
      break;
    case "event":
      if (isCallbackId(message.handler) && typeof message.event === "string") {
        const delivery: EventEnvelope<unknown> =
          payloadTextOfEvent !== undefined
            ? envelopeOf(message.event, message.handler, payloadTextOfEvent, kept)
            : { event: message.event, id: message.handler, payload: message.payload ?? null };
        runCallback(message.handler, delivery);
        return;
      }
      break;
    case "callback":
      if (isCallbackId(message.id)) {
        runCallback(message.id, message.payload ?? null);
        return;
      }
      break;
    case "refused": {
      const ranges = refusedRanges(message.ids);
      if (ranges !== null) {
        const reply: Reply = { ok: false, value: message.value ?? null };
        for (const [first, last] of ranges) {
          for (let id = first; id <= last; id += 1) runCallback(id, reply);
        }
        return;
      }
      break;
    }
  }
  console.error("page bridge: a back-end message has an unknown shape:", text);
}

/**
 * The ranges of call ids a "refused" message answers, each [first, last] with both ends included:
 * the shell's own refusals of calls it did not run, sent as one message however many follow one
 * another with the same answer. Null when they are not such ranges.
 */
function refusedRanges(ids: unknown): [number, number][] | null {
  if (!Array.isArray(ids)) return null;
  const ranges: [number, number][] = [];
  for (const range of ids) {
    if (!Array.isArray(range) || range.length !== 2) return null;
    const [first, last] = range as unknown[];
    if (!isCallbackId(first) || !isCallbackId(last) || first > last) return null;
    ranges.push([first, last]);
  }
  return ranges;
}

/** Handles one message text from the back end, as the page's own tests send them. */
function receive(text: string, payloadTextOfEvent?: string): void {
  const message = parseMessage(text);
  if (message !== null) dispatch(message, text, payloadTextOfEvent);
}

/**
 * What the shell says of one event's payload beside the batch (docs/page-bridge.md, "Payloads that
 * repeat"): keep it under the number `keep` for its listener, and, with `base`, that it crossed as
 * the change of the payload kept under `base`: that one's first `head` and last `tail` code units
 * with `middle` between them.
 */
export interface PayloadPiece {
  keep?: number;
  base?: number;
  head?: number;
  tail?: number;
  middle?: string;
}

/**
 * Each listener's last kept payload, the base of the next change the shell sends it: its text as
 * pieces in order, each a text or a slice of one that crossed, so that a change slices the pieces it
 * keeps and copies none of them. A megabyte of records that repeats from list to list stays the
 * one text it crossed as.
 */
const keptPayloads = new Map<number, { number: number; pieces: string[]; length: number }>();
let receivedChars = 0;

/** Pieces beyond this many are joined where they are small, so that a long run of changes stays cheap. */
const MOST_PIECES = 8;
const SMALL_PIECE = 4096;

function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0;
}

/** The code units from `from` to `to` of the text `pieces` make, as pieces. */
function slicePieces(pieces: readonly string[], from: number, to: number): string[] {
  const out: string[] = [];
  let at = 0;
  for (const piece of pieces) {
    const end = at + piece.length;
    if (end > from && at < to) out.push(piece.slice(Math.max(from, at) - at, Math.min(to, end) - at));
    at = end;
    if (at >= to) break;
  }
  return out;
}

/** `pieces` with neighbouring small ones joined once there are too many. */
function fewPieces(pieces: string[]): string[] {
  const some = pieces.filter((piece) => piece.length > 0);
  if (some.length <= MOST_PIECES) return some;
  const out: string[] = [];
  for (const piece of some) {
    const last = out.length - 1;
    if (last >= 0 && out[last].length < SMALL_PIECE && piece.length < SMALL_PIECE) out[last] += piece;
    else out.push(piece);
  }
  return out;
}

/** The text the pieces make, read as one string only when a listener reads it. */
function joined(pieces: readonly string[]): string {
  let text = "";
  for (const piece of pieces) text += piece;
  return text;
}

/**
 * The payload of an event for `handler` and how it crossed, rebuilt from its kept base when it
 * crossed as a change, and kept (or the listener's kept one dropped) as the shell asks; null when
 * the change does not fit the kept base, which the shell then hears of.
 */
function carriedPayload(
  handler: number,
  whole: string | undefined,
  piece: PayloadPiece | undefined,
): { text: string | undefined; kept?: KeptPayload } | null {
  let pieces = whole === undefined ? undefined : [whole];
  let change: KeptPayload["change"];
  if (piece?.base !== undefined) {
    const kept = keptPayloads.get(handler);
    const { head, tail, middle } = piece;
    if (
      kept === undefined ||
      kept.number !== piece.base ||
      !isCount(head) ||
      !isCount(tail) ||
      typeof middle !== "string" ||
      head + tail > kept.length
    ) {
      keptPayloads.delete(handler);
      return null;
    }
    const replaced = joined(slicePieces(kept.pieces, head, kept.length - tail));
    change = { base: piece.base, head, tail, middle, replaced };
    pieces = fewPieces([...slicePieces(kept.pieces, 0, head), middle, ...slicePieces(kept.pieces, kept.length - tail, kept.length)]);
  }
  if (pieces === undefined) {
    keptPayloads.delete(handler);
    return { text: undefined };
  }
  const text = pieces.length === 1 ? pieces[0] : joined(pieces);
  if (isCount(piece?.keep) && piece.keep > 0 && callbacks.has(handler)) {
    keptPayloads.set(handler, { number: piece.keep, pieces, length: text.length });
    return { text, kept: { keep: piece.keep, change } };
  }
  keptPayloads.delete(handler);
  return { text };
}

/** The longest the page keeps the shell waiting when it draws no frame (a hidden window). */
export const TAKEN_WITHOUT_A_FRAME_MS = 100;

/** Settles with `value` at the page's next animation frame, or after a while when it draws none. */
function atNextFrame<T>(value: T): Promise<T> {
  return new Promise<T>((resolve) => {
    const timer = setTimeout(() => resolve(value), TAKEN_WITHOUT_A_FRAME_MS);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve(value);
    });
  });
}

/**
 * The most batches a second the page takes. Each costs the page its script and a frame with its
 * paint, two with a change drawn apart (drawApart); a readout drawn more often is read no better,
 * and a page that answered at every frame took twice as many from a device that moves on every line.
 */
export const MOST_BATCHES_PER_SECOND = 34;
const BATCH_SPACING_MS = 1000 / MOST_BATCHES_PER_SECOND;

/** Settles as `answered` does, but not before the page's clock reads `at`. */
function notBefore<T>(answered: Promise<T>, at: number): Promise<T> {
  return answered.then((value) => {
    const wait = at - performance.now();
    return wait <= 0 ? value : new Promise<T>((resolve) => setTimeout(() => resolve(value), wait));
  });
}

/** The changes put off until the batch being handled has been drawn; null between batches. */
let drawnApart: (() => void)[] | null = null;

/**
 * Makes a change that the batch being handled asks for in a frame of its own, after the frame that
 * draws the rest of the batch, and holds the batch's answer until that frame. The position readout
 * and the card in progress are each laid out inside a contained box of their own; changed in one
 * frame, the web view lays the page out from its root instead, and repaints the panels and most of
 * the page (measured: the whole window at every batch). Drawn apart, each repaints its own small
 * box. Outside a batch the change is made at once.
 */
export function drawApart(change: () => void): void {
  if (drawnApart === null) change();
  else drawnApart.push(change);
}

/** After the frame that `drawn` settles at has been painted: a task queued in the frame runs after it. */
function afterPaint<T>(drawn: Promise<T>): Promise<T> {
  return drawn.then((value) => new Promise<T>((resolve) => setTimeout(() => resolve(value), 0)));
}

/**
 * Handles a batch of back-end messages in order (`texts` under "0", "1", …; an event's payload text
 * under its message's place in `payloads`, or its piece in `pieces`), then answers at the next
 * frame (at the frame after it when a listener drew a change apart, see drawApart), and not sooner
 * than MOST_BATCHES_PER_SECOND allows: the shell hands over the next batch only then, so the page
 * handles at most one batch per frame, and at most that many a second, however fast messages
 * come, and a page that falls behind gets the newest state instead of a queue. The answer is the
 * page's clock (`performance.now()`) when the batch arrived, which the shell's test probe records.
 * A payload whose change does not fit what the page kept is not delivered, and the answer fails:
 * the shell then sends the next payloads whole.
 */
function take(
  texts: Record<string, string>,
  payloads: Record<string, string>,
  pieces: Record<string, PayloadPiece> = {},
): Promise<number> {
  const arrived = performance.now();
  let unfit = 0;
  const apart: (() => void)[] = [];
  drawnApart = apart;
  try {
    unfit = handleBatch(texts, payloads, pieces);
  } finally {
    drawnApart = null;
  }
  let answered = atNextFrame(arrived);
  if (apart.length > 0) {
    answered = afterPaint(answered).then(() => {
      for (const change of apart) {
        try {
          change();
        } catch (error) {
          console.error("page bridge: a change drawn apart failed:", error);
        }
      }
      return atNextFrame(arrived);
    });
  }
  answered = notBefore(answered, arrived + BATCH_SPACING_MS);
  if (unfit === 0) return answered;
  return answered.then(() => {
    throw new Error(`${unfit} payload change(s) did not fit the kept payload`);
  });
}

/** Handles the messages of one batch (see take); the number of payloads whose change did not fit. */
function handleBatch(texts: Record<string, string>, payloads: Record<string, string>, pieces: Record<string, PayloadPiece>): number {
  let unfit = 0;
  for (let i = 0; String(i) in texts; i += 1) {
    const place = String(i);
    const text = texts[place];
    const whole = payloads[place];
    const piece = pieces[place];
    receivedChars += text.length + (whole?.length ?? 0) + (typeof piece?.middle === "string" ? piece.middle.length : 0);
    const message = parseMessage(text);
    if (message === null) continue;
    if (message.kind === "event" && isCallbackId(message.handler)) {
      const payload = carriedPayload(message.handler, whole, piece);
      if (payload === null) {
        unfit += 1;
        console.error("page bridge: a payload's change does not fit the kept one; it was not delivered:", text);
        continue;
      }
      dispatch(message, text, payload.text, payload.kept);
    } else {
      dispatch(message, text, whole);
    }
  }
  return unfit;
}

window.__tabulonBridge = {
  receive,
  take,
  get receivedChars() {
    return receivedChars;
  },
};

// The pages are granted no dialog: alert and confirm go to the shell's dialog operations, which it
// refuses, so alert shows nothing and confirm's promise fails with the refusal.
window.alert = (message?: unknown) => {
  invoke("plugin:dialog|message", { message: String(message ?? "") }).catch(() => {});
};
window.confirm = ((message?: string) =>
  invoke<boolean>("plugin:dialog|confirm", { message: message ?? "" })) as unknown as typeof window.confirm;

interface Reply {
  ok: boolean;
  value: unknown;
}

/**
 * Invokes a back-end command with its argument object. Resolves with the command's result and
 * rejects with its error value (a text, or the start-up error object for splashscreen_ready).
 * A channel among the arguments travels as its "__CHANNEL__:<id>" text.
 */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let id = 0;
    try {
      id = registerCallback((reply) => {
        unregisterCallback(id);
        const { ok, value } = reply as Reply;
        if (ok) resolve(value as T);
        else reject(value);
      });
      post({ kind: "invoke", id, cmd, payload: args });
    } catch (error) {
      unregisterCallback(id);
      reject(error instanceof Error ? error.message : String(error));
    }
  });
}

/**
 * Delivers `event` to `handler` from now on. The registration is posted before this returns, so a
 * command invoked afterwards cannot emit the event before the listener is in place. Resolves once
 * the shell has accepted it; rejects with the shell's text when it refuses it.
 */
export function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let id = 0;
  let answerId = 0;
  const accepted = new Promise<void>((resolve, reject) => {
    try {
      id = registerCallback((delivery) => handler(delivery as EventEnvelope<T>));
      answerId = registerCallback((reply) => {
        unregisterCallback(answerId);
        const { ok, value } = reply as Reply;
        if (ok) {
          resolve();
        } else {
          unregisterCallback(id);
          reject(value);
        }
      });
      post({ kind: "listen", event, handler: id, id: answerId });
    } catch (error) {
      unregisterCallback(id);
      unregisterCallback(answerId);
      reject(error instanceof Error ? error.message : String(error));
    }
  });
  let listening = true;
  const unlisten: UnlistenFn = () => {
    if (!listening) return;
    listening = false;
    unregisterCallback(id);
    try {
      post({ kind: "unlisten", event, handler: id });
    } catch (error) {
      console.error(`page bridge: could not stop listening to "${event}":`, error);
    }
  };
  return accepted.then(() => unlisten);
}

/** Like `listen`, but stops listening after the first delivery. */
export function once<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let stop: UnlistenFn | null = null;
  let delivered = false;
  const registered = listen<T>(event, (delivery) => {
    if (delivered) return;
    delivered = true;
    stop?.();
    handler(delivery);
  });
  return registered.then((unlisten) => {
    stop = unlisten;
    if (delivered) unlisten(); // delivered before the registration had settled
    return unlisten;
  });
}

/** Emits an event from the page to every listener. */
export function emit(event: string, payload?: unknown): Promise<void> {
  try {
    post({ kind: "emit", event, payload: payload ?? null });
    return Promise.resolve();
  } catch (error) {
    return Promise.reject(error instanceof Error ? error.message : String(error));
  }
}

type ChannelDelivery<T> = { index: number; message: T } | { index: number; end: true };

/**
 * An ordered message channel for a long-running command. Messages reach `onmessage` exactly in
 * index order, whatever order they arrive in; the channel's callback stays registered until every
 * message before the end marker has been handed over.
 */
export class Channel<T = unknown> {
  readonly id: number;
  #onmessage: (message: T) => void;
  #nextIndex = 0;
  #early = new Map<number, T>();
  #endIndex: number | undefined;

  constructor(onmessage?: (message: T) => void) {
    this.#onmessage = onmessage ?? (() => {});
    this.id = registerCallback((raw) => this.#receive(raw as ChannelDelivery<T>));
  }

  get onmessage(): (message: T) => void {
    return this.#onmessage;
  }

  set onmessage(handler: (message: T) => void) {
    this.#onmessage = handler;
  }

  #receive(delivery: ChannelDelivery<T>): void {
    if (delivery === null || typeof delivery !== "object" || !Number.isInteger(delivery.index)) {
      console.error(`channel ${this.id}: a message without an index was dropped:`, delivery);
      return;
    }
    if ("end" in delivery) {
      if (delivery.index === this.#nextIndex) this.#close();
      else this.#endIndex = delivery.index;
      return;
    }
    if (delivery.index !== this.#nextIndex) {
      this.#early.set(delivery.index, delivery.message);
      return;
    }
    this.#handOver(delivery.message);
    while (this.#early.has(this.#nextIndex)) {
      const message = this.#early.get(this.#nextIndex) as T;
      this.#early.delete(this.#nextIndex);
      this.#handOver(message);
    }
    if (this.#nextIndex === this.#endIndex) this.#close();
  }

  #handOver(message: T): void {
    this.#nextIndex += 1;
    try {
      this.#onmessage(message);
    } catch (error) {
      // A failing handler must not stall the messages buffered behind this one.
      console.error(`channel ${this.id}: the message handler failed:`, error);
    }
  }

  #close(): void {
    unregisterCallback(this.id);
  }

  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }
}
