import { act, cleanup, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { createAppStore } from "../store/app-store";
import { renderWithStore } from "../store/test-support/render-with-store";
import { AccessGate } from "./AccessGate";

afterEach(cleanup);

const ALICE = { username: "alice", role: "admin" } as const;

describe("AccessGate", () => {
  it("holds the settings dialog only while no gate shows, and creates it anew when a gate lifts", () => {
    const store = createAppStore();
    let mounts = 0;
    function SettingsStandIn() {
      // Runs once per mount: a dialog that comes back after a gate starts from its first tab.
      useState(() => (mounts += 1));
      return <div data-testid="settings" />;
    }
    renderWithStore(store, <AccessGate settingsDialog={<SettingsStandIn />} />);
    const shown = () => [screen.queryByTestId("settings") !== null, screen.queryByRole("heading")?.textContent ?? null];

    expect(shown()).toEqual([true, null]);
    act(() => store.setState({ enableUserManagement: true, settingsOpen: true }));
    expect(shown()).toEqual([false, "Add Users"]);
    act(() => store.setState({ usersList: [ALICE] }));
    expect(shown()).toEqual([false, "Secure Access Required"]);
    act(() => store.setState({ currentUser: ALICE }));
    expect(shown()).toEqual([true, null]);
    // The gate leaves the store's settingsOpen alone.
    expect(store.getState().settingsOpen).toBe(true);
    expect(mounts).toBe(2);
  });
});
