// Writes the 18 store events into the application store: one handler per event, each replacing
// the fields it owns in one update. The store events are every event the main page listens to (all
// but the splash page's); the back end's state events (the bindings' `stateEvents`, whose payload is
// the whole current state of something) are 14 of them.
import { drawApart, keptPayload, payloadText, type EventEnvelope, type KeptPayload } from "../../bindings/bridge";
import {
  stateEvents,
  type events as generatedEvents,
  type HardwareError,
  type Measurement,
  type Point,
  type User,
  type UserLoginResult,
} from "../../bindings/generated";
import type { ShownToast, ToastFields, ToastRecord } from "../toast/toast-store";
import { dismissNoHardwareErrorToast, type AppStore, type RecordedMeasurement, type StoredMeasurement } from "./app-store";
import { hardwareErrorToastText } from "./hardware-error-toast";
import { NOTHING_READ, readChangedList, readMeasurementList } from "./measurement-list-text";
import { unitDisplay } from "./units";

/** How long a "success" autoconfigure message stays before it is cleared. */
export const AUTOCONFIGURE_SUCCESS_SHOWN_MS = 60 * 1000;

export interface WiringDeps {
  toast: (fields: ToastFields) => ShownToast;
  /** The toast on screen, if any; with it, a fault renews the open toast of the one before (below). */
  newestToast?: () => ToastRecord | undefined;
  userAuthenticate: (username: string, password: string) => Promise<UserLoginResult>;
  setTimeout: (run: () => void, ms: number) => unknown;
}

type Events = typeof generatedEvents;
type StoreEventName = Exclude<keyof Events, "splashScreenStatus">;
type PayloadOf<K extends StoreEventName> = Parameters<Parameters<Events[K]["listen"]>[0]>[0]["payload"];
export type StoreEventHandlers = { [K in StoreEventName]: (payload: PayloadOf<K>) => void };

/** An in-progress straightness always shows at least two point rows, unset points as null. */
export function fillInProgressStraightness(ongoing: Measurement | undefined): StoredMeasurement | undefined {
  if (ongoing?.type !== "lineStraightness") return ongoing;
  const points: (Point | null)[] = ongoing.lineStraightness.points;
  const filled = points.length === 0 ? [null, null] : points.length === 1 ? [points[0], null] : points;
  return { ...ongoing, lineStraightness: { ...ongoing.lineStraightness, points: filled } };
}

/** The recorded items of a list (items 1 onward): placeholders of no measurement are not records. */
export function recordsOf(items: readonly Measurement[]): RecordedMeasurement[] {
  return items.filter((m): m is RecordedMeasurement => m.type !== "none");
}

/**
 * The records of `next` that equal the ones of `previous` at the same place are taken from
 * `previous`, so that their cards see the same objects and do not draw again; when all of them
 * do, `previous` itself is kept.
 */
export function keepUnchangedRecords(previous: RecordedMeasurement[], next: RecordedMeasurement[]): RecordedMeasurement[] {
  let allKept = previous.length === next.length;
  for (let i = 0; i < next.length; i += 1) {
    if (i < previous.length && sameJson(previous[i], next[i])) next[i] = previous[i];
    else allKept = false;
  }
  return allKept ? previous : next;
}

