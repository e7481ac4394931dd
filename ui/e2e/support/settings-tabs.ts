// Opens one settings tab alone on the test-only harness page, with its timers on a paused fake
// clock and the scripted back end behind it.
import type { Page } from "playwright-core";

import type { OpenedPage } from "./browser";
import { harnessPath } from "./harness-build";
import { servedHarness, type ServedPages } from "./served-pages";

/** The main window's default size: wide enough for the tabs' side-by-side layout. */
export const DIALOG_WINDOW = { width: 1280, height: 900 };

const CLOCK_START = Date.UTC(2026, 0, 1);

/** The settings-tabs test page, served for the tests of one file. */
export function servedSettingsTabs(): ServedPages {
  return servedHarness("settings-tabs");
}

export async function openSettingsTab(
  served: ServedPages,
  tab: "camera" | "calibration",
  viewport = DIALOG_WINDOW,
): Promise<OpenedPage> {
  const opened = await served.open(`${harnessPath("settings-tabs")}?tab=${tab}`, viewport, {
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
