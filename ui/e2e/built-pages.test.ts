// The built output itself: the files the program embeds, and no reference to anything outside it.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";

import { describe, expect, it } from "vitest";

import { distFolder } from "./support/static-server";

function filesUnder(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(folder, join(entry.parentPath, entry.name)));
}

const dist = distFolder();
const files = filesUnder(dist);
const text = (file: string) => readFileSync(join(dist, file), "utf8");

// Addresses a document or a sheet can load from: src, href, srcset, url() and @import.
const LOADED_ADDRESS = /(?:\b(?:src|href|srcset)\s*=\s*["']?|url\(\s*["']?|@import\s+["'])([^"')\s>]+)/g;

describe("built pages", () => {
  it("hold both pages at the root, the font under inter/ and the banner", () => {
    expect(files).toEqual(expect.arrayContaining(["index.html", "splashscreen.html", "celvora_banner.webp"]));
    expect(files).toContain("inter/inter.css");
    expect(files.filter((file) => /^inter\/[^/]+\.woff2$/.test(file))).toHaveLength(38);
    expect(files.filter((file) => /^assets\/client-[\w-]{8}\.css$/.test(file))).toHaveLength(1);
  });

  it("declare the three Inter families with swap display, each face from a file beside the sheet", () => {
    const sheet = text("inter/inter.css");
    const faces = sheet.match(/@font-face\s*{[^}]*}/g) ?? [];
    const families = faces.map((face) => /font-family:\s*"?([\w]+)"?/.exec(face)![1]);
    expect(families.filter((family) => family === "InterVariable")).toHaveLength(2);
    expect(families.filter((family) => family === "Inter")).toHaveLength(18);
    expect(families.filter((family) => family === "InterDisplay")).toHaveLength(18);
    for (const face of faces) {
      expect(face).toMatch(/font-display:\s*swap/);
      const file = /url\("([^"]+)"\)/.exec(face)![1];
      expect(files).toContain(`inter/${file}`);
    }
  });

  it.each(["index.html", "splashscreen.html"])("%s links the font sheet, the shared sheet and the shared chunk", (page) => {
    const html = text(page);
    expect(html).toContain('href="/inter/inter.css"');
    expect(html).toMatch(/<link rel="stylesheet"[^>]* href="\/assets\/client-[\w-]{8}\.css">/);
    expect(html).toMatch(/<link rel="modulepreload"[^>]* href="\/assets\/client-[\w-]{8}\.js">/);
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>/); // no inline script
  });

  it("reference only files of their own", () => {
    const outside: string[] = [];
    for (const file of files.filter((f) => /\.(html|css)$/.test(f))) {
      for (const [, address] of text(file).matchAll(LOADED_ADDRESS)) {
        if (address.startsWith("data:")) continue;
        const local = address.startsWith("/") ? address.slice(1) : join(file, "..", address);
        if (/^[a-z][\w+.-]*:|^\/\//i.test(address) || !files.includes(local.split(/[?#]/)[0])) {
          outside.push(`${file}: ${address}`);
        }
      }
    }
    expect(outside).toEqual([]);
  });
});
