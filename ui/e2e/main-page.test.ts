// The built main page in Chromium with a scripted back end: what the operator sees for each state
// the back end reports. The page's timers run on Playwright's clock, so no test waits real seconds
// for the camera's delay or a toast's timers.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import type { CameraOverlayState } from "../src/bindings/generated";
import { initialCameraOverlayState } from "../src/main/store/app-store";
import { artifactPath, paletteColor, type OpenedPage } from "./support/browser";
import type { BackEnd } from "./support/scripted-back-end";
import { servedPages } from "./support/served-pages";

const MAIN_WINDOW = { width: 1280, height: 720 };

// The store events: every event the main page listens to, all but the splash page's.
const STORE_EVENTS = [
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

// What the back end reports: the page's own start values, in a colour of their own so that the
// drawing shows the reported state.
const OVERLAY = { ...initialCameraOverlayState(), colorHex: "#00ff00" };

const pages = servedPages();

const CLOCK_START = Date.UTC(2026, 0, 1);

/** Opens the main page with its timers on a paused fake clock, and waits for its state refresh. */
async function openMain(viewport = MAIN_WINDOW): Promise<OpenedPage> {
  const result = await pages.open("/index.html", viewport, {
    beforeLoad: async (page) => {
      // The page's clock stands still from the start; only the test moves it.
      await page.clock.install({ time: CLOCK_START });
      await page.clock.pauseAt(CLOCK_START + 60_000);
    },
  });
  await result.backEnd.waitForInvocation("request_all_state");
  await result.page.getByText("X:").waitFor();
  return result;
}

/** Lets the page's timers run as if `ms` had passed. */
async function pass(page: Page, ms: number): Promise<void> {
  await page.clock.runFor(ms);
}

it("listens to the 18 store events, then asks for the whole state once, then renders", async () => {
  const { page, backEnd } = await openMain();
  const posted = await backEnd.posted();
  const requestAt = posted.findIndex((m) => m.kind === "invoke" && m.cmd === "request_all_state");
  const listenedBefore = posted.slice(0, requestAt).filter((m) => m.kind === "listen").map((m) => m.event);
  expect([...listenedBefore].sort()).toEqual(STORE_EVENTS);
  expect(posted.filter((m) => m.kind === "listen")).toHaveLength(18);
  expect((await backEnd.invocations("request_all_state")).map((m) => m.payload)).toEqual([{}]);
  expect((await backEnd.invocations("plugin:app|version")).length).toBe(1);
  expect(await page.title()).toBe("ORVEK Tabulon");
  expect(await page.evaluate(() => document.documentElement.lang)).toBe("en");

  // The window is centred 300 ms after the first render, once.
  expect(await backEnd.invocations("plugin:window|center")).toHaveLength(0);
  await pass(page, 300);
  await expect.poll(async () => (await backEnd.invocations("plugin:window|center")).length).toBe(1);
});

const positionBox = (page: Page, axis: "X" | "Y") => page.getByRole("status", { name: `${axis} position` });

interface PositionCase {
  name: string;
  skew?: boolean;
  nonlinear?: boolean;
  xOnly?: boolean;
  status?: "none" | "origin" | "full";
  units?: string;
  position: { linearCorrectedPositions: unknown; nonlinearCorrectedPositions?: unknown; skewCorrectedPositions?: unknown };
  texts: string[];
  color: string;
  icons: string[];
}

describe("position bar", () => {
  const cases: PositionCase[] = [
    { name: "nothing connected", position: { linearCorrectedPositions: [null, null] }, texts: ["No Data", "No Data"], color: "red-600", icons: [] },
    { name: "a negative value rounding to zero", position: { linearCorrectedPositions: [-0.004, 3] }, texts: ["-0.00", "3.00"], color: "red-700", icons: [] },
    { name: "one value missing", position: { linearCorrectedPositions: [null, 5] }, texts: ["No Data", "5.00"], color: "red-600", icons: [] },
    { name: "a plain linear pair", position: { linearCorrectedPositions: [12.345, 0] }, texts: ["12.35", "0.00"], color: "zinc-950", icons: [] },
    {
      name: "nonlinear on, outside the calibrated range",
      nonlinear: true,
      position: { linearCorrectedPositions: [1, 2] },
      texts: ["1.00", "2.00"],
      color: "red-600",
      icons: ["Scale is not in a compensated range"],
    },
    {
      name: "nonlinear on, compensated",
      nonlinear: true,
      position: { linearCorrectedPositions: [1, 2], nonlinearCorrectedPositions: [-1.5, 2.5] },
      texts: ["-1.50", "2.50"],
      color: "zinc-950",
      icons: ["Scale is being compensated"],
    },
    {
      name: "skew origin only",
      skew: true,
      status: "origin",
      position: { linearCorrectedPositions: [1, 2], skewCorrectedPositions: [3, 4] },
      texts: ["3.00", "4.00"],
      color: "blue-800",
      icons: ["Skew Compensation incomplete"],
    },
    {
      name: "skew full, with nonlinear on",
      skew: true,
      nonlinear: true,
      status: "full",
      position: { linearCorrectedPositions: [1, 2], nonlinearCorrectedPositions: [1, 2], skewCorrectedPositions: [-3, 4] },
      texts: ["-3.00", "4.00"],
      color: "blue-600",
      icons: ["Scale is being compensated", "Skew Compensation in effect"],
    },
    {
      name: "skew on without a skew pair falls back to the linear pair",
      skew: true,
      status: "none",
      position: { linearCorrectedPositions: [-1, 2] },
      texts: ["-1.00", "2.00"],
      color: "red-700",
      icons: ["Skew Compensation is not in effect"],
    },
    { name: "inches to three decimals", units: "inches3Dp", position: { linearCorrectedPositions: [25.4, 0.0127] }, texts: ["1.000", "0.001"], color: "zinc-950", icons: [] },
    { name: "millimetres to one decimal", units: "millimeters1Dp", position: { linearCorrectedPositions: [0.25, 0.35] }, texts: ["0.3", "0.3"], color: "zinc-950", icons: [] },
    {
      name: "x-only operation: no Y box and no icon",
      xOnly: true,
      skew: true,
      nonlinear: true,
      status: "full",
      position: { linearCorrectedPositions: [7, 0], nonlinearCorrectedPositions: [7, 0], skewCorrectedPositions: [7, 0] },
      texts: ["7.00"],
      color: "blue-600",
      icons: [],
    },
  ];

  async function show(backEnd: BackEnd, c: PositionCase): Promise<void> {
    await backEnd.emit("enable-skew-correction", c.skew ?? false);
    await backEnd.emit("enable-nonlinear-correction", c.nonlinear ?? false);
    await backEnd.emit("enable-x-only-operation", c.xOnly ?? false);
    await backEnd.emit("skew-adjustment-status-updated", c.status ?? "none");
    await backEnd.emit("units-updated", c.units ?? "millimeters2Dp");
    await backEnd.emit("position-updated", {
      nonlinearCorrectedPositions: null,
      skewCorrectedPositions: null,
      ...c.position,
    });
  }

  it("shows no data in red before any event", async () => {
    const { page } = await openMain();
    expect(await positionBox(page, "X").textContent()).toBe("No Data");
    expect(await positionBox(page, "Y").textContent()).toBe("No Data");
    const red = await paletteColor(page, "red-600");
    expect(await positionBox(page, "X").evaluate((e) => getComputedStyle(e).color)).toBe(red);
  });

  it("shows the chosen pair in its colour, with the status icons, for each case", async () => {
    const { page, backEnd } = await openMain();
    for (const c of cases) {
      await show(backEnd, c);
      const axes = c.texts.length === 2 ? (["X", "Y"] as const) : (["X"] as const);
      await expect.poll(() => Promise.all(axes.map((a) => positionBox(page, a).textContent())), { message: c.name }).toEqual(c.texts);
      if (axes.length === 1) expect(await positionBox(page, "Y").count(), c.name).toBe(0);
      const expected = await paletteColor(page, c.color);
      for (const axis of axes) {
        expect(await positionBox(page, axis).evaluate((e) => getComputedStyle(e).color), `${c.name}: ${axis}`).toBe(expected);
      }
      const icons = await page.getByRole("img").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
      expect(icons, c.name).toEqual(c.icons);
    }
  });

  it("colours the icons and shows their texts as tooltips", async () => {
    const { page, backEnd } = await openMain();
    await show(backEnd, cases[6]); // skew origin only
    await backEnd.emit("enable-nonlinear-correction", true);
    const skew = page.getByRole("img", { name: "Skew Compensation incomplete" });
    const scale = page.getByRole("img", { name: "Scale is not in a compensated range" });
    const svgStyle = (icon: typeof skew) =>
      icon.locator("svg").evaluate((e) => ({ color: getComputedStyle(e).color, animation: getComputedStyle(e).animationName, size: e.getAttribute("width") }));
    expect(await svgStyle(skew)).toEqual({ color: await paletteColor(page, "red-500"), animation: "pulse", size: "32" });
    expect(await svgStyle(scale)).toEqual({ color: await paletteColor(page, "red-600"), animation: "none", size: "32" });

    await skew.hover();
    await pass(page, 700);
    await expect.poll(() => page.getByRole("tooltip").textContent()).toBe("Skew Compensation incomplete");
  });
});

const cameraCard = (page: Page) => page.getByRole("region", { name: "Camera" });
const picture = (page: Page) => page.getByRole("img", { name: "Camera picture" });

interface Reticle {
  width: number;
  height: number;
  clientWidth: number;
  clientHeight: number;
  /** How many pixels are fully transparent. */
  transparent: number;
  /** [r, g, b, a] of each asked-for pixel. */
  pixels: number[][];
}

/** Reads the reticle canvas back inside the page: its sizes and the asked-for pixels. */
function readReticle(page: Page, points: [number, number][] = []): Promise<Reticle> {
  return page.locator("canvas[data-layer=reticle]").evaluate((canvas: HTMLCanvasElement, asked) => {
    const { width, height } = canvas;
    const data = canvas.getContext("2d")!.getImageData(0, 0, width, height).data;
    let transparent = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] === 0) transparent += 1;
    const pixels = asked.map(([x, y]) => Array.from(data.slice((y * width + x) * 4, (y * width + x) * 4 + 4)));
    return { width, height, clientWidth: canvas.clientWidth, clientHeight: canvas.clientHeight, transparent, pixels };
  }, points);
}

