// The store follows every store event: the real bindings on the real bridge, events delivered by
// their wire names, the store read back.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { events } from "../../bindings/generated";
import { FakeShell } from "../../bindings/test-support/fake-shell";
import { createToaster, type Toaster } from "../toast/toast-store";
import { createAppStore, NO_HARDWARE_ERROR_TOAST_WARNING, type AppStore } from "./app-store";
import { AUTOCONFIGURE_SUCCESS_SHOWN_MS, storeEventHandlers, storeEventTextReaders, wireStoreEvents } from "./event-wiring";

const DEVICE = { type: "lunetV4", comPort: "/dev/ttyUSB0", baudRate: "b115200", fwVersion: "4.2" } as const;
const AXIS = { offset: 1.5, datumPreset: 2, scale: 1.0001, angleGagePivotDistance: null };
const OVERLAY = {
  generatedSourceEnabled: false,
  vectorSourceEnabled: true,
  selectedVectorId: 7,
  colorHex: "#00ff00",
  opacity: 0.5,
  generated: {
    horizontalEnabled: true,
    verticalEnabled: false,
    circleEnabled: true,
    horizontalCount: 3,
    verticalCount: 0,
    circleRadiusPx: 12,
    lineMode: "dotted",
    dottedLength: 4,
    dottedGap: 2,
  },
  vectors: [{ id: 7, name: "Gauge", vectorSrc: "<svg/>", enabled: true }],
};
const POINT = { type: "point", name: "Point", uuid: "0190a4c2-0000-7000-8000-000000000001", point: { x: 1, y: 2 } };

let shell: FakeShell;
let store: AppStore;
let toaster: Toaster;
let userAuthenticate: ReturnType<typeof vi.fn<(username: string, password: string) => Promise<"Success">>>;

function listenerOf(event: string): number {
  const listeners = shell.posted.filter((m) => m.kind === "listen" && m.event === event);
  expect(listeners, `one listener for ${event}`).toHaveLength(1);
  return listeners[0].handler!;
}

function deliver(event: string, payload: unknown): void {
  shell.deliver(listenerOf(event), event, payload);
}

/** One batch as the shell hands it over: the page handles all of it in one turn. */
function deliverBatch(messages: { event: string; payload: unknown }[]): void {
  const texts: Record<string, string> = {};
  const payloads: Record<string, string> = {};
  messages.forEach(({ event, payload }, i) => {
    texts[String(i)] = JSON.stringify({ kind: "event", handler: listenerOf(event), event });
    payloads[String(i)] = JSON.stringify(payload);
  });
  void window.__tabulonBridge!.take(texts, payloads);
}

const nextTurn = () => Promise.resolve();

/** As the shell delivers: the payload as its own text. */
function deliverText(event: string, payload: unknown): void {
  shell.deliverText(listenerOf(event), event, JSON.stringify(payload));
}

beforeEach(async () => {
  vi.useFakeTimers();
  shell = new FakeShell();
  shell.install();
  store = createAppStore();
  toaster = createToaster();
  userAuthenticate = vi.fn((_username: string, _password: string) => Promise.resolve("Success" as const));
  const handlers = storeEventHandlers(store, {
    toast: toaster.toast,
    newestToast: () => toaster.list()[0],
    userAuthenticate,
    setTimeout: (run, ms) => setTimeout(run, ms),
  });
  await wireStoreEvents(events, handlers, storeEventTextReaders(store, handlers));
});

