// The measurement panel draws the recorded cards again only when the records change, not for every
// new position: with a thousand cards a position would otherwise cost a thousand renders.
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { Measurement } from "../../bindings/generated";
import { CommandsProvider, type Commands } from "../back-end";
import { createAppStore } from "../store/app-store";
import { stateEventHandlers } from "../store/event-wiring";
import { MeasurementPanel } from "./MeasurementPanel";

// Each name field counts the renders of its card.
const renders = new Map<string, number>();
vi.mock("./NameField", () => ({
  NameField: ({ uuid, name }: { uuid: string; name: string }) => {
    renders.set(uuid, (renders.get(uuid) ?? 0) + 1);
    return <input aria-label="Measurement name" value={name} readOnly />;
  },
}));

afterEach(() => {
  cleanup();
  renders.clear();
});

const uuid = (n: number) => `0190a4c2-0000-7000-8000-${String(n).padStart(12, "0")}`;
const point = (n: number, x: number, name = `Point (${n})`): Measurement => ({
  type: "point",
  name,
  uuid: uuid(n),
  point: { x, y: 0 },
});

describe("MeasurementPanel", () => {
  it("draws the recorded cards again only when a record changes", () => {
    const store = createAppStore();
    const handlers = stateEventHandlers(store, { toast: vi.fn(), userAuthenticate: vi.fn(), setTimeout: vi.fn() });
    const commands = { addPoint: vi.fn(), renameMeasurement: vi.fn() } as unknown as Commands;
    const records = [point(1, 1), point(2, 2), point(3, 3)];
    act(() => handlers.freeMeasurementUpdated({ measurements: [point(9, 0, "Point"), ...records] }));
    render(
      <CommandsProvider commands={commands}>
        <MeasurementPanel store={store} toast={vi.fn()} />
      </CommandsProvider>,
    );
    const counts = () => [9, 1, 2, 3].map((n) => renders.get(uuid(n)));
    expect(counts()).toEqual([1, 1, 1, 1]);

    // The table moves: only the measurement in progress changes.
    for (const x of [0.5, 0.75, 1]) {
      act(() => handlers.freeMeasurementUpdated({ measurements: [point(9, x, "Point"), ...records.map((r) => ({ ...r }))] }));
    }
    expect(counts()).toEqual([4, 1, 1, 1]);

    // A rename changes one record: that card alone draws again.
    act(() =>
      handlers.freeMeasurementUpdated({ measurements: [point(9, 1, "Point"), records[0], point(2, 2, "Bore"), records[2]] }),
    );
    expect(counts()).toEqual([5, 1, 2, 1]);
  });
});
