// What the measuring tests share: the built main page opened with its timers on a paused clock and
// the scripted back end, ready once its state refresh has been asked for; readers of the toast
// area and of the measurement cards; and builders of the measurements the back end sends.
import type { Locator, Page } from "playwright-core";
import { expect } from "vitest";

import type { OpenedPage } from "./browser";
import { servedPages } from "./served-pages";

export const MAIN_WINDOW = { width: 1280, height: 720 };
const CLOCK_START = Date.UTC(2026, 0, 1);

export interface MeasuringPage extends OpenedPage {
  /** Every console message of the page, as "type: text". */
  console: string[];
}

/** Registers the file's browser, server and clean-up hooks; returns how to open the main page. */
export function mainPageSession(): { open(viewport?: { width: number; height: number }): Promise<MeasuringPage> } {
  const pages = servedPages();
  return {
    async open(viewport = MAIN_WINDOW) {
      const consoleMessages: string[] = [];
      const result = await pages.open("/index.html", viewport, {
        beforeLoad: async (page) => {
          page.on("console", (message) => consoleMessages.push(`${message.type()}: ${message.text()}`));
          await page.clock.install({ time: CLOCK_START });
          await page.clock.pauseAt(CLOCK_START + 60_000);
        },
      });
      await result.backEnd.waitForInvocation("request_all_state");
      await result.page.getByText("X:").first().waitFor();
      return { ...result, console: consoleMessages };
    },
  };
}

/** The open toasts, each as [title, description]. */
export async function openToasts(page: Page): Promise<{ texts: string[]; background: string }[]> {
  const toasts = page.getByRole("region", { name: "Notifications (F8)" }).locator("li[data-state=open]");
  return toasts.evaluateAll((items) =>
    items.map((item) => ({
      texts: Array.from(item.querySelectorAll("div.grid > div")).map((e) => e.textContent ?? ""),
      background: getComputedStyle(item).backgroundColor,
    })),
  );
}

export const ongoingCard = (page: Page) => page.locator("article[data-card=ongoing]");
export const recordedCards = (page: Page) => page.locator("article[data-card=recorded]");

/** A card's rows, each as the texts of its pieces, trimmed: ["Length:", "12.00", "mm"]. */
export function cardRows(card: Locator): Promise<string[][]> {
  return card.locator("[data-slot=measurement-row]").evaluateAll((rows) =>
    rows.map((row) => Array.from(row.children).map((piece) => (piece.textContent ?? "").trim())),
  );
}

// Measurements as the back end sends them, in millimetres and degrees.
type P = { x: number | null; y: number | null } | null;
export const pt = (x: number | null, y: number | null): P => ({ x, y });

export const point = (uuid: string, name: string, p: P) => ({ type: "point", name, uuid, point: p });
export const line = (uuid: string, name: string, p1: P, p2: P, length: number | null, slope: number | null) => ({
  type: "line",
  name,
  uuid,
  line: { p1, p2, length, slope },
});
export const straightness = (uuid: string, name: string, points: P[], length: number | null, slope: number | null, maxDeviation: number | null) => ({
  type: "lineStraightness",
  name,
  uuid,
  lineStraightness: { points, length, slope, maxDeviation },
});
export const arc = (
  uuid: string,
  name: string,
  p: { p1: P; p2: P; p3: P; center: P; radius: number | null; theta: number | null; arcLength: number | null },
) => ({ type: "arcLength", name, uuid, arcLength: p });
export const NONE = { type: "none" };

let settleMark = 0;

/**
 * Waits until the page has handled everything the back end sent so far: the back end delivers in
 * order, so once a position sent after it shows in the position bar, every earlier reply and event
 * has been handled and drawn. (The page's animation frames and timers stand still on its clock.)
 */
export async function settle(page: Page, backEnd: { emit(event: string, payload: unknown): Promise<void> }): Promise<void> {
  const box = page.getByRole("status", { name: "X position" });
  const before = await box.textContent();
  settleMark += 1;
  await backEnd.emit("position-updated", {
    linearCorrectedPositions: [settleMark * 1000, null],
    nonlinearCorrectedPositions: null,
    skewCorrectedPositions: null,
  });
  await expect.poll(() => box.textContent()).not.toBe(before);
}