afterEach(() => {
  shell.uninstall();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("event wiring", () => {
  it("listens to the 18 store events and not to the splash page's", () => {
    const names = shell.posted.filter((m) => m.kind === "listen").map((m) => m.event);
    expect(names).toHaveLength(18);
    expect(new Set(names).size).toBe(18);
    expect(names).not.toContain("splash-screen-status");
  });

  it.each<[string, unknown, Record<string, unknown>]>([
    ["enable-user-management", true, { enableUserManagement: true }],
    ["enable-x-only-operation", true, { enableXOnlyOperation: true }],
    ["enable-nonlinear-correction", true, { enableNonlinearCorrection: true }],
    ["enable-skew-correction", true, { enableSkewCorrection: true }],
    [
      "connected-device-changed",
      { connectedDevice: DEVICE, defaultDevice: "/dev/ttyUSB0" },
      { connectedDevice: DEVICE, defaultDevice: "/dev/ttyUSB0" },
    ],
    ["current-user-updated", { username: "ada", role: "admin" }, { currentUser: { username: "ada", role: "admin" } }],
    [
      "hardware-autoconfigure-message",
      { type: "pending", message: "Press the learn button on the X Axis transmitter" },
      { hardwareAutoConfigureMessage: { type: "pending", message: "Press the learn button on the X Axis transmitter" } },
    ],
    [
      "free-measurement-updated",
      { measurements: [{ type: "none" }, POINT] },
      { ongoingMeasurement: { type: "none" }, recordedMeasurements: [POINT] },
    ],
    [
      "non-linear-correction-updated",
      { referenceDistance: 10, xRange: 20, yRange: 10, countCalibrationPoints: [3, 0] },
      { nonLinearCorrection: { referenceDistance: 10, xRange: 20, yRange: 10, countCalibrationPoints: [3, 0] } },
    ],
    [
      "position-updated",
      { linearCorrectedPositions: [1, null], nonlinearCorrectedPositions: [2, 3], skewCorrectedPositions: [4, 5] },
      { linearCorrectedPosition: [1, null], nonLinearCorrectedPosition: [2, 3], skewCorrectedPosition: [4, 5] },
    ],
    ["skew-adjustment-status-updated", "origin", { skewAdjustmentStatus: "origin" }],
    ["units-updated", "inches3Dp", { units: "inches3Dp", displayCoefficient: 1 / 25.4, precision: 3, unitsSuffix: "in" }],
    ["units-updated", "inches1Dp", { units: "inches1Dp", displayCoefficient: 1 / 25.4, precision: 1, unitsSuffix: "in" }],
    ["units-updated", "millimeters1Dp", { units: "millimeters1Dp", displayCoefficient: 1, precision: 1, unitsSuffix: "mm" }],
    ["users-list-updated", [{ username: "ada", role: "admin" }], { usersList: [{ username: "ada", role: "admin" }] }],
    ["x-linear-correction-updated", AXIS, { linearCorrectionX: AXIS }],
    ["y-linear-correction-updated", AXIS, { linearCorrectionY: AXIS }],
    ["camera-index-updated", 0, { cameraIndex: 0 }],
    ["camera-overlay-state-updated", OVERLAY, { cameraOverlayState: OVERLAY }],
    ["hardware-error", { type: "ioError" }, { hardwareError: { type: "ioError" } }],
  ])("%s %j sets the store fields", (event, payload, fields) => {
    const before = store.getState();
    deliver(event, payload);
    const after = store.getState();
    expect(after).toMatchObject(fields);
    // Nothing else moved, apart from the toast's dismissal function of a hardware error.
    const changed = Object.keys(after).filter((key) => after[key as keyof typeof after] !== before[key as keyof typeof before]);
    expect(changed.filter((key) => !(key in fields) && key !== "hardwareErrorToastDismiss")).toEqual([]);
  });

  it("starts from the values every load starts from", () => {
    expect(store.getState()).toMatchObject({
      linearCorrectedPosition: [null, null],
      units: "millimeters2Dp",
      displayCoefficient: 1,
      precision: 2,
      unitsSuffix: "mm",
      ongoingMeasurement: { type: "none" },
      recordedMeasurements: [],
      cameraIndex: null,
      linearCorrectionX: { offset: 0, datumPreset: 0, scale: 0, angleGagePivotDistance: null },
      cameraOverlayState: { generatedSourceEnabled: true, colorHex: "#FF0000", opacity: 1, vectors: [] },
    });
  });
});

describe("in-progress straightness", () => {
  const straightness = (points: unknown[]) => ({
    type: "lineStraightness",
    name: "Line with Straightness",
    uuid: "0190a4c2-0000-7000-8000-000000000002",
    lineStraightness: { points, length: null, slope: null, maxDeviation: null },
  });

  it.each([
    [[], [null, null]],
    [[{ x: 1, y: 2 }], [{ x: 1, y: 2 }, null]],
    [
      [{ x: 1, y: 2 }, { x: 3, y: 4 }, { x: 5, y: 6 }],
      [{ x: 1, y: 2 }, { x: 3, y: 4 }, { x: 5, y: 6 }],
    ],
  ])("points %j are stored as %j; recorded ones are left alone", (points, stored) => {
    deliver("free-measurement-updated", { measurements: [straightness(points), straightness([])] });
    const { ongoingMeasurement: first, recordedMeasurements: [recorded] } = store.getState();
    expect(first).toMatchObject({ lineStraightness: { points: stored } });
    expect(recorded).toMatchObject({ lineStraightness: { points: [] } });
  });
});

describe("repeated payloads", () => {
  it("a stored state's text that comes again is not read again; a new one is", () => {
    const changes = vi.fn();
    store.subscribe(changes);
    const parse = vi.spyOn(JSON, "parse");
    const position = { linearCorrectedPositions: [1, 2], nonlinearCorrectedPositions: null, skewCorrectedPositions: null };
    deliverText("position-updated", position);
    const reads = parse.mock.calls.length;
    deliverText("position-updated", position);
    expect(parse.mock.calls.length - reads).toBe(1); // the envelope only
    expect(changes).toHaveBeenCalledTimes(1);
    deliverText("position-updated", { ...position, linearCorrectedPositions: [1, 3] });
    expect(changes).toHaveBeenCalledTimes(2);
    expect(store.getState().linearCorrectedPosition).toEqual([1, 3]);
  });

  it("events acted on as they come are handled every time, the same text or not", () => {
    deliverText("hardware-error", { type: "ioError" });
    deliverText("hardware-error", { type: "ioError" });
    expect(toaster.list()).toHaveLength(1);
    expect(toaster.list()[0].renewals).toBe(1); // the second renewed the first's toast

    const users = [{ username: "ada", role: "admin" }];
    deliverText("users-list-updated", users);
    store.setState({ autoLoginUserOnAdd: { username: "ada", passwordHash: "cd".repeat(32) } });
    deliverText("users-list-updated", users);
    expect(userAuthenticate).toHaveBeenCalledWith("ada", "cd".repeat(32));
  });

  it("recorded measurements that did not change stay the same objects; a changed one is new", () => {
    const recorded = (name: string) => ({ ...POINT, uuid: `0190a4c2-0000-7000-8000-00000000000${name.length}`, name });
    // Delivered parsed and as texts: both keep what did not change.
    for (const send of [deliver, deliverText]) {
      send("free-measurement-updated", { measurements: [{ type: "none" }] });
      send("free-measurement-updated", { measurements: [{ type: "none" }, recorded("a"), recorded("bb")] });
      const before = store.getState().recordedMeasurements;
      send("free-measurement-updated", { measurements: [POINT, recorded("a"), recorded("bb")] });
      expect(store.getState().ongoingMeasurement).toEqual(POINT);
      // A new position: the records are the same array.
      expect(store.getState().recordedMeasurements).toBe(before);
      send("free-measurement-updated", { measurements: [POINT, recorded("a"), { ...recorded("bb"), name: "cc" }] });
      const renamed = store.getState().recordedMeasurements;
      expect(renamed[0]).toBe(before[0]);
      expect(renamed[1]).not.toBe(before[1]);
      expect(renamed[1]).toMatchObject({ name: "cc" });
    }
  });
});

describe("the free-measurement list read from its text", () => {
  const record = (n: number, name = `Point (${n})`) => ({ ...POINT, uuid: `0190a4c2-0000-7000-8000-${String(n).padStart(12, "0")}`, name });
  const listState = (s: AppStore) => ({ ongoing: s.getState().ongoingMeasurement, recorded: s.getState().recordedMeasurements });

  it("ends with the store a parsed payload gives, in the back end's form or any other", () => {
    const lists = [
      [{ type: "none" }, record(1)],
      [POINT, record(1)],
      [POINT, record(1, '"},{"type":"none"}'), record(2)],
      [POINT, { type: "none" }, record(2)],
      [{ type: "lineStraightness", name: "S", uuid: POINT.uuid, lineStraightness: { points: [], length: null, slope: null, maxDeviation: null } }, record(2)],
      [{ type: "none" }],
      [],
    ];
    const parsed = createAppStore();
    const parsedHandlers = storeEventHandlers(parsed, { toast: toaster.toast, userAuthenticate, setTimeout: vi.fn() });
    for (const measurements of lists) {
      parsedHandlers.freeMeasurementUpdated({ measurements } as never);
      deliverText("free-measurement-updated", { measurements });
      expect(listState(store)).toEqual(listState(parsed));
      // Written with spaces, as the back end never does: read whole, the same list.
      shell.deliverText(listenerOf("free-measurement-updated"), "free-measurement-updated", JSON.stringify({ measurements }, null, 1));
      expect(listState(store)).toEqual(listState(parsed));
    }
  });

  it("draws the card in progress that moved with a new position in a frame after the readout's", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "performance"] });
    const at = (x: number) => ({ ...POINT, point: { x, y: 2 } });
    const position = (x: number) => ({
      event: "position-updated",
      payload: { linearCorrectedPositions: [x, 2], nonlinearCorrectedPositions: [null, null], skewCorrectedPositions: [null, null] },
    });
    const list = (...measurements: unknown[]) => ({ event: "free-measurement-updated", payload: { measurements } });
    deliverBatch([position(1), list(at(1), record(1))]);
    await vi.advanceTimersByTimeAsync(50);
    expect(store.getState().ongoingMeasurement).toEqual(at(1));

    deliverBatch([position(3), list(at(3), record(1))]);
    expect(store.getState().linearCorrectedPosition).toEqual([3, 2]);
    expect(store.getState().ongoingMeasurement).toEqual(at(1)); // not in the readout's frame
    await vi.advanceTimersByTimeAsync(50);
    expect(store.getState().ongoingMeasurement).toEqual(at(3));

    // A list that comes without a position (a command's) is drawn at once.
    deliverBatch([list(at(4), record(1))]);
    expect(store.getState().ongoingMeasurement).toEqual(at(4));

    // A newer list before the card is drawn is not overwritten by it.
    deliverBatch([position(5), list(at(5), record(1))]);
    deliverText("free-measurement-updated", { measurements: [at(6), record(1), record(2)] });
    await vi.advanceTimersByTimeAsync(50);
    expect(store.getState().ongoingMeasurement).toEqual(at(6));
    expect(store.getState().recordedMeasurements).toHaveLength(2);
  });

  it("parses only item 0 when a new position leaves the records as they were", () => {
    deliverText("free-measurement-updated", { measurements: [{ type: "none" }, record(1), record(2)] });
    const before = store.getState().recordedMeasurements;
    const parse = vi.spyOn(JSON, "parse");
    deliverText("free-measurement-updated", { measurements: [POINT, record(1), record(2)] });
    // The envelope, then item 0 alone.
    expect(parse.mock.calls.map(([text]) => text).slice(1)).toEqual([JSON.stringify(POINT)]);
    expect(store.getState().recordedMeasurements).toBe(before);
  });
});

