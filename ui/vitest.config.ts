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
    // Each test file starts a worker process of its own, and Vitest gives a worker a fixed minute to
    // answer its start, whatever the machine's load; no option lengthens it. The main process
    // serves every worker's module loads, so each worker more slows the others' starts. At most
    // four at once, and never more than there are cores: the test command runs the sanitizer build
    // beside these tests, and a machine's own load comes on top.
    maxWorkers: Math.min(4, availableParallelism()),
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
