// Two test projects: "unit" runs the page code in a simulated document; "browser" drives the built
// pages in Chromium (ui/test.sh builds them first).
import { availableParallelism } from "node:os";

import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// A poll ends when its condition holds; the bound only stops a hang, so it leaves room for a
// loaded machine (the default second does not).
const expect = { poll: { timeout: 30_000 } };

export default defineConfig({
  plugins: [react()],
  test: {
    // The browser tests mostly wait on Chromium, so more files run at once than there are cores.
    maxWorkers: Math.max(3, availableParallelism()),
    projects: [
      {
        extends: true,
        // A first render in the simulated document takes seconds on a loaded machine: the bound
        // is there to stop a hang, not to time the code.
        test: { name: "unit", environment: "jsdom", include: ["src/**/*.test.{ts,tsx}"], testTimeout: 30_000, expect },
      },
      {
        test: {
          name: "browser",
          environment: "node",
          include: ["e2e/**/*.test.ts"],
          testTimeout: 90_000,
          hookTimeout: 60_000,
          expect,
        },
      },
    ],
  },
});
