// The built main page in Chromium: until its full shell exists it must register its listeners and
// then ask for the whole state exactly once.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";

import { launchChromium, openPage } from "./support/browser";
import { distFolder, serveFolder, type StaticServer } from "./support/static-server";

// Every state event the main page listens to: all events but the splash page's.
const STATE_EVENTS = [
  "camera-index-updated",
  "camera-overlay-state-updated",
  "connected-device-changed",
  "current-user-updated",
  "enable-nonlinear-correction",
  "enable-skew-correction",
  "enable-user-management",
  "enable-x-only-operation",
  "free-measurement-updated",
  "hardware-autoconfigure-message",
  "hardware-error",
  "non-linear-correction-updated",
  "position-updated",
  "skew-adjustment-status-updated",
  "units-updated",
  "users-list-updated",
  "x-linear-correction-updated",
  "y-linear-correction-updated",
];

let server: StaticServer;
let browser: Browser;

beforeAll(async () => {
  server = await serveFolder(distFolder());
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

it("listens to the 18 state events, then invokes request_all_state once", async () => {
  const { context, page, backEnd, problems } = await openPage(browser, server.origin, "/index.html", {
    width: 1280,
    height: 720,
  });
  await backEnd.waitForInvocation("request_all_state");
  await backEnd.emit("units-updated", "inches3Dp");
  await expect.poll(() => page.getByText('"inches3Dp"').count()).toBe(1);

  const posted = await backEnd.posted();
  const requestAt = posted.findIndex((m) => m.kind === "invoke" && m.cmd === "request_all_state");
  const listenedBefore = posted.slice(0, requestAt).filter((m) => m.kind === "listen").map((m) => m.event);
  expect([...listenedBefore].sort()).toEqual(STATE_EVENTS);
  expect((await backEnd.invocations("request_all_state")).map((m) => m.payload)).toEqual([{}]);
  expect(await page.title()).toBe("ORVEK Tabulon");

  await context.close();
  expect(problems).toEqual({ outsideRequests: [], failedResponses: [], policyViolations: [], pageErrors: [] });
});
