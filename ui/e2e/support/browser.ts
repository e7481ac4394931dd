// Debian's Chromium driven by playwright-core, with the flags headless Chromium needs as root on a
// machine without network, and a page fixture that records everything a page must never do: load
// from outside its own origin, miss a file, break its security policy or throw; where screenshots
// go, and the page's palette as its style sheet resolves it.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

import { BackEnd } from "./scripted-back-end";

export const CHROMIUM = "/usr/bin/chromium";

export async function launchChromium(): Promise<Browser> {
  // Playwright starts every launch with a fresh, empty user-data-dir of its own, but Chromium still
  // keeps its crash reports and caches under the home's settings and cache folders: a home of its
  // own keeps them out of the user's, and goes with the browser.
  const home = mkdtempSync(join(tmpdir(), "tabulon-chromium-home-"));
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), XDG_CACHE_HOME: join(home, ".cache") },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  browser.on("disconnected", () => rmSync(home, { recursive: true, force: true }));
  return browser;
}

export interface PageProblems {
  outsideRequests: string[];
  failedResponses: string[];
  policyViolations: string[];
  pageErrors: string[];
}

/** The program's local camera stream; the browser tests answer it with a test picture. */
export const CAMERA_ORIGIN = "http://127.0.0.1:9000";

/** A 640 × 480 test picture: colour bars, so the picture and the layers over it are easy to tell apart. */
export const CAMERA_TEST_PICTURE =
  '<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">' +
  ["#c0c0c0", "#c0c000", "#00c0c0", "#00c000", "#c000c0", "#c00000", "#0000c0"]
    .map((colour, i) => `<rect x="${(i * 640) / 7}" y="0" width="${640 / 7 + 1}" height="480" fill="${colour}"/>`)
    .join("") +
  "</svg>";

export interface OpenedPage {
  context: BrowserContext;
  /** Every address of the camera stream that the page requested, in order. */
  cameraRequests: string[];
  /** The cameras whose stream is refused as a camera without a picture is: 500 and the reason. */
  failingCameras: Set<number>;
  page: Page;
  backEnd: BackEnd;
  problems: PageProblems;
}

/** Opens `path` of the served pages in a fresh context with the scripted back end installed. */
export async function openPage(
  browser: Browser,
  origin: string,
  path: string,
  viewport: { width: number; height: number },
  options: { beforeLoad?: (page: Page) => Promise<void> } = {},
): Promise<OpenedPage> {
  const context = await browser.newContext({ viewport });
  const problems: PageProblems = { outsideRequests: [], failedResponses: [], policyViolations: [], pageErrors: [] };

  const cameraRequests: string[] = [];
  const failingCameras = new Set<number>();
  // Anything not from the local server or the camera stream is refused and recorded.
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    if (url.startsWith(`${CAMERA_ORIGIN}/`)) {
      cameraRequests.push(url);
      if (failingCameras.has(Number(new URL(url).searchParams.get("device")))) {
        const reason = "Camera error: no picture from the camera for 5s: the camera is gone";
        return route.fulfill({ status: 500, contentType: "text/plain; charset=utf-8", body: reason });
      }
      return route.fulfill({ status: 200, contentType: "image/svg+xml", body: CAMERA_TEST_PICTURE });
    }
    problems.outsideRequests.push(url);
    return route.abort("blockedbyclient");
  });

  const page = await context.newPage();
  page.on("response", (response) => {
    // The camera's answers are the test's own, refusals included.
    if (response.url().startsWith(`${CAMERA_ORIGIN}/`)) return;
    if (response.status() >= 400) problems.failedResponses.push(`${response.status()} ${response.url()}`);
  });
  page.on("pageerror", (error) => problems.pageErrors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error" && /Content Security Policy/i.test(message.text())) {
      problems.policyViolations.push(message.text());
    }
  });
  const backEnd = await BackEnd.installInto(page);
  if (options.beforeLoad) await options.beforeLoad(page);
  await page.goto(`${origin}${path}`);
  return { context, cameraRequests, failingCameras, page, backEnd, problems };
}

/** Where screenshots go: artifacts/ui of the repository, or $TABULON_ARTIFACTS. */
export function artifactPath(name: string): string {
  const folder = process.env.TABULON_ARTIFACTS ?? join(import.meta.dirname, "../../../artifacts/ui");
  mkdirSync(folder, { recursive: true });
  return join(folder, name);
}

/** The computed colour of a palette shade, as the page's style sheet resolves it. */
export function paletteColor(page: Page, shade: string): Promise<string> {
  return page.evaluate((name) => {
    const probe = document.createElement("span");
    probe.style.color = `var(--color-${name})`;
    document.body.append(probe);
    const color = getComputedStyle(probe).color;
    probe.remove();
    return color;
  }, shade);
}
