// The built splash page in Chromium, driven through a scripted back end.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { artifactPath } from "./support/browser";
import type { BackEnd } from "./support/scripted-back-end";
import { servedPages } from "./support/served-pages";

const SPLASH_WINDOW = { width: 675, height: 280 };

// Whatever a test did, the page loaded nothing from outside and broke none of its rules.
const pages = servedPages();

async function openSplash(): Promise<{ page: Page; backEnd: BackEnd }> {
  const result = await pages.open("/splashscreen.html", SPLASH_WINDOW);
  await result.backEnd.waitForInvocation("splashscreen_ready");
  return result;
}

const statusLine = (page: Page) => page.getByRole("status");
const errorMessage = (page: Page) => page.getByRole("alert");
const closeButton = (page: Page) => page.getByRole("button", { name: "Close" });

/** Resizes the viewport to the size the page last asked for, as the shell resizes the window. */
async function applyRequestedSize(page: Page, backEnd: BackEnd): Promise<{ width: number; height: number }> {
  const size = (await backEnd.invocations("plugin:window|set_size")).at(-1)!.payload as {
    width: number;
    height: number;
  };
  await page.setViewportSize(size);
  return size;
}

describe("splash page start-up", () => {
  it("listens to the statuses before it starts the start-up, and starts it exactly once", async () => {
    const { page, backEnd } = await openSplash();
    await backEnd.emit("splash-screen-status", { status: "initDatabase" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Initializing Database...");
    await backEnd.answer("splashscreen_ready", true, null);
    // A status sent after the answer is shown only once the page has taken the answer, and with it
    // anything the answer would make the page send.
    await backEnd.emit("splash-screen-status", { status: "initModel" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Initializing Models...");

    const posted = await backEnd.posted();
    const listenAt = posted.findIndex((m) => m.kind === "listen" && m.event === "splash-screen-status");
    const invokeAt = posted.findIndex((m) => m.kind === "invoke" && m.cmd === "splashscreen_ready");
    expect(listenAt).toBeGreaterThanOrEqual(0);
    expect(listenAt).toBeLessThan(invokeAt);
    expect((await backEnd.invocations("splashscreen_ready")).map((m) => m.payload)).toEqual([{}]);
    // Success shows nothing new: the back end closes the window.
    expect(await errorMessage(page).count()).toBe(0);
  });

  it("shows each status as the back end reports it", async () => {
    const { page, backEnd } = await openSplash();
    expect(await statusLine(page).textContent()).toBe("");
    for (const [status, text] of [
      ["initDatabase", "Initializing Database..."],
      ["initModel", "Initializing Models..."],
      ["launching", ""],
      ["initDatabase", "Initializing Database..."],
      ["empty", ""],
    ]) {
      await backEnd.emit("splash-screen-status", { status });
      await expect.poll(() => statusLine(page).textContent(), { message: status }).toBe(text);
    }
  });

  it("shows the document's banner, heading, title and language", async () => {
    const { page } = await openSplash();
    expect(await page.title()).toBe("ORVEK Tabulon");
    expect(await page.getAttribute("html", "lang")).toBe("en");
    expect(await page.getByRole("heading").textContent()).toBe("Teravane Tabulon");
    const banner = page.getByAltText("Celvora Technology Incorporated");
    await expect
      .poll(() => banner.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0))
      .toBe(true);
    expect(await banner.evaluate((img) => img.getBoundingClientRect().width)).toBe(650);
  });
});

describe("splash page start-up errors", () => {
  const message = 'cannot open "persistence-1.db" <locked>';
  it.each([
    { type: "db", text: `An error occurred in the application database: ${message}` },
    { type: "io", text: `An error occurred in file io: ${message}` },
    { type: "frameworkRuntime", text: "An error occurred in the application framework, and the app cannot be started." },
  ])("shows a $type failure with its text and a Close button that quits", async ({ type, text }) => {
    const { page, backEnd } = await openSplash();
    await backEnd.emit("splash-screen-status", { status: "initDatabase" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Initializing Database...");
    await backEnd.answer("splashscreen_ready", false, { type, message });

    await expect.poll(() => errorMessage(page).textContent()).toBe(text);
    // The status line keeps the last status reached, above the error.
    expect(await statusLine(page).textContent()).toBe("Initializing Database...");
    expect(await closeButton(page).isVisible()).toBe(true);

    await closeButton(page).click();
    await backEnd.waitForInvocation("quit");
    expect((await backEnd.invocations("quit")).map((m) => m.payload)).toEqual([{}]);
  });

  it("keeps the error while later statuses still change the status line", async () => {
    const { page, backEnd } = await openSplash();
    await backEnd.answer("splashscreen_ready", false, { type: "io", message: "read-only" });
    await expect.poll(() => errorMessage(page).textContent()).toBe("An error occurred in file io: read-only");

    await backEnd.emit("splash-screen-status", { status: "initModel" });
    await expect.poll(() => statusLine(page).textContent()).toBe("Initializing Models...");
    expect(await errorMessage(page).textContent()).toBe("An error occurred in file io: read-only");
    // Nothing retries the start-up.
    expect(await backEnd.invocations("splashscreen_ready")).toHaveLength(1);
  });

  it("offers Close even when the rejection is not a start-up error", async () => {
    const { page, backEnd } = await openSplash();
    await backEnd.answer("splashscreen_ready", false, "Command splashscreen_ready not found");
    await expect
      .poll(() => errorMessage(page).textContent())
      .toBe("An error occurred in the application framework, and the app cannot be started.");
    expect(await closeButton(page).isVisible()).toBe(true);
  });
});

describe("splash window fitting", () => {
  it("sizes the window to its content after each render and centres it afterwards", async () => {
    const { page, backEnd } = await openSplash();
    await backEnd.waitForInvocation("plugin:window|center");
    const first = await applyRequestedSize(page, backEnd);
    // The banner and the 24 px margins around it.
    expect(first.width).toBe(650 + 2 * 24);
    expect(first.height).toBeGreaterThanOrEqual(SPLASH_WINDOW.height);
    await page.screenshot({ path: artifactPath("splash-status.png") });

    await backEnd.emit("splash-screen-status", { status: "initDatabase" });
    await backEnd.answer("splashscreen_ready", false, { type: "db", message: "migration 2 failed" });
    await expect.poll(() => errorMessage(page).isVisible()).toBe(true);
    await expect
      .poll(async () => {
        const posted = await backEnd.posted();
        const sizes = posted.filter((m) => m.cmd === "plugin:window|set_size");
        const last = posted.lastIndexOf(sizes.at(-1)!);
        return posted.slice(last).some((m) => m.cmd === "plugin:window|center");
      })
      .toBe(true);

    const grown = await applyRequestedSize(page, backEnd);
    expect(grown.height).toBeGreaterThan(first.height);
    // The grown window holds the whole content: nothing is cut off or scrolls.
    const root = await page.evaluate(() => {
      const element = document.getElementById("root")!;
      return { width: element.scrollWidth, height: element.scrollHeight };
    });
    expect(root).toEqual(grown);
    await page.screenshot({ path: artifactPath("splash-db-error.png") });
  });
});

describe("splash page style", () => {
  it("renders in the embedded Inter with the light theme, the palette and the button primitive", async () => {
    const { page, backEnd } = await openSplash();
    await backEnd.answer("splashscreen_ready", false, { type: "db", message: "x" });
    await expect.poll(() => closeButton(page).isVisible()).toBe(true);
    await page.evaluate(() => document.fonts.ready);

    const style = await page.evaluate(() => {
      const css = (element: Element) => getComputedStyle(element);
      const button = document.querySelector("button")!;
      const heading = document.querySelector("h1")!;
      const interFaces = [...document.fonts].filter((face) => face.family.replaceAll('"', "") === "Inter");
      return {
        htmlFont: css(document.documentElement).fontFamily,
        interLoaded: interFaces.some((face) => face.status === "loaded"),
        bodyBackground: css(document.body).backgroundColor,
        bodyText: css(document.body).color,
        lineHeight: css(document.body).lineHeight,
        heading: { size: css(heading).fontSize, weight: css(heading).fontWeight },
        errorColour: css(document.querySelector("[role=alert]")!).color,
        button: {
          background: css(button).backgroundColor,
          height: button.getBoundingClientRect().height,
          paddingInline: css(button).paddingLeft,
          fontSize: css(button).fontSize,
          fontWeight: css(button).fontWeight,
          radius: css(button).borderTopLeftRadius,
        },
        darkElements: document.querySelectorAll(".dark").length,
        pageScrolls: css(document.documentElement).overflow !== "clip",
      };
    });
    expect(style).toEqual({
      htmlFont: 'Inter, "Segoe UI", Helvetica, sans-serif, "Apple Color Emoji", "Segoe UI Emoji"',
      interLoaded: true,
      bodyBackground: "oklch(1 0 0)",
      bodyText: "oklch(0.145 0 0)",
      lineHeight: "24px",
      heading: { size: "30px", weight: "700" },
      errorColour: "oklch(0.505 0.213 27.518)",
      button: {
        background: "oklch(0.21 0.006 285.885)",
        height: 36,
        paddingInline: "16px",
        fontSize: "14px",
        fontWeight: "500",
        radius: "8px",
      },
      darkElements: 0,
      pageScrolls: false,
    });
  });

  it("shows a 1 px ring around the button under keyboard focus", async () => {
    const { page, backEnd } = await openSplash();
    await backEnd.answer("splashscreen_ready", false, { type: "db", message: "x" });
    await expect.poll(() => closeButton(page).isVisible()).toBe(true);
    await page.keyboard.press("Tab");
    const ring = await closeButton(page).evaluate((button) => getComputedStyle(button).boxShadow);
    expect(ring).toContain("0px 0px 0px 1px");
  });

  it("suppresses the context menu", async () => {
    const { page } = await openSplash();
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.querySelector("h1")!.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(prevented).toBe(true);
  });
});
