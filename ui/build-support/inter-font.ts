// Puts the Inter font into the build: the distribution's three face sheets joined into
// "/inter/inter.css" (InterVariable, Inter, InterDisplay) and its 38 WOFF2 files beside it, and
// links that sheet from every page, so the pages never depend on an installed or a network font.
import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";

import type { Plugin } from "vite";

const SHEETS = ["inter-variable.css", "inter.css", "inter-display.css"] as const;
const FONT_FOLDERS = ["variable", "web", "display"] as const;

function interPackageDir(): string {
  return dirname(createRequire(import.meta.url).resolve("inter-ui/package.json"));
}

/** The joined face sheet, with every font address made relative to the sheet itself. */
export function joinedInterSheet(packageDir: string): string {
  return SHEETS.map((sheet) =>
    readFileSync(join(packageDir, sheet), "utf8").replace(
      /url\("(?:variable|web|display)\/([^"?]+\.woff2)(?:\?[^"]*)?"\)/g,
      'url("$1")',
    ),
  ).join("\n");
}

export function interFont(): Plugin {
  return {
    name: "tabulon-inter-font",
    apply: "build",
    generateBundle() {
      const packageDir = interPackageDir();
      this.emitFile({ type: "asset", fileName: "inter/inter.css", source: joinedInterSheet(packageDir) });
      for (const folder of FONT_FOLDERS) {
        for (const file of readdirSync(join(packageDir, folder))) {
          if (!file.endsWith(".woff2")) continue;
          this.emitFile({ type: "asset", fileName: `inter/${file}`, source: readFileSync(join(packageDir, folder, file)) });
        }
      }
    },
    transformIndexHtml() {
      return [{ tag: "link", attrs: { rel: "stylesheet", href: "/inter/inter.css" }, injectTo: "head-prepend" }];
    },
  };
}
