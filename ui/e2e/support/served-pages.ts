// Pages served locally and one Chromium, for the tests of one file: started before its first test
// and closed after its last. Either the built pages or a test page of e2e/harness/, built for the
// file. Every page a test opened is closed after that test, which then fails if the page loaded
// anything from outside, missed a file, broke its security policy or threw.
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";

import { launchChromium, openPage, type OpenedPage } from "./browser";
import { buildHarness, type BuiltHarness } from "./harness-build";
import { distFolder, serveFolder, type StaticServer } from "./static-server";

export interface ServedPages {
  /** Opens `path` of the served folder, as `openPage` does; closed and checked after the test. */
  open(
    path: string,
    viewport: { width: number; height: number },
    options?: { beforeLoad?: (page: Page) => Promise<void> },
  ): Promise<OpenedPage>;
}

/** The pages the program embeds. */
export function servedPages(): ServedPages {
  return served(async () => ({ folder: distFolder(), remove: async () => {} }));
}

/** The test page e2e/harness/<name>.html, built once for the file (which takes a while). */
export function servedHarness(name: string): ServedPages {
  return served(() => buildHarness(name), 180_000);
}

function served(prepare: () => Promise<Pick<BuiltHarness, "folder" | "remove">>, timeout?: number): ServedPages {
  let pages: Pick<BuiltHarness, "folder" | "remove">;
  let server: StaticServer;
  let browser: Browser;
  let opened: OpenedPage[] = [];

  beforeAll(async () => {
    pages = await prepare();
    server = await serveFolder(pages.folder);
    browser = await launchChromium();
  }, timeout);

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    await pages?.remove();
  });

  afterEach(async () => {
    for (const { context, problems } of opened) {
      await context.close();
      expect(problems).toEqual({ outsideRequests: [], failedResponses: [], policyViolations: [], pageErrors: [] });
    }
    opened = [];
  });

  return {
    async open(path, viewport, options) {
      const result = await openPage(browser, server.origin, path, viewport, options);
      opened.push(result);
      return result;
    },
  };
}
