// Builds the two pages into one folder: splashscreen.html and index.html at its root, their scripts
// and the one style sheet under assets/ (main-*, splash-* and the shared client-* chunk), the font
// under inter/ and the banner beside the pages.
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

import { requireGeneratedBindings } from "./build-support/generated-bindings.ts";
import { interFont } from "./build-support/inter-font.ts";

// Everything the two pages share goes into the one "client" chunk: the component runtime, the
// bridge, the generated bindings, the primitives and the style sheet.
const SHARED = /node_modules|\/src\/(bindings|components|lib|shell|styles)\/|rolldown\/runtime/;

export default defineConfig({
  plugins: [requireGeneratedBindings(), react(), tailwindcss(), interFont()],
  build: {
    // WebKitGTK 2.50 (about Safari 18) in the program; Debian's Chromium in the browser tests.
    target: ["safari17", "chrome120"],
    // WebKitGTK supports module preloading; the polyfill would be dead code.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: { main: "index.html", splash: "splashscreen.html" },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
        codeSplitting: { groups: [{ name: "client", test: SHARED }] },
      },
    },
  },
});
