// Debian's Chromium driven by playwright-core, with the flags headless Chromium needs as root on a
// machine without network, and a page fixture that records everything a page must never do: load
// from outside its own origin, miss a file, break its security policy or throw.
import { mkdirSync } from "node:fs";
import { join } from "node:path";

import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

import { BackEnd } from "./scripted-back-end";

export const CHROMIUM = "/usr/bin/chromium";

export function launchChromium(): Promise<Browser> {
  // Playwright starts every launch with a fresh, empty user-data-dir of its own.
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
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
}

export interface PageProblems {
  outsideRequests: string[];
  failedResponses: string[];
  policyViolations: string[];
  pageErrors: string[];
}

export interface OpenedPage {
  context: BrowserContext;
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
): Promise<OpenedPage> {
  const context = await browser.newContext({ viewport });
  const problems: PageProblems = { outsideRequests: [], failedResponses: [], policyViolations: [], pageErrors: [] };

  // Anything not from the local server is refused and recorded.
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`)) return route.continue();
    problems.outsideRequests.push(url);
    return route.abort("blockedbyclient");
  });

  const page = await context.newPage();
  page.on("response", (response) => {
    if (response.status() >= 400) problems.failedResponses.push(`${response.status()} ${response.url()}`);
  });
  page.on("pageerror", (error) => problems.pageErrors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error" && /Content Security Policy/i.test(message.text())) {
      problems.policyViolations.push(message.text());
    }
  });
  const backEnd = await BackEnd.installInto(page);
  await page.goto(`${origin}${path}`);
  return { context, page, backEnd, problems };
}

/** Where screenshots go: artifacts/ui of the repository, or $TABULON_ARTIFACTS. */
export function artifactPath(name: string): string {
  const folder = process.env.TABULON_ARTIFACTS ?? join(import.meta.dirname, "../../../artifacts/ui");
  mkdirSync(folder, { recursive: true });
  return join(folder, name);
}