describe("hardware-error toasts", () => {
  it("two errors in a row leave exactly one toast, the second", () => {
    deliver("hardware-error", { type: "ioError" });
    deliver("hardware-error", { type: "unrecognizedHardwareMessage", message: "ZZ" });
    const open = toaster.list().filter((t) => t.open);
    expect(open).toHaveLength(1);
    expect(open[0]).toMatchObject({
      title: "Minor Teravane Hardware Error",
      description: "The device sent an unrecognized message: ZZ",
      variant: "default",
    });
  });

  it("a fault while the latest fault's toast is open renews it; after a close, a connect or another toast, a new one", async () => {
    const junk = (n: number) => ({ event: "hardware-error", payload: { type: "unrecognizedHardwareMessage", message: `junk-${n}` } });
    deliverBatch(Array.from({ length: 1000 }, (_, n) => junk(n)));
    expect(toaster.list()).toMatchObject([{ id: "1", open: true, description: "The device sent an unrecognized message: junk-999" }]);
    expect(store.getState().hardwareError).toEqual(junk(999).payload);
    await nextTurn();
    deliverBatch([{ event: "hardware-error", payload: { type: "ioError" } }]);
    expect(toaster.list()).toMatchObject([{ id: "1", open: true, title: "Teravane Hardware Error", renewals: 1000 }]);

    // Closed (by its button or its time, as the toast area closes it): the next fault gets a toast of its own.
    toaster.list()[0].onOpenChange(false);
    deliver("hardware-error", junk(1000).payload);
    expect(toaster.list()).toMatchObject([{ id: "2", open: true, description: "The device sent an unrecognized message: junk-1000" }]);

    // So after a connect, which closes the fault's toast, and after another toast shown meanwhile.
    deliverBatch([junk(1), { event: "connected-device-changed", payload: { connectedDevice: DEVICE, defaultDevice: null } }, junk(2)]);
    expect(toaster.list()).toMatchObject([{ id: "3", open: true, description: "The device sent an unrecognized message: junk-2" }]);
    expect(store.getState().hardwareError).toEqual(junk(2).payload);
    toaster.toast({ title: "Could not save", variant: "destructive" });
    deliver("hardware-error", junk(3).payload);
    expect(toaster.list()).toMatchObject([{ id: "5", open: true, description: "The device sent an unrecognized message: junk-3" }]);
  });

  it("a connect closes the toast and forgets the error; a disconnect closes it and keeps the error", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    deliver("hardware-error", { type: "lunetConnectionFailed" });
    warn.mockClear(); // the first error found no toast to close
    deliver("connected-device-changed", { connectedDevice: null, defaultDevice: "/dev/ttyUSB0" });
    expect(toaster.list().every((t) => !t.open)).toBe(true);
    expect(store.getState().hardwareError).toEqual({ type: "lunetConnectionFailed" });

    deliver("hardware-error", { type: "ioError" });
    deliver("connected-device-changed", { connectedDevice: DEVICE, defaultDevice: "/dev/ttyUSB0" });
    expect(toaster.list().every((t) => !t.open)).toBe(true);
    expect(store.getState().hardwareError).toBeNull();
    expect(warn).not.toHaveBeenCalled();

    // With no toast left, dismissing only warns.
    store.getState().hardwareErrorToastDismiss();
    expect(warn).toHaveBeenCalledWith(NO_HARDWARE_ERROR_TOAST_WARNING);
  });
});

