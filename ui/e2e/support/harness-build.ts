// Builds the test-only page that shows one settings tab alone (harness/settings-tabs.html) into a
// temporary folder, with the program's build plugins and targets. The program's own build never
// includes it.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { build } from "vite";

import { interFont } from "../../build-support/inter-font";

const UI_FOLDER = join(import.meta.dirname, "../..");

/** Where the page is served from the built folder. */
export const SETTINGS_TABS_PATH = "/e2e/harness/settings-tabs.html";

export interface BuiltHarness {
  folder: string;
  remove(): Promise<void>;
}

export async function buildSettingsTabsHarness(): Promise<BuiltHarness> {
  const folder = await mkdtemp(join(tmpdir(), "tabulon-settings-tabs-"));
  await build({
    configFile: false,
    root: UI_FOLDER,
    logLevel: "warn",
    plugins: [react(), tailwindcss(), interFont()],
    build: {
      outDir: folder,
      emptyOutDir: true,
      target: ["safari17", "chrome120"],
      modulePreload: { polyfill: false },
      rolldownOptions: { input: { harness: join(UI_FOLDER, "e2e/harness/settings-tabs.html") } },
    },
  });
  return { folder, remove: () => rm(folder, { recursive: true, force: true }) };
}
