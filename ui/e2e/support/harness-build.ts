// Builds a test page of e2e/harness/ (one view of the main page on its own) with the main build's
// plugins into a temporary folder, so a view that the main page does not reach yet can be driven
// in Chromium like the built pages.
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { build } from "vite";

import { interFont } from "../../build-support/inter-font.ts";

const UI_ROOT = join(import.meta.dirname, "../..");

/** Builds e2e/harness/<name>.html; returns the output folder and the page's path in it. */
export async function buildHarness(name: string): Promise<{ folder: string; path: string }> {
  const folder = await mkdtemp(join(tmpdir(), `tabulon-harness-${name}-`));
  await build({
    configFile: false,
    root: UI_ROOT,
    logLevel: "warn",
    plugins: [react(), tailwindcss(), interFont()],
    build: {
      outDir: folder,
      emptyOutDir: true,
      target: ["chrome120"],
      modulePreload: { polyfill: false },
      // A test page carries everything in one chunk; its size does not matter.
      chunkSizeWarningLimit: 10_000,
      rolldownOptions: { input: { [name]: join(UI_ROOT, "e2e/harness", `${name}.html`) } },
    },
  });
  return { folder, path: `/e2e/harness/${name}.html` };
}