function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => sameJson((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

export function storeEventHandlers(store: AppStore, deps: WiringDeps): StoreEventHandlers {
  const set = store.setState;
  // The toast of the latest device fault. While it is open and on screen, a newer fault puts its
  // text into it and shows it for its full time again instead of replacing it: the operator sees
  // the same (only the latest fault, until 5 s after it), and a device that floods the program
  // with faults does not cost the page a new toast for each batch. (The web view keeps some memory
  // for every toast it has shown: a new one each frame made it grow without end.)
  let faultToast: ShownToast | null = null;
  const showHardwareError = (p: HardwareError) => {
    const fields = { ...hardwareErrorToastText(p), variant: "default" as const };
    const newest = deps.newestToast?.();
    if (faultToast && newest?.id === faultToast.id && newest.open) {
      faultToast.renew(fields);
      set({ hardwareError: p });
      return;
    }
    store.getState().hardwareErrorToastDismiss();
    faultToast = deps.toast(fields);
    set({ hardwareError: p, hardwareErrorToastDismiss: faultToast.dismiss });
  };
  return {
    enableUserManagement: (p) => set({ enableUserManagement: p }),
    enableXOnlyOperation: (p) => set({ enableXOnlyOperation: p }),
    enableNonlinearCorrection: (p) => set({ enableNonlinearCorrection: p }),
    enableSkewCorrection: (p) => set({ enableSkewCorrection: p }),
    connectedDeviceChanged: (p) => {
      set({ connectedDevice: p.connectedDevice, defaultDevice: p.defaultDevice });
      // A connect or a disconnect closes the device-fault toast; only a connect forgets the fault.
      store.getState().hardwareErrorToastDismiss();
      if (p.connectedDevice !== null) {
        set({ hardwareError: null, hardwareErrorToastDismiss: dismissNoHardwareErrorToast });
      }
    },
    currentUserUpdated: (p) => set({ currentUser: p }),
    hardwareAutoconfigureMessage: (p) => {
      set({ hardwareAutoConfigureMessage: p });
      // A success clears the line a minute later, unless a newer message has replaced it by then:
      // a prompt that came after it must stay until it is answered.
      if (p.type === "success") {
        deps.setTimeout(() => {
          if (store.getState().hardwareAutoConfigureMessage === p) set({ hardwareAutoConfigureMessage: null });
        }, AUTOCONFIGURE_SUCCESS_SHOWN_MS);
      }
    },
    freeMeasurementUpdated: (p) =>
      set({
        ongoingMeasurement: fillInProgressStraightness(p.measurements[0]),
        recordedMeasurements: keepUnchangedRecords(store.getState().recordedMeasurements, recordsOf(p.measurements.slice(1))),
      }),
    nonLinearCorrectionUpdated: (p) => set({ nonLinearCorrection: p }),
    positionUpdated: (p) =>
      set({
        linearCorrectedPosition: p.linearCorrectedPositions,
        nonLinearCorrectedPosition: p.nonlinearCorrectedPositions,
        skewCorrectedPosition: p.skewCorrectedPositions,
      }),
    skewAdjustmentStatusUpdated: (p) => set({ skewAdjustmentStatus: p }),
    unitsUpdated: (p) => set({ units: p, ...unitDisplay(p) }),
    usersListUpdated: (p) => {
      logInAddedAdministrator(store, p, deps);
      set({ usersList: p, autoLoginUserOnAdd: null });
    },
    xLinearCorrectionUpdated: (p) => set({ linearCorrectionX: p }),
    yLinearCorrectionUpdated: (p) => set({ linearCorrectionY: p }),
    cameraIndexUpdated: (p) => set({ cameraIndex: p }),
    cameraOverlayStateUpdated: (p) => set({ cameraOverlayState: p }),
    hardwareError: showHardwareError,
  };
}

/**
 * Events read from their payload text, when they come with one, instead of from the parsed payload;
 * with how it crossed, when the page keeps it for the next change.
 */
export type StoreEventTextReaders = { [K in StoreEventName]?: (text: string, kept?: KeptPayload) => void };

/**
 * The free-measurement list is read from its text (./measurement-list-text): a new position, which
 * changes only the measurement in progress, leaves the recorded measurements as the same array
 * without reading, copying or comparing them one by one, so that it costs the same with ten
 * thousand records as with none. A text in another form is read whole, as any payload.
 *
 * The card in progress that moved with a new position is drawn apart from the position readout
 * (the bridge's drawApart): drawn in one frame, the two make the web view lay out and repaint most
 * of the page at every position.
 */
export function storeEventTextReaders(
  store: AppStore,
  handlers: StoreEventHandlers,
  apart: (change: () => void) => void = drawApart,
): StoreEventTextReaders {
  let lastList = NOTHING_READ;
  // The records this reader stored last: a list delivered parsed in between replaces them.
  let lastStored: RecordedMeasurement[] | null = null;
  // The position the readout showed when the last list came: another one means the readout moves
  // in this frame.
  let positionAtLastList: unknown = store.getState().linearCorrectedPosition;
  // Counts the lists stored, so that a change drawn apart never overwrites a newer list.
  let listsStored = 0;
  // The bridge's number for the text the last list was read from: a change of that text is read
  // from the change alone.
  let lastKeep: number | undefined;
  return {
    freeMeasurementUpdated: (text, kept) => {
      const positionNow = store.getState().linearCorrectedPosition;
      const readoutMoved = positionNow !== positionAtLastList;
      positionAtLastList = positionNow;
      const change = kept?.change !== undefined && kept.change.base === lastKeep ? kept.change : undefined;
      const list = (change && readChangedList(lastList, change)) ?? readMeasurementList(text, lastList);
      lastKeep = list === null ? undefined : kept?.keep;
      if (list === null) {
        lastList = NOTHING_READ;
        lastStored = null;
        listsStored += 1;
        handlers.freeMeasurementUpdated(JSON.parse(text) as PayloadOf<"freeMeasurementUpdated">);
        return;
      }
      const recordsKept = list.records.items === lastList.records.items && store.getState().recordedMeasurements === lastStored;
      const firstKept = list.first === lastList.first;
      lastList = list;
      const ongoingMeasurement = fillInProgressStraightness(list.first);
      if (recordsKept) {
        // The same item: nothing to draw (a change still to be drawn apart stores this very item).
        if (firstKept) return;
        listsStored += 1;
        if (!readoutMoved) {
          store.setState({ ongoingMeasurement });
          return;
        }
        const stored = listsStored;
        apart(() => {
          if (stored === listsStored) store.setState({ ongoingMeasurement });
        });
        return;
      }
      listsStored += 1;
      lastStored = recordsOf(list.records.items);
      store.setState({ ongoingMeasurement, recordedMeasurements: lastStored });
    },
  };
}

// The first administrator the page has just created is logged in once the back end lists it. The
// outcome arrives, if at all, as "current-user-updated".
function logInAddedAdministrator(store: AppStore, users: User[], deps: WiringDeps): void {
  const awaited = store.getState().autoLoginUserOnAdd;
  if (!awaited || !users.some((user) => user.username === awaited.username)) return;
  deps.userAuthenticate(awaited.username, awaited.passwordHash).catch((error: unknown) => {
    console.warn("the automatic log-in of the new administrator failed:", error);
  });
}

/**
 * Registers one listener per store event. The registrations are posted before this returns, so a
 * command invoked afterwards cannot emit an event the page misses.
 */
export function wireStoreEvents(
  events: Events,
  handlers: StoreEventHandlers,
  textReaders: StoreEventTextReaders = {},
): Promise<unknown> {
  const registrations = (Object.keys(handlers) as StoreEventName[]).map((name) => {
    const handler = handlers[name] as (payload: unknown) => void;
    const binding = events[name] as { listen(h: (e: EventEnvelope<unknown>) => void): Promise<unknown> };
    const textReader = textReaders[name];
    // The bindings' `stateEvents` (the back end's state events, whose payload is the whole current
    // state of something) have handlers that only store what the payload says; the others act on
    // each delivery (a toast, a timer, a log-in). The same state payload text again changes nothing
    // and is not parsed.
    const skipsRepeats = stateEvents.has(name);
    let lastText: string | undefined;
    let lastKeep: number | undefined;
    // Whether the text is the last one again. A change of the last text is told by its changed part
    // alone, without comparing the texts whole.
    const repeats = (text: string | undefined, kept: KeptPayload | undefined) => {
      if (!skipsRepeats || text === undefined || lastText === undefined) return false;
      if (kept?.change !== undefined && kept.change.base === lastKeep) return kept.change.middle === kept.change.replaced;
      return text === lastText;
    };
    return binding
      .listen((delivery) => {
        const text = payloadText(delivery);
        const kept = keptPayload(delivery);
        // A reader of the text tells a repeat itself, from what it read before.
        if (textReader && text !== undefined) {
          textReader(text, kept);
          return;
        }
        if (repeats(text, kept)) {
          lastKeep = kept?.keep;
          return;
        }
        handler(delivery.payload);
        if (skipsRepeats) {
          lastText = text;
          lastKeep = kept?.keep;
        }
      })
      .catch((error: unknown) => {
        console.error(`cannot listen to ${name}:`, error);
      });
  });
  return Promise.all(registrations);
}
