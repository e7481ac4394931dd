// Reading a chosen vector file. Its text becomes a library entry that every page draws, so only a
// well-formed SVG drawing of a sensible size is taken; anything else is refused with a message.

/** The largest file taken: far above any aiming drawing, small enough to store and send every time. */
export const MAX_SVG_FILE_BYTES = 1024 * 1024;

export const SVG_TOO_LARGE_MESSAGE = "The file is larger than 1 MiB.";
export const NOT_SVG_MESSAGE = "The file is not an SVG drawing.";
export const SVG_DECLARATIONS_MESSAGE =
  "The file declares a document type or entities, which a drawing may not: reading them can freeze the page.";

// Every namespace a browser gives behaviour to (SVG, XHTML, MathML, XLink) lives under this prefix.
const W3C_NAMESPACES = "http://www.w3.org/";

export type SvgFileResult = { ok: true; text: string } | { ok: false; message: string };

/** The library name for a file: its name without a final ".svg" in any letter case. */
export function vectorNameFromFileName(fileName: string): string {
  return fileName.replace(/\.svg$/i, "");
}

// While checked, those namespaces are moved under a private prefix, so the parser makes plain XML
// elements only: no SVG or HTML element is ever created from the file, and none of its handlers fire.
const CHECKED_PREFIX = "urn:x-tabulon-checked:";
const CHECKED_SVG_NAMESPACE = `${CHECKED_PREFIX}2000/svg`;

/**
 * Whether the text declares a document type or entities (in any letter case, wherever it stands).
 * An XML parser expands entities as it reads, and a few hundred bytes of nested ones take it
 * minutes on the page's own thread, so such a text is never handed to one.
 */
export function hasDeclarations(text: string): boolean {
  const lower = text.toLowerCase();
  return lower.includes("<!doctype") || lower.includes("<!entity");
}

/**
 * Whether the text is an SVG document: well-formed XML whose root is the SVG namespace's svg
 * element, without a document type or entity declaration.
 */
export function isSvgDocument(text: string): boolean {
  if (hasDeclarations(text)) return false;
  const inert = text.split(W3C_NAMESPACES).join(CHECKED_PREFIX);
  const document = new DOMParser().parseFromString(inert, "application/xml");
  if (document.getElementsByTagName("parsererror").length > 0) return false;
  const root = document.documentElement;
  return root !== null && root.localName === "svg" && root.namespaceURI === CHECKED_SVG_NAMESPACE;
}

/** The file's text when it is an SVG drawing within the size limit; the reason otherwise. */
export async function readSvgFile(file: Blob): Promise<SvgFileResult> {
  if (file.size > MAX_SVG_FILE_BYTES) return { ok: false, message: SVG_TOO_LARGE_MESSAGE };
  const text = await file.text();
  if (hasDeclarations(text)) return { ok: false, message: SVG_DECLARATIONS_MESSAGE };
  return isSvgDocument(text) ? { ok: true, text } : { ok: false, message: NOT_SVG_MESSAGE };
}
