// Opens one settings tab alone on the test-only harness page, with its timers on a paused fake
// clock and the scripted back end behind it.
import type { Browser, Page } from "playwright-core";

import { openPage, type OpenedPage } from "./browser";
import { SETTINGS_TABS_PATH } from "./harness-build";

/** The main window's default size: wide enough for the tabs' side-by-side layout. */
export const DIALOG_WINDOW = { width: 1280, height: 900 };

const CLOCK_START = Date.UTC(2026, 0, 1);

export async function openSettingsTab(
  browser: Browser,
  origin: string,
  tab: "camera" | "calibration",
  viewport = DIALOG_WINDOW,
): Promise<OpenedPage> {
  const opened = await openPage(browser, origin, `${SETTINGS_TABS_PATH}?tab=${tab}`, viewport, {
    beforeLoad: async (page) => {
      await page.clock.install({ time: CLOCK_START });
      await page.clock.pauseAt(CLOCK_START + 60_000);
    },
  });
  await opened.page.locator('[data-harness="dialog"]').waitFor();
  return opened;
}

/** Lets the page's timers run as if `ms` had passed. */
export async function pass(page: Page, ms: number): Promise<void> {
  await page.clock.runFor(ms);
}

/** The title and description of the open toast, or [] while none is open. */
export function toastTexts(page: Page): Promise<string[]> {
  return page
    .getByRole("region", { name: "Notifications (F8)" })
    .locator("li[data-state=open] div.grid > div")
    .allTextContents();
}