describe("autoconfigure message", () => {
  it("a success is cleared 60 s later", () => {
    deliver("hardware-autoconfigure-message", { type: "success" });
    vi.advanceTimersByTime(AUTOCONFIGURE_SUCCESS_SHOWN_MS - 1);
    expect(store.getState().hardwareAutoConfigureMessage).toEqual({ type: "success" });
    vi.advanceTimersByTime(1);
    expect(store.getState().hardwareAutoConfigureMessage).toBeNull();
  });

  it("a prompt that follows a success is not cleared by the success's timer", () => {
    deliver("hardware-autoconfigure-message", { type: "success" });
    vi.advanceTimersByTime(30_000);
    deliver("hardware-autoconfigure-message", { type: "pending", message: "Press the learn button" });
    vi.advanceTimersByTime(10 * AUTOCONFIGURE_SUCCESS_SHOWN_MS);
    expect(store.getState().hardwareAutoConfigureMessage).toEqual({ type: "pending", message: "Press the learn button" });
  });

  it("a second success is shown its own full minute", () => {
    deliver("hardware-autoconfigure-message", { type: "success" });
    vi.advanceTimersByTime(30_000);
    deliver("hardware-autoconfigure-message", { type: "success" });
    vi.advanceTimersByTime(AUTOCONFIGURE_SUCCESS_SHOWN_MS - 1);
    expect(store.getState().hardwareAutoConfigureMessage).toEqual({ type: "success" });
    vi.advanceTimersByTime(1);
    expect(store.getState().hardwareAutoConfigureMessage).toBeNull();
  });

  it("a pending message starts no timer", () => {
    deliver("hardware-autoconfigure-message", { type: "pending", message: "Press" });
    vi.advanceTimersByTime(10 * AUTOCONFIGURE_SUCCESS_SHOWN_MS);
    expect(store.getState().hardwareAutoConfigureMessage).toEqual({ type: "pending", message: "Press" });
  });
});

describe("automatic log-in of a new administrator", () => {
  it("logs in the awaited user once listed, and clears the wait either way", () => {
    store.setState({ autoLoginUserOnAdd: { username: "ada", passwordHash: "ab".repeat(32) } });
    deliver("users-list-updated", [{ username: "bob", role: "user" }]);
    expect(userAuthenticate).not.toHaveBeenCalled();
    expect(store.getState().autoLoginUserOnAdd).toBeNull();

    store.setState({ autoLoginUserOnAdd: { username: "ada", passwordHash: "ab".repeat(32) } });
    deliver("users-list-updated", [{ username: "ada", role: "admin" }]);
    expect(userAuthenticate).toHaveBeenCalledWith("ada", "ab".repeat(32));
    expect(store.getState()).toMatchObject({ autoLoginUserOnAdd: null, usersList: [{ username: "ada", role: "admin" }] });
  });
});