/** The rows (or columns) along which a 1-pixel line at `at` is drawn: one, or two when anti-aliased. */
const lineCells = (at: number) => (Number.isInteger(at) ? [at - 1, at] : [Math.floor(at)]);

async function showCamera(page: Page, backEnd: BackEnd, overlay: typeof OVERLAY, index = 0): Promise<void> {
  await backEnd.emit("camera-index-updated", index);
  await backEnd.emit("camera-overlay-state-updated", overlay);
  await pass(page, 5000);
  await picture(page).waitFor();
  await expect.poll(() => picture(page).evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(640);
  // The reticle takes the picture's size from a resize observer, which runs at a later rendering
  // step than the one that laid the loaded picture out.
  if (overlay.generatedSourceEnabled) {
    await expect
      .poll(() =>
        page
          .locator("canvas[data-layer=reticle]")
          .evaluate((canvas: HTMLCanvasElement) => canvas.height > 0 && canvas.height === canvas.clientHeight && canvas.width === canvas.clientWidth),
      )
      .toBe(true);
  }
}

describe("camera view", () => {
  it("shows the stream of the selected camera from 5 s after load, and follows the index", async () => {
    const { page, backEnd, cameraRequests } = await openMain();
    await backEnd.emit("camera-index-updated", 0);
    await pass(page, 4999);
    expect(await picture(page).count()).toBe(0);
    await pass(page, 1);
    await picture(page).waitFor();
    expect(await picture(page).getAttribute("src")).toBe("http://127.0.0.1:9000/mjpeg?device=0");
    await expect.poll(() => cameraRequests).toEqual(["http://127.0.0.1:9000/mjpeg?device=0"]);

    await backEnd.emit("camera-index-updated", 3);
    await expect.poll(() => picture(page).getAttribute("src")).toBe("http://127.0.0.1:9000/mjpeg?device=3");
    await expect.poll(() => cameraRequests.at(-1)).toBe("http://127.0.0.1:9000/mjpeg?device=3");

    // No camera: an empty card, and the stream is dropped with the picture.
    await backEnd.emit("camera-index-updated", null);
    await expect.poll(() => picture(page).count()).toBe(0);
    expect(await page.locator("img[src^='http://127.0.0.1:9000']").count()).toBe(0);
    expect(await cameraCard(page).count()).toBe(1);
  });

  it("says so when the camera's stream is refused, and shows another camera's picture", async () => {
    const { page, backEnd, failingCameras } = await openMain();
    failingCameras.add(1);
    await showCamera(page, backEnd, OVERLAY);
    await backEnd.emit("camera-index-updated", 1);
    await expect.poll(() => cameraCard(page).getByRole("alert").textContent()).toBe("Camera 1 failed: no picture");
    expect(await picture(page).count()).toBe(0);
    expect(await page.locator("canvas[data-layer=reticle]").count()).toBe(0);
    expect(await cameraCard(page).count()).toBe(1);
    await page.screenshot({ path: artifactPath("main-page-camera-failed.png") });

    await backEnd.emit("camera-index-updated", 0);
    await expect.poll(() => picture(page).evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(640);
    expect(await cameraCard(page).getByRole("alert").count()).toBe(0);
  });

  it("shows an empty card while no camera is selected, even after the delay", async () => {
    const { page } = await openMain();
    await pass(page, 60_000);
    expect(await cameraCard(page).count()).toBe(1);
    expect(await cameraCard(page).locator("img, canvas").count()).toBe(0);
  });

  it("draws the reticle at the displayed size: centred lines and circle in the chosen colour", async () => {
    const { page, backEnd } = await openMain();
    await showCamera(page, backEnd, OVERLAY);
    const size = await readReticle(page);
    expect([size.width, size.height]).toEqual([size.clientWidth, size.clientHeight]);
    expect(size.width).toBeGreaterThan(100);
    const { width: w, height: h } = size;
    const rows = lineCells(h / 2);
    const columns = lineCells(w / 2);
    const circle = lineCells(w / 2 + 40);
    const c = await readReticle(page, [
      ...rows.map((y): [number, number] => [5, y]), // the horizontal line, far from the rest
      ...columns.map((x): [number, number] => [x, 5]), // the vertical line
      ...circle.map((x): [number, number] => [x, rows[0]]), // the circle of radius 40, on the centre row
      [5, 5], // nothing
      [Math.floor(w / 2) - 60, Math.floor(h / 2) - 60],
    ]);
    const lit = (pixels: number[][]) => pixels.filter((p) => p[3] > 0);
    const horizontal = lit(c.pixels.slice(0, rows.length));
    expect(horizontal.length).toBeGreaterThan(0);
    for (const [r, g, b] of horizontal) expect([r, g, b]).toEqual([0, 255, 0]);
    expect(lit(c.pixels.slice(rows.length, rows.length + columns.length)).length).toBeGreaterThan(0);
    expect(lit(c.pixels.slice(rows.length + columns.length, -2)).length).toBeGreaterThan(0);
    expect(c.pixels.slice(-2).map((p) => p[3])).toEqual([0, 0]);
  });

  it("divides the picture evenly for several lines, dashes them, and follows a resize", async () => {
    const { page, backEnd } = await openMain();
    const overlay: CameraOverlayState = {
      ...OVERLAY,
      colorHex: "0000FF",
      generated: { ...OVERLAY.generated, horizontalCount: 3, verticalEnabled: false, circleEnabled: false, lineMode: "dotted", dottedLength: 0, dottedGap: 4 },
    };
    await showCamera(page, backEnd, overlay);
    const check = async () => {
      // The first 50 pixels along each of the three lines, on both rows an anti-aliased line covers.
      const { height: h } = await readReticle(page);
      const points: [number, number][] = [];
      for (const at of [h / 4, h / 2, (3 * h) / 4]) {
        const cells = lineCells(at);
        for (const y of [cells[0], cells.at(-1)!]) for (let x = 0; x < 50; x++) points.push([x, y]);
      }
      points.push([2, Math.floor(h / 8)]);
      const c = await readReticle(page, points);
      expect([c.width, c.height]).toEqual([c.clientWidth, c.clientHeight]);
      for (let line = 0; line < 3; line++) {
        const along = Array.from({ length: 50 }, (_, x) => [c.pixels[line * 100 + x], c.pixels[line * 100 + 50 + x]]);
        const lit = along.map((pair) => pair.some((p) => p[3] > 0));
        // Dashes of 1 pixel on, 4 off: along the line, lit and dark pixels alternate.
        expect(lit.filter(Boolean).length, `line ${line}`).toBeGreaterThanOrEqual(8);
        expect(lit.filter((on) => !on).length, `line ${line}`).toBeGreaterThanOrEqual(30);
        const [r, g, b] = along[lit.indexOf(true)].find((p) => p[3] > 0)!;
        expect([r, g, b]).toEqual([0, 0, 255]);
      }
      expect(c.pixels.at(-1)![3]).toBe(0);
      return c.width;
    };
    const before = await check();
    await page.setViewportSize({ width: 1000, height: 720 });
    await expect.poll(async () => (await readReticle(page)).width).not.toBe(before);
    await check();
  });

  it("draws nothing at opacity 0, no canvas with the generated source off, and survives any stored count", async () => {
    const { page, backEnd } = await openMain();
    await showCamera(page, backEnd, { ...OVERLAY, opacity: -0.2 });
    const transparent = await readReticle(page);
    expect(transparent.transparent).toBe(transparent.width * transparent.height);

    await backEnd.emit("camera-overlay-state-updated", {
      ...OVERLAY,
      generated: { ...OVERLAY.generated, horizontalCount: 4294967295, verticalCount: 4294967295 },
    });
    // The page is still answering, and every pixel is painted.
    await expect.poll(async () => (await readReticle(page)).transparent).toBe(0);

    await backEnd.emit("camera-overlay-state-updated", { ...OVERLAY, generatedSourceEnabled: false });
    await expect.poll(() => page.locator("canvas").count()).toBe(0);
    expect(await picture(page).count()).toBe(1);
  });

  it("shows the selected vector drawing only as an image data URI", async () => {
    const { page, backEnd } = await openMain();
    const drawing =
      '<svg xmlns="http://www.w3.org/2000/svg" id="gauge-drawing" viewBox="0 0 100 100">' +
      '<circle cx="50" cy="50" r="30" fill="none" stroke="#ff00ff"/><script>window.__ran = true</script></svg>';
    const vectors = [
      { id: 4, name: "<b>Gauge</b> & co", vectorSrc: drawing, enabled: true },
      { id: 5, name: "Off", vectorSrc: drawing, enabled: false },
    ];
    await showCamera(page, backEnd, { ...OVERLAY, vectorSourceEnabled: true, selectedVectorId: 4, vectors });
    const layer = page.locator("img[data-layer=vector]");
    expect(await layer.getAttribute("src")).toBe(`data:image/svg+xml;utf8,${encodeURIComponent(drawing)}`);
    expect(await page.locator("#gauge-drawing").count()).toBe(0);
    expect(await page.locator("b").count()).toBe(0);
    expect(await page.evaluate(() => (window as { __ran?: boolean }).__ran ?? false)).toBe(false);
    await expect.poll(() => layer.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);

    // Both layers lie exactly over the picture; neither changes its size.
    const box = await picture(page).boundingBox();
    expect(await layer.boundingBox()).toEqual(box);
    expect(await page.locator("canvas[data-layer=reticle]").boundingBox()).toEqual(box);
    expect(box!.height).toBeCloseTo((box!.width * 480) / 640, 0);
    await page.screenshot({ path: artifactPath("main-page-camera.png") });

    for (const change of [{ selectedVectorId: 5 }, { selectedVectorId: 9 }, { vectorSourceEnabled: false }]) {
      await backEnd.emit("camera-overlay-state-updated", { ...OVERLAY, vectorSourceEnabled: true, selectedVectorId: 4, vectors, ...change });
      await expect.poll(() => layer.count(), { message: JSON.stringify(change) }).toBe(0);
      expect(await picture(page).count()).toBe(1);
      expect(await page.locator("canvas[data-layer=reticle]").count()).toBe(1);
    }
  });
});

describe("hardware-error toasts", () => {
  const toasts = (page: Page) => page.getByRole("region", { name: "Notifications (F8)" }).locator("li[data-state=open]");

  it.each([
    [{ type: "decodeFailedUtf8HardwareMessage" }, "Minor Teravane Hardware Error", "The device sent a message that could not be UTF8 decoded"],
    [{ type: "unrecognizedHardwareMessage", message: "<img src=x onerror=alert(1)>" }, "Minor Teravane Hardware Error", "The device sent an unrecognized message: <img src=x onerror=alert(1)>"],
    [{ type: "unparsedHardwareMessage", error: "bad float" }, "Minor Teravane Hardware Error", "The device sent a message that could not be parsed"],
    [{ type: "ioError" }, "Teravane Hardware Error", "The device experienced an IO Error"],
    [{ type: "lunetConnectionFailed" }, "Could not connect to Teravane hardware.", "The Lunet receiver could not be connected"],
  ])("%j shows %s", async (payload, title, description) => {
    const { page, backEnd } = await openMain();
    await backEnd.emit("hardware-error", payload);
    await expect.poll(() => toasts(page).count()).toBe(1);
    expect(await toasts(page).locator("div.grid > div").allTextContents()).toEqual([title, description]);
    // Device text stays text.
    expect(await page.locator("li img").count()).toBe(0);
    // Default look: white with dark text.
    expect(await toasts(page).evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(255, 255, 255)");
  });

  it("keeps only the latest toast, closes it on a connect or by its button, and after 5 s", async () => {
    const { page, backEnd } = await openMain();
    await backEnd.emit("hardware-error", { type: "ioError" });
    await backEnd.emit("hardware-error", { type: "lunetConnectionFailed" });
    await expect.poll(() => toasts(page).allTextContents()).toEqual([
      "Could not connect to Teravane hardware.The Lunet receiver could not be connected",
    ]);
    await toasts(page).evaluate((e) => Promise.all(e.getAnimations().map((a) => a.finished)));
    await page.screenshot({ path: artifactPath("main-page-toast.png") });

    await backEnd.emit("connected-device-changed", {
      connectedDevice: { type: "lunetV4", comPort: "/dev/ttyUSB0", baudRate: "b115200", fwVersion: "4.2" },
      defaultDevice: "/dev/ttyUSB0",
    });
    await expect.poll(() => toasts(page).count()).toBe(0);

    await backEnd.emit("hardware-error", { type: "ioError" });
    await expect.poll(() => toasts(page).count()).toBe(1);
    await toasts(page).hover();
    await page.getByRole("button", { name: "Close" }).click();
    await expect.poll(() => toasts(page).count()).toBe(0);

    await backEnd.emit("hardware-error", { type: "ioError" });
    await expect.poll(() => toasts(page).count()).toBe(1);
    // The close timer runs only while neither the pointer nor the focus is in the toast area.
    await page.mouse.move(0, 0);
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await pass(page, 4900);
    expect(await toasts(page).count()).toBe(1);
    await pass(page, 200);
    await expect.poll(() => toasts(page).count()).toBe(0);
  });

  it("a fault while its toast is open shows its text in it, for 5 s after that fault", async () => {
    const { page, backEnd } = await openMain();
    await page.mouse.move(0, 0);
    await backEnd.emit("hardware-error", { type: "ioError" });
    await expect.poll(() => toasts(page).count()).toBe(1);
    const first = await toasts(page).elementHandle();
    await pass(page, 4000);
    await backEnd.emit("hardware-error", { type: "unrecognizedHardwareMessage", message: "junk-1" });
    await expect.poll(() => toasts(page).allTextContents()).toEqual([
      "Minor Teravane Hardware ErrorThe device sent an unrecognized message: junk-1",
    ]);
    expect(await first!.evaluate((e) => e.isConnected)).toBe(true); // the same toast, not a new one
    await pass(page, 4000);
    expect(await toasts(page).count()).toBe(1);
    await pass(page, 1100);
    await expect.poll(() => toasts(page).count()).toBe(0);
  });
});

it("lays out the two panels at 45 to 55 over the position bar", async () => {
  const { page, backEnd } = await openMain();
  await showCamera(page, backEnd, OVERLAY);
  await backEnd.emit("position-updated", { linearCorrectedPositions: [12.5, -3.25], nonlinearCorrectedPositions: null, skewCorrectedPositions: null });
  const left = await page.locator("[data-region=left-panel]").boundingBox();
  const right = await page.locator("[data-region=right-panel]").boundingBox();
  const bar = await positionBox(page, "X").boundingBox();
  expect(left && right && bar).toBeTruthy();
  const share = (left!.width + 12) / MAIN_WINDOW.width;
  expect(share).toBeGreaterThan(0.43);
  expect(share).toBeLessThan(0.47);
  expect(bar!.y).toBeGreaterThan(left!.y + left!.height);
  expect(await page.getByRole("separator").count()).toBe(1);
  await page.screenshot({ path: artifactPath("main-page.png") });
});

// The measuring controls, every one of them: the skew group's, the measurement kinds and "Save to CSV".
const MEASURING_CONTROLS = [
  "Reset and Clear Measurements",
  "Set Origin",
  "Set Skew",
  "Point",
  "Line",
  "Straightness",
  "Arc Length",
  "Save to CSV",
];

describe("the left panel at the station's screen sizes", () => {
  type Box = { x: number; y: number; width: number; height: number };
  /** Where the camera card and each measuring control are, and how the panel scrolls. */
  const layout = (page: Page) =>
    page.evaluate((names) => {
      const box = (e: Element | null) => {
        if (!e) return null;
        const r = e.getBoundingClientRect();
        return { x: r.x, y: r.y, width: r.width, height: r.height };
      };
      const panel = document.querySelector("[data-region=left-panel]")!;
      const buttons = [...panel.querySelectorAll("button")];
      const controls = names.map((name) => buttons.filter((b) => b.innerText.replace(/\s+/g, " ").trim() === name).map(box));
      // The "X" and "Y" of both skew clusters.
      const axes = buttons.filter((b) => ["X", "Y"].includes(b.innerText.trim())).map(box);
      return {
        camera: box(panel.querySelector("section[aria-label=Camera]")),
        controls,
        axes,
        panel: box(panel),
        scrolls: panel.scrollHeight > panel.clientHeight,
      };
    }, MEASURING_CONTROLS);

  const inside = (inner: Box, outer: Box) =>
    inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;

  it.each([
    { width: 1280, height: 720 },
    { width: 1920, height: 1080 },
  ])("at $width × $height, the first frame moves nothing and every measuring control is in view", async (viewport) => {
    const { page, backEnd } = await openMain(viewport);
    await backEnd.emit("enable-skew-correction", true);
    await backEnd.emit("camera-index-updated", 0);
    await backEnd.emit("camera-overlay-state-updated", OVERLAY);
    await expect.poll(async () => (await layout(page)).controls.flat().length).toBe(MEASURING_CONTROLS.length);
    const before = await layout(page);
    await page.screenshot({ path: artifactPath(`main-page-${viewport.width}x${viewport.height}-before-the-picture.png`) });

    await showCamera(page, backEnd, OVERLAY);
    const after = await layout(page);
    await page.screenshot({ path: artifactPath(`main-page-${viewport.width}x${viewport.height}-with-the-picture.png`) });
    // The card had its size from the start: nothing in the panel moved when the picture came.
    expect(after).toEqual(before);

    const window = { x: 0, y: 0, ...viewport };
    expect(after.scrolls).toBe(false);
    expect(after.axes).toHaveLength(4);
    for (const [i, boxes] of after.controls.entries()) {
      expect(boxes, MEASURING_CONTROLS[i]).toHaveLength(1);
      expect(inside(boxes[0]!, after.panel!) && inside(boxes[0]!, window), MEASURING_CONTROLS[i]).toBe(true);
    }
    for (const axis of after.axes) expect(inside(axis!, after.panel!)).toBe(true);

    // The picture fills the card's width or height, in its own proportions, inside the card.
    const shown = (await picture(page).boundingBox())!;
    const card = after.camera!;
    expect(inside(shown, card)).toBe(true);
    expect(shown.width / shown.height).toBeCloseTo(640 / 480, 1);
    const fillsWidth = Math.abs(shown.width - (card.width - 18)) <= 1;
    const fillsHeight = Math.abs(shown.height - (card.height - 18)) <= 1;
    expect(fillsWidth || fillsHeight, JSON.stringify({ shown, card })).toBe(true);
  });
});
