// The main page as main.tsx puts it together: a new position draws the readout and the card in
// progress, and nothing of the controls, the corner buttons or the open settings dialog, however
// many positions arrive. A component that took more of the store than it shows would draw again
// at every position.
import { act, cleanup, screen } from "@testing-library/react";
import { Profiler, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { Measurement } from "../../bindings/generated";
import { AccessGate } from "../access/AccessGate";
import { LogoutButton } from "../access/LogoutButton";
import { CommandsProvider, type Commands } from "../back-end";
import { MeasureControls } from "../measure/MeasureControls";
import { MeasurementPanel } from "../panel/MeasurementPanel";
import { SettingsButton } from "../settings/SettingsButton";
import { SettingsDialog } from "../settings/SettingsDialog";
import { createAppStore } from "../store/app-store";
import { storeEventHandlers } from "../store/event-wiring";
import { renderWithStore } from "../store/test-support/render-with-store";
import { createToaster } from "../toast/toast-store";
import { MainLayout } from "./MainLayout";

beforeEach(() => {
  vi.stubGlobal("ResizeObserver", class { observe() {} disconnect() {} unobserve() {} });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const point = (n: number, x: number): Measurement => ({
  type: "point",
  name: `Point (${n})`,
  uuid: `0190a4c2-0000-7000-8000-${String(n).padStart(12, "0")}`,
  point: { x, y: 0 },
});

describe("MainLayout", () => {
  it("draws only the readout and the card in progress for a new position", () => {
    const store = createAppStore();
    const handlers = storeEventHandlers(store, { toast: vi.fn(), userAuthenticate: vi.fn(), setTimeout: vi.fn() });
    // Every part shown that a position could reach: both status icons, the skew buttons, the System tab.
    act(() => {
      handlers.enableSkewCorrection(true);
      handlers.enableNonlinearCorrection(true);
      store.setState({ settingsOpen: true });
    });
    // A command never answers: nothing the test does waits on one.
    const commands = new Proxy({}, { get: () => () => new Promise(() => {}) }) as unknown as Commands;
    const draws = new Map<string, number>();
    const counted = (id: string, children: ReactNode) => (
      <Profiler id={id} onRender={() => draws.set(id, (draws.get(id) ?? 0) + 1)}>
        {children}
      </Profiler>
    );
    renderWithStore(
      store,
      <CommandsProvider commands={commands}>
        <MainLayout
          toaster={createToaster()}
          appVersionText="v1.2.5"
          measureControls={counted("controls", <MeasureControls toast={vi.fn()} />)}
          measurementPanel={counted("panel", <MeasurementPanel toast={vi.fn()} />)}
          cornerButtons={counted("corner", [<LogoutButton key="log-out" />, <SettingsButton key="settings" />])}
          accessGate={counted("gate", <AccessGate settingsDialog={<SettingsDialog appVersionText="v1.2.5" />} />)}
        />
      </CommandsProvider>,
    );
    expect(screen.getByRole("tab", { name: "System" })).toBeDefined();

    draws.clear();
    const records = [point(1, 1), point(2, 2)];
    for (let x = 1; x <= 20; x += 1) {
      act(() => {
        handlers.positionUpdated({ linearCorrectedPositions: [x, 0], nonlinearCorrectedPositions: [x, 0], skewCorrectedPositions: [x, 0] });
        handlers.freeMeasurementUpdated({ measurements: [point(9, x), ...records.map((r) => ({ ...r }))] });
      });
    }
    // The open dialog hides the rest of the page from the accessibility tree.
    expect(screen.getByRole("status", { name: "X position", hidden: true }).textContent).toBe("20.00");
    expect([...draws.keys()]).toEqual(["panel"]);

    // What they do show draws them again.
    draws.clear();
    act(() => handlers.enableXOnlyOperation(true));
    expect([...draws.keys()].sort()).toEqual(["controls", "gate", "panel"]);
  });
});
