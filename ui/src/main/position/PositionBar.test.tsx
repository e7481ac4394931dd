// The readout writes each new position into its boxes itself: the bar is drawn again only when its
// colour or what it shows changes, and the text always follows the store.
import { act, cleanup, screen } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { createAppStore } from "../store/app-store";
import { storeEventHandlers } from "../store/event-wiring";
import { renderWithStore } from "../store/test-support/render-with-store";
import { PositionBar } from "./PositionBar";

afterEach(cleanup);

function showBar() {
  const store = createAppStore();
  const handlers = storeEventHandlers(store, { toast: vi.fn(), userAuthenticate: vi.fn(), setTimeout: vi.fn() });
  let draws = 0;
  renderWithStore(
    store,
    <Profiler id="bar" onRender={() => (draws += 1)}>
      <PositionBar />
    </Profiler>,
  );
  const at = (x: number | null, y: number | null) =>
    act(() => handlers.positionUpdated({ linearCorrectedPositions: [x, y], nonlinearCorrectedPositions: null, skewCorrectedPositions: null }));
  const shown = () => ({
    x: screen.queryByRole("status", { name: "X position" })?.textContent,
    y: screen.queryByRole("status", { name: "Y position" })?.textContent,
    color: document.querySelector("[data-position-color]")?.getAttribute("data-position-color"),
  });
  return { handlers, at, shown, draws: () => draws };
}

describe("PositionBar", () => {
  it("shows each position without drawing the bar again, and draws it again for a new colour", () => {
    const { at, shown, draws } = showBar();
    at(1, 2);
    const drawn = draws();
    for (const x of [1.25, 2.5, 3.75]) {
      at(x, 2);
      expect(shown()).toEqual({ x: x.toFixed(2), y: "2.00", color: "zinc-950" });
    }
    expect(draws()).toBe(drawn);

    at(-1, 2); // below the datum: red
    expect(shown()).toEqual({ x: "-1.00", y: "2.00", color: "red-700" });
    expect(draws()).toBe(drawn + 1);
    at(null, 2);
    expect(shown()).toEqual({ x: "No Data", y: "2.00", color: "red-600" });
  });

  it("shows the position again in new units, and the X box alone in x-only operation", () => {
    const { handlers, at, shown } = showBar();
    at(25.4, 50.8);
    act(() => handlers.unitsUpdated("inches3Dp"));
    expect(shown()).toMatchObject({ x: "1.000", y: "2.000" });

    act(() => handlers.enableXOnlyOperation(true));
    expect(shown()).toMatchObject({ x: "1.000", y: undefined });
    at(50.8, 0);
    expect(shown()).toMatchObject({ x: "2.000", y: undefined });
  });
});
