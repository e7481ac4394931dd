// Two test projects: "unit" runs the page code in a simulated document; "browser" drives the built
// pages in Chromium (ui/test.sh builds them first).
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

export default defineConfig({
  plugins: [react()],
  test: {
    projects: [
      {
        extends: true,
        // A first render in the simulated document takes seconds on a loaded machine: the bound
        // is there to stop a hang, not to time the code.
        test: { name: "unit", environment: "jsdom", include: ["src/**/*.test.{ts,tsx}"], testTimeout: 30_000 },
      },
      {
        test: {
          name: "browser",
          environment: "node",
          include: ["e2e/**/*.test.ts"],
          testTimeout: 90_000,
          hookTimeout: 60_000,
        },
      },
    ],
  },
});
