import { describe, expect, it } from "vitest";

import { isSvgDocument, MAX_SVG_FILE_BYTES, NOT_SVG_MESSAGE, readSvgFile, SVG_TOO_LARGE_MESSAGE, vectorNameFromFileName } from "./svg-file";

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

it("names a vector after its file without a final .svg in any case", () => {
  expect(["Crosshair.SVG", "grid.svg", "a.svg.svg", "plain"].map(vectorNameFromFileName)).toEqual(["Crosshair", "grid", "a.svg", "plain"]);
});
