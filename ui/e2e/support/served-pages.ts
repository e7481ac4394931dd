// The built pages served locally and one Chromium, for the tests of one file: started before its
// first test and closed after its last. Every page a test opened is closed after that test, which
// then fails if the page loaded anything from outside, missed a file, broke its security policy or
// threw.
import type { Browser, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, expect } from "vitest";

import { launchChromium, openPage, type OpenedPage } from "./browser";
import { distFolder, serveFolder, type StaticServer } from "./static-server";

export interface ServedPages {
  /** Opens `path` of the built pages, as `openPage` does; closed and checked after the test. */
  open(
    path: string,
    viewport: { width: number; height: number },
    options?: { beforeLoad?: (page: Page) => Promise<void> },
  ): Promise<OpenedPage>;
}

export function servedPages(): ServedPages {
  let server: StaticServer;
  let browser: Browser;
  let opened: OpenedPage[] = [];

  beforeAll(async () => {
    server = await serveFolder(distFolder());
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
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
