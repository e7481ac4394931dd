import { describe, expect, it, vi } from "vitest";

import {
  isSvgDocument,
  MAX_SVG_FILE_BYTES,
  NOT_SVG_MESSAGE,
  readSvgFile,
  SVG_DECLARATIONS_MESSAGE,
  SVG_TOO_LARGE_MESSAGE,
  vectorNameFromFileName,
} from "./svg-file";

const SVG = "http://www.w3.org/2000/svg";

describe("isSvgDocument", () => {
  it.each([
    ["a plain drawing", `<svg xmlns="${SVG}"><path d="M0 0H1"/></svg>`, true],
    ["an XML declaration and a comment first", `<?xml version="1.0"?><!-- c --><svg xmlns="${SVG}"/>`, true],
    ["a prefixed root", `<s:svg xmlns:s="${SVG}"><s:path/></s:svg>`, true],
    ["XHTML inside the drawing", `<svg xmlns="${SVG}"><foreignObject><p xmlns="http://www.w3.org/1999/xhtml">x</p></foreignObject></svg>`, true],
    ["an svg root without the namespace", "<svg><path/></svg>", false],
    ["an XHTML document", '<html xmlns="http://www.w3.org/1999/xhtml"><body/></html>', false],
    ["unclosed markup", `<svg xmlns="${SVG}"><g></svg>`, false],
    ["plain text", "not a drawing", false],
    ["an empty text", "", false],
  ])("%s: %s", (_name, text, expected) => {
    expect(isSvgDocument(text)).toBe(expected);
  });
});

describe("readSvgFile", () => {
  it("refuses a file over the limit without reading it, and takes one at the limit", async () => {
    const head = `<svg xmlns="${SVG}"><!--`;
    const tail = "--></svg>";
    const atLimit = head + "x".repeat(MAX_SVG_FILE_BYTES - head.length - tail.length) + tail;
    expect(await readSvgFile(new Blob([atLimit]))).toEqual({ ok: true, text: atLimit });
    expect(await readSvgFile(new Blob([atLimit + " "]))).toEqual({ ok: false, message: SVG_TOO_LARGE_MESSAGE });
    expect(await readSvgFile(new Blob(["<html/>"]))).toEqual({ ok: false, message: NOT_SVG_MESSAGE });
  });
});

describe("a drawing that declares a document type or entities", () => {
  // Ten levels of entities, each repeating the one before ten times: about 700 bytes that an XML
  // parser expands to 10^10 characters.
  const levels = Array.from({ length: 10 }, (_, level) =>
    level === 0 ? '<!ENTITY a0 "aaaaaaaaaa">' : `<!ENTITY a${level} "${`&a${level - 1};`.repeat(10)}">`,
  );
  const laughs = `<?xml version="1.0"?><!DOCTYPE svg [${levels.join("")}]><svg xmlns="${SVG}"><text>&a9;</text></svg>`;

  it.each([
    ["nested entities", laughs],
    ["a document type alone, in lower case", `<!doctype svg><svg xmlns="${SVG}"/>`],
    ["an entity declaration in a comment", `<svg xmlns="${SVG}"><!-- <!Entity x "y"> --></svg>`],
  ])("is refused before any parser sees it: %s", async (_name, text) => {
    const parse = vi.spyOn(DOMParser.prototype, "parseFromString");
    try {
      expect(await readSvgFile(new Blob([text]))).toEqual({ ok: false, message: SVG_DECLARATIONS_MESSAGE });
      expect(isSvgDocument(text)).toBe(false);
      expect(parse).not.toHaveBeenCalled();
    } finally {
      parse.mockRestore();
    }
  });
});

it("names a vector after its file without a final .svg in any case", () => {
  expect(["Crosshair.SVG", "grid.svg", "a.svg.svg", "plain"].map(vectorNameFromFileName)).toEqual(["Crosshair", "grid", "a.svg", "plain"]);
});
