// The measurement panel draws the recorded cards again only when the records change, not for every
// new position, and draws only the groups of cards near what the panel shows: with thousands of
// cards a position or a new record would otherwise cost thousands of renders.
import { act, cleanup } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { Measurement } from "../../bindings/generated";
import { CommandsProvider, type Commands } from "../back-end";
import { createAppStore } from "../store/app-store";
import { storeEventHandlers } from "../store/event-wiring";
import { renderWithStore } from "../store/test-support/render-with-store";
import { MeasurementPanel } from "./MeasurementPanel";
import { CARDS_PER_GROUP } from "./RecordedCards";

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
const point = (n: number, x: number, name = `Point (${n})`): Extract<Measurement, { type: "point" }> => ({
  type: "point",
  name,
  uuid: uuid(n),
  point: { x, y: 0 },
});

function showPanel(measurements: Measurement[]) {
  const store = createAppStore();
  const handlers = storeEventHandlers(store, { toast: vi.fn(), userAuthenticate: vi.fn(), setTimeout: vi.fn() });
  const commands = { addPoint: vi.fn(), renameMeasurement: vi.fn() } as unknown as Commands;
  act(() => handlers.freeMeasurementUpdated({ measurements }));
  const { container } = renderWithStore(
    store,
    <CommandsProvider commands={commands}>
      <MeasurementPanel toast={vi.fn()} />
    </CommandsProvider>,
  );
  return { handlers, container };
}

describe("MeasurementPanel", () => {
  it("draws the recorded cards again only when a record changes", () => {
    const records = [point(1, 1), point(2, 2), point(3, 3)];
    const { handlers, container } = showPanel([point(9, 0, "Point"), ...records]);
    const counts = () => [9, 1, 2, 3].map((n) => renders.get(uuid(n)));
    const ongoingX = () => container.querySelector("article[data-card=ongoing]")?.textContent?.match(/X:\s*(-?[\d.]+)/)?.[1];
    expect(counts()).toEqual([1, 1, 1, 1]);

    // The table moves: only the rows of the measurement in progress change; its name field and
    // buttons, like the recorded cards, are not drawn again.
    for (const x of [0.5, 0.75, 1]) {
      act(() => handlers.freeMeasurementUpdated({ measurements: [point(9, x, "Point"), ...records.map((r) => ({ ...r }))] }));
      expect(ongoingX()).toBe(x.toFixed(2)); // the default precision
    }
    expect(counts()).toEqual([1, 1, 1, 1]);

    // A rename changes one record: that card alone draws again.
    act(() =>
      handlers.freeMeasurementUpdated({ measurements: [point(9, 1, "Point"), records[0], point(2, 2, "Bore"), records[2]] }),
    );
    expect(counts()).toEqual([1, 1, 2, 1]);

    // A rename of the measurement in progress draws its name field again.
    act(() => handlers.freeMeasurementUpdated({ measurements: [point(9, 1, "Bore 2"), records[0], point(2, 2, "Bore"), records[2]] }));
    expect(counts()).toEqual([2, 1, 2, 1]);
  });

  it("draws the group the panel shows and the newest; a new record draws its own card alone, scrolled into view", () => {
    const count = CARDS_PER_GROUP * 6 + 4;
    const records = Array.from({ length: count }, (_, i) => point(100 + i, i));
    const { handlers, container } = showPanel([point(9, 0, "Point"), ...records]);
    const drawn = () => Array.from(container.querySelectorAll("article[data-card=recorded]"), (a) => a.getAttribute("data-uuid"));
    const emptyBoxes = () => container.querySelectorAll("[data-slot=cards-not-drawn]").length;
    const uuidsOf = (from: number, to: number) => records.slice(from, to).map((r) => r.uuid);
    const shown = [...uuidsOf(0, CARDS_PER_GROUP), ...uuidsOf(CARDS_PER_GROUP * 6, count)];
    // A document without layout shows the first group only; the groups between are one empty box.
    expect(drawn()).toEqual(shown);
    expect(emptyBoxes()).toBe(1);

    renders.clear();
    act(() => handlers.freeMeasurementUpdated({ measurements: [point(9, 1, "Point"), ...records] }));
    expect([...renders.keys()]).toEqual([]);

    renders.clear();
    const scrollIntoView = vi.fn();
    Element.prototype.scrollIntoView = scrollIntoView;
    const added = point(100 + count, 0);
    act(() => handlers.freeMeasurementUpdated({ measurements: [{ type: "none" }, ...records, added] }));
    expect(drawn()).toEqual([...shown, added.uuid]);
    expect([...renders.keys()]).toEqual([added.uuid]);
    expect(scrollIntoView.mock.contexts).toEqual([container.querySelector(`article[data-uuid="${added.uuid}"]`)]);
    delete (Element.prototype as Partial<Element>).scrollIntoView;

    act(() => handlers.freeMeasurementUpdated({ measurements: [{ type: "none" }] }));
    expect(drawn()).toEqual([]);
    expect(emptyBoxes()).toBe(0);
  });
});
