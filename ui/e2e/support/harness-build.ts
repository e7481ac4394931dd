// Builds a test page of e2e/harness/ (one view of the main page on its own) with the main build's
// plugins and targets into a temporary folder, so a view can be driven in Chromium by itself. The
// program's own build never includes these pages.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { build } from "vite";

import { interFont } from "../../build-support/inter-font";

const UI_ROOT = join(import.meta.dirname, "../..");

/** Where the test page e2e/harness/<name>.html is served from its built folder. */
export function harnessPath(name: string): string {
  return `/e2e/harness/${name}.html`;
}

export interface BuiltHarness {
  /** The output folder. */
  folder: string;
  /** The page's path in it. */
  path: string;
  remove(): Promise<void>;
}

/** Builds e2e/harness/<name>.html. */
export async function buildHarness(name: string): Promise<BuiltHarness> {
  const folder = await mkdtemp(join(tmpdir(), `tabulon-harness-${name}-`));
  await build({
    configFile: false,
    root: UI_ROOT,
    logLevel: "warn",
    plugins: [react(), tailwindcss(), interFont()],
    build: {
      outDir: folder,
      emptyOutDir: true,
      target: ["safari17", "chrome120"],
      modulePreload: { polyfill: false },
      // A test page carries everything in one chunk; its size does not matter.
      chunkSizeWarningLimit: 10_000,
      rolldownOptions: { input: { [name]: join(UI_ROOT, "e2e/harness", `${name}.html`) } },
    },
  });
  return { folder, path: harnessPath(name), remove: () => rm(folder, { recursive: true, force: true }) };
}
