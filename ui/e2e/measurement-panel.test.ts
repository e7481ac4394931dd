// The measurement panel in the built main page with a scripted back end: the in-progress card and
// the recorded cards for each kind, the values in each unit and precision, the capture buttons and
// renaming.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { artifactPath } from "./support/browser";
import {
  arc,
  cardRows,
  line,
  mainPageSession,
  NONE,
  ongoingCard,
  openToasts,
  point,
  pt,
  recordedCards,
  settle,
  straightness,
} from "./support/measuring-page";
import type { BackEnd } from "./support/scripted-back-end";

const session = mainPageSession();

const uuid = (n: number) => `01936f4e-8c00-7000-8000-${n.toString(16).padStart(12, "0")}`;
const U1 = uuid(1);

async function showList(page: Page, backEnd: BackEnd, measurements: unknown[]): Promise<void> {
  await backEnd.emit("free-measurement-updated", { measurements });
  await settle(page, backEnd);
}

const panel = (page: Page) => page.locator("[data-region=measurement-panel]");
const nameField = (page: Page, id: string) => page.locator(`[id="name-${id}"]`);

it("shows only the empty in-progress card before any event", async () => {
  const { page } = await session.open();
  await ongoingCard(page).waitFor();
  expect(await panel(page).locator("article").allTextContents()).toEqual(["No Measurement in progress..."]);
  expect(await panel(page).locator("input, button").count()).toBe(0);
  expect(await cardRows(ongoingCard(page))).toEqual([]);
});

/** A full-form point row: label, "(", x, ",", y, ")", suffix. */
const inline = (label: string, x: string, y: string, suffix: string) => [label, "(", x, ",", y, ")", suffix];

interface RowsCase {
  name: string;
  units?: string;
  xOnly?: boolean;
  measurement: unknown;
  /** Shown as the in-progress item, or as a recorded one. */
  recorded?: boolean;
  rows: string[][];
}

const ROWS_CASES: RowsCase[] = [
  { name: "a point", measurement: point(U1, "Point", pt(12.345, -0.004)), rows: [["X:", "12.35", "mm"], ["Y:", "-0.00", "mm"]] },
  { name: "a point with no position, in inches", units: "inches3Dp", measurement: point(U1, "Point", null), rows: [["X:", "N/A", "in"], ["Y:", "N/A", "in"]] },
  { name: "a point in x-only operation", units: "millimeters1Dp", xOnly: true, measurement: point(U1, "Point", pt(25.25, 0)), rows: [["X:", "25.3", "mm"]] },
  {
    name: "a line after its first capture",
    measurement: line(U1, "Line", pt(1, 2), pt(4, 6), 5, 53.13010235415598),
    rows: [inline("Point 1:", "1.00", "2.00", "mm"), inline("Point 2:", "4.00", "6.00", "mm"), ["Length:", "5.00", "mm"], ["Slope:", "53.13", "°"]],
  },
  {
    name: "a line in x-only operation, in inches",
    units: "inches2Dp",
    xOnly: true,
    measurement: line(U1, "Line", pt(25.4, 0), pt(76.2, 0), 50.8, 0),
    rows: [["Point 1:", "1.00", "in"], ["Point 2:", "3.00", "in"], ["Length:", "2.00", "in"]],
  },
  {
    name: "a line with nothing known",
    units: "millimeters1Dp",
    measurement: line(U1, "Line", null, null, null, null),
    rows: [inline("Point 1:", "N/A", "N/A", "mm"), inline("Point 2:", "N/A", "N/A", "mm"), ["Length:", "N/A", "mm"], ["Slope:", "N/A", "°"]],
  },
  {
    name: "a huge length, without an exponent",
    measurement: line(U1, "Line", pt(0, 0), pt(1e25, 0), 1e25, 0),
    rows: [
      inline("Point 1:", "0.00", "0.00", "mm"),
      inline("Point 2:", "10000000000000000905969664.00", "0.00", "mm"),
      ["Length:", "10000000000000000905969664.00", "mm"],
      ["Slope:", "0.00", "°"],
    ],
  },
  {
    name: "a straightness with no point and no position",
    measurement: straightness(U1, "Line with Straightness", [], null, null, null),
    rows: [inline("Point 1:", "N/A", "N/A", "mm"), inline("Point 2:", "N/A", "N/A", "mm"), ["Length:", "N/A", "mm"], ["Slope:", "N/A", "°"], ["Max Deviation:", "N/A", "mm"]],
  },
  {
    name: "a straightness with one point",
    measurement: straightness(U1, "Line with Straightness", [pt(3, 4)], null, null, null),
    rows: [inline("Point 1:", "3.00", "4.00", "mm"), inline("Point 2:", "N/A", "N/A", "mm"), ["Length:", "N/A", "mm"], ["Slope:", "N/A", "°"], ["Max Deviation:", "N/A", "mm"]],
  },
  {
    name: "a straightness with three points, in inches to three decimals",
    units: "inches3Dp",
    measurement: straightness(U1, "Line with Straightness", [pt(0, 0), pt(25.4, 0.0254), pt(50.8, 0)], 50.8, 45.6789, 0.0254),
    rows: [
      inline("Point 1:", "0.000", "0.000", "in"),
      inline("Point 2:", "1.000", "0.001", "in"),
      inline("Point 3:", "2.000", "0.000", "in"),
      ["Length:", "2.000", "in"],
      ["Slope:", "45.68", "°"],
      ["Max Deviation:", "0.001", "in"],
    ],
  },
  {
    name: "an arc, in inches to three decimals",
    units: "inches3Dp",
    measurement: arc(U1, "Arc Length", {
      p1: pt(0, 0),
      p2: pt(25.4, 25.4),
      p3: pt(50.8, 0),
      center: pt(25.4, 0),
      radius: 25.4,
      theta: 180,
      arcLength: 79.79645,
    }),
    rows: [
      inline("Point 1:", "0.000", "0.000", "in"),
      inline("Point 2:", "1.000", "1.000", "in"),
      inline("Point 3:", "2.000", "0.000", "in"),
      inline("Center:", "1.000", "0.000", "in"),
      ["Radius:", "1.000", "in"],
      ["Theta (θ):", "180.00", "°"],
      ["Arc Length:", "3.142", "in"],
    ],
  },
  {
    name: "an arc in progress, in millimetres to one decimal",
    units: "millimeters1Dp",
    measurement: arc(U1, "Arc Length", { p1: pt(1.25, -1.25), p2: null, p3: null, center: null, radius: null, theta: null, arcLength: null }),
    rows: [
      inline("Point 1:", "1.3", "-1.3", "mm"),
      inline("Point 2:", "N/A", "N/A", "mm"),
      inline("Point 3:", "N/A", "N/A", "mm"),
      inline("Center:", "N/A", "N/A", "mm"),
      ["Radius:", "N/A", "mm"],
      ["Theta (θ):", "N/A", "°"],
      ["Arc Length:", "N/A", "mm"],
    ],
  },
  {
    name: "a recorded straightness of five points: only the first and the last",
    recorded: true,
    measurement: straightness(U1, "Line with Straightness", [pt(0, 0), pt(1, 0.01), pt(2, -0.02), pt(3, 0.005), pt(4, 0)], 4, 0, 0.02),
    rows: [inline("Point 1:", "0.00", "0.00", "mm"), inline("Point 5:", "4.00", "0.00", "mm"), ["Length:", "4.00", "mm"], ["Slope:", "0.00", "°"], ["Max Deviation:", "0.02", "mm"]],
  },
  { name: "a recorded point in x-only operation", recorded: true, xOnly: true, measurement: point(U1, "Point", pt(-3, 0)), rows: [["X:", "-3.00", "mm"]] },
  {
    name: "a recorded line, in inches to one decimal",
    recorded: true,
    units: "inches1Dp",
    measurement: line(U1, "Line", pt(0, 0), pt(25.4, 25.4), 35.92, 45),
    rows: [inline("Point 1:", "0.0", "0.0", "in"), inline("Point 2:", "1.0", "1.0", "in"), ["Length:", "1.4", "in"], ["Slope:", "45.0", "°"]],
  },
];

describe("card rows", () => {
  it("shows each kind's rows in each unit and precision", async () => {
    const { page, backEnd } = await session.open();
    for (const c of ROWS_CASES) {
      await backEnd.emit("units-updated", c.units ?? "millimeters2Dp");
      await backEnd.emit("enable-x-only-operation", c.xOnly ?? false);
      await showList(page, backEnd, c.recorded ? [NONE, c.measurement] : [c.measurement]);
      const card = c.recorded ? recordedCards(page) : ongoingCard(page);
      expect(await cardRows(card), c.name).toEqual(c.rows);
      expect(await recordedCards(page).count(), c.name).toBe(c.recorded ? 1 : 0);
    }
  });

  it("keeps each value at least 7 characters wide, right-aligned, and clips what is wider than the card", async () => {
    const { page, backEnd } = await session.open();
    await showList(page, backEnd, [line(U1, "Line", pt(1, 2), pt(1e25, 1e25), 1e25, 1)]);
    const values = await ongoingCard(page).locator("[data-slot=measurement-row] > span.tabular-nums").evaluateAll((spans) =>
      spans.map((s) => ({ width: s.getBoundingClientRect().width, align: getComputedStyle(s).textAlign, digits: getComputedStyle(s).fontVariantNumeric })),
    );
    const ch = await page.evaluate(() => {
      const probe = document.createElement("span");
      probe.style.cssText = "display:inline-block;width:7ch";
      document.querySelector("article")!.append(probe);
      const width = probe.getBoundingClientRect().width;
      probe.remove();
      return width;
    });
    for (const value of values) {
      expect(value.width).toBeGreaterThanOrEqual(ch - 0.5);
      expect(value.align).toBe("right");
      expect(value.digits).toBe("tabular-nums");
    }
    // The header and the body clip, each to its own box (see the card's text).
    const card = await ongoingCard(page).evaluate((e) => ({
      overflow: [...e.children].map((part) => getComputedStyle(part).overflow),
      right: e.getBoundingClientRect().right,
    }));
    expect(card.overflow).toEqual(["clip", "clip"]);
    const panelRight = await page.locator("[data-region=right-panel]").evaluate((e) => e.getBoundingClientRect().right);
    expect(card.right).toBeLessThanOrEqual(panelRight);
  });

  it("follows the table: the fixed point stays, the live point and its values move", async () => {
    const { page, backEnd } = await session.open();
    for (const [x, y, length, slope] of [
      [4, 6, 5, 53.13],
      [7, 2, 6, 0],
      [1, 8, 6, 90],
    ]) {
      await showList(page, backEnd, [line(U1, "Line", pt(1, 2), pt(x, y), length, slope)]);
      expect(await cardRows(ongoingCard(page))).toEqual([
        inline("Point 1:", "1.00", "2.00", "mm"),
        inline("Point 2:", x.toFixed(2), y.toFixed(2), "mm"),
        ["Length:", length.toFixed(2), "mm"],
        ["Slope:", slope.toFixed(2), "°"],
      ]);
    }
  });

  it("shows no in-progress card for an empty list and says so on the console", async () => {
    const { page, backEnd, console: messages } = await session.open();
    await showList(page, backEnd, []);
    expect(await panel(page).locator("article").count()).toBe(0);
    expect(messages).toContain("error: No ongoing measurement");
  });
});

describe("capture buttons", () => {
  const headerButtons = (page: Page) => ongoingCard(page).getByRole("button");

  it("offers Capture for every kind but none, and Capture Last only on a straightness", async () => {
    const { page, backEnd } = await session.open();
    const cases: [unknown, string[]][] = [
      [NONE, []],
      [point(U1, "Point", null), ["Capture"]],
      [line(U1, "Line", null, null, null, null), ["Capture"]],
      [straightness(U1, "Line with Straightness", [], null, null, null), ["Capture", "Capture Last"]],
      [arc(U1, "Arc Length", { p1: null, p2: null, p3: null, center: null, radius: null, theta: null, arcLength: null }), ["Capture"]],
    ];
    for (const [measurement, buttons] of cases) {
      await showList(page, backEnd, [measurement]);
      expect(await headerButtons(page).allTextContents(), JSON.stringify(measurement)).toEqual(buttons);
    }
  });

  it("captures with and without finishing, and a refused capture changes nothing", async () => {
    const { page, backEnd } = await session.open();
    const open = straightness(U1, "Line with Straightness", [pt(1, 1)], null, null, null);
    await showList(page, backEnd, [open]);
    const before = await cardRows(ongoingCard(page));
    await headerButtons(page).getByText("Capture", { exact: true }).click();
    await headerButtons(page).getByText("Capture Last").click();
    await backEnd.waitForInvocation("add_point", 2);
    expect((await backEnd.invocations("add_point")).map((m) => m.payload)).toEqual([
      { finishCompoundMeasure: false },
      { finishCompoundMeasure: true },
    ]);
    const incomplete = "Operation requires measurement data, but measurement data is not complete";
    await backEnd.answer("add_point", false, incomplete);
    await backEnd.answer("add_point", false, incomplete);
    await settle(page, backEnd);
    expect(await openToasts(page)).toEqual([]);
    expect(await cardRows(ongoingCard(page))).toEqual(before);
  });
});

describe("recorded cards", () => {
  it("lists the recorded measurements in the order they were recorded, each new one last", async () => {
    const { page, backEnd } = await session.open();
    // The back end keeps its records oldest first; their uuids need not sort that way.
    const first = point(uuid(0xc), "Point", pt(1, 1));
    const second = line(uuid(0xa), "Line", pt(0, 0), pt(3, 4), 5, 53.13);
    const third = point(uuid(0xb), "Point (1)", pt(2, 2));
    await showList(page, backEnd, [point(uuid(0xd), "Point (2)", null), first, NONE, second, third]);
    const order = () => recordedCards(page).evaluateAll((cards) => cards.map((c) => c.getAttribute("data-uuid")));
    expect(await order()).toEqual([uuid(0xc), uuid(0xa), uuid(0xb)]);
    expect(await recordedCards(page).locator("input").evaluateAll((inputs) => inputs.map((i) => (i as HTMLInputElement).value))).toEqual([
      "Point",
      "Line",
      "Point (1)",
    ]);

    // The point in progress is recorded: the card empties and the record comes last.
    const fourth = point(uuid(0xd), "Point (2)", pt(5, 5));
    await showList(page, backEnd, [NONE, first, second, third, fourth]);
    expect(await order()).toEqual([uuid(0xc), uuid(0xa), uuid(0xb), uuid(0xd)]);
    expect(await ongoingCard(page).textContent()).toBe("No Measurement in progress...");
  });

  it("shows names as text, never as markup", async () => {
    const { page, backEnd } = await session.open();
    const name = '<img src=x onerror="window.__ran = true"><b>bold</b>';
    await showList(page, backEnd, [point(U1, name, null), point(uuid(2), name, pt(1, 1))]);
    expect(await nameField(page, U1).inputValue()).toBe(name);
    expect(await nameField(page, uuid(2)).inputValue()).toBe(name);
    expect(await panel(page).locator("img, b").count()).toBe(0);
    expect(await page.evaluate(() => (window as { __ran?: boolean }).__ran ?? false)).toBe(false);
  });
});

describe("renaming", () => {
  const ONGOING = line(U1, "Line (1)", pt(1, 1), null, null, null);
  const RECORDED = line(uuid(2), "Line", pt(0, 0), pt(3, 4), 5, 53.13);
  const withRecordedName = (name: string) => [ONGOING, { ...RECORDED, name }];

  it("renames the card's own measurement with the field's whole text, and shows the back end's name once left", async () => {
    const { page, backEnd } = await session.open();
    await showList(page, backEnd, withRecordedName("Line"));
    const field = nameField(page, uuid(2));
    await field.click();
    await field.press("End");
    await field.pressSequentially(" A");
    await backEnd.waitForInvocation("rename_measurement", 2);
    expect((await backEnd.invocations("rename_measurement")).map((m) => m.payload)).toEqual([
      { uuid: uuid(2), name: "Line " },
      { uuid: uuid(2), name: "Line A" },
    ]);

    // Position updates resend the old name meanwhile: the typed text stays.
    await showList(page, backEnd, withRecordedName("Line"));
    expect(await field.inputValue()).toBe("Line A");

    await backEnd.emit("free-measurement-updated", { measurements: withRecordedName("Line ") });
    await backEnd.answer("rename_measurement", true, null);
    await backEnd.emit("free-measurement-updated", { measurements: withRecordedName("Line A") });
    await backEnd.answer("rename_measurement", true, null);
    await settle(page, backEnd);
    expect(await field.inputValue()).toBe("Line A");

    // Once the field is left, it shows what the back end holds.
    await field.blur();
    await showList(page, backEnd, withRecordedName("Line A (renamed)"));
    expect(await field.inputValue()).toBe("Line A (renamed)");
    // The measurement in progress was never renamed.
    expect(await nameField(page, U1).inputValue()).toBe("Line (1)");

    // The in-progress field renames the measurement in progress.
    await nameField(page, U1).fill("Bore 2");
    await backEnd.waitForInvocation("rename_measurement", 3);
    expect((await backEnd.invocations("rename_measurement")).at(-1)!.payload).toEqual({ uuid: U1, name: "Bore 2" });
    expect(await openToasts(page)).toEqual([]);
  });

  it("puts the old name back and says why when the back end refuses a rename", async () => {
    const { page, backEnd } = await session.open();
    await showList(page, backEnd, withRecordedName("Line"));
    const field = nameField(page, uuid(2));
    await field.fill("Bore <1>");
    await backEnd.waitForInvocation("rename_measurement");
    expect(await field.inputValue()).toBe("Bore <1>");
    const refusal = "Invalid argument provided to command: specified measurement could not be found";
    await backEnd.answer("rename_measurement", false, refusal);
    await expect.poll(() => field.inputValue()).toBe("Line");
    const red = await page.evaluate(() => {
      const probe = document.createElement("span");
      probe.style.backgroundColor = "var(--color-red-500)";
      document.body.append(probe);
      const color = getComputedStyle(probe).backgroundColor;
      probe.remove();
      return color;
    });
    await expect.poll(() => openToasts(page)).toEqual([{ texts: ["Error renaming measurement", refusal], background: red }]);
  });
});

describe("a list longer than the panel", () => {
  type Box = { top: number; bottom: number; left: number; right: number };
  const box = (locator: ReturnType<Page["locator"]>): Promise<Box> =>
    locator.evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    });
  const scroller = (page: Page) => page.locator("[data-region=right-panel]");
  const scrollTo = (page: Page, where: "top" | "bottom") =>
    scroller(page).evaluate((e, to) => {
      e.scrollTop = to === "top" ? 0 : e.scrollHeight;
    }, where);
  const records = (count: number) => Array.from({ length: count }, (_, i) => point(uuid(100 + i), `Point (${i})`, pt(i, i)));

  it("keeps the measurement in progress in reach above the scrolled records, and shows each new record", async () => {
    const { page, backEnd } = await session.open();
    const ongoing = line(U1, "Line", pt(1, 2), null, null, null);
    // Thirty at once, as the state a page starts with: the list is left at its top.
    await showList(page, backEnd, [ongoing, ...records(30)]);
    const panelBox = await box(scroller(page));
    expect(await scroller(page).evaluate((e) => e.scrollTop)).toBe(0);

    // Unscrolled, the card in progress stands 8 px below the panel's top and the records 16 px below it.
    const card = await box(ongoingCard(page));
    expect(card.top).toBeCloseTo(panelBox.top + 8, 0);
    expect((await box(recordedCards(page).first())).top).toBeCloseTo(card.bottom + 16, 0);

    // Scrolled to the end, the card stays where it was, the records pass under it out of sight,
    // and a click on Capture lands on Capture, not on a record's name field.
    await scrollTo(page, "bottom");
    await expect.poll(() => scroller(page).evaluate((e) => e.scrollTop)).toBeGreaterThan(1000);
    expect((await box(ongoingCard(page))).top).toBeCloseTo(card.top, 0);
    const capture = await box(ongoingCard(page).getByRole("button", { name: "Capture" }));
    const hit = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.closest("button, input")?.textContent ?? "nothing",
      [(capture.left + capture.right) / 2, (capture.top + capture.bottom) / 2],
    );
    expect(hit).toBe("Capture");
    await page.mouse.click((capture.left + capture.right) / 2, (capture.top + capture.bottom) / 2);
    await backEnd.waitForInvocation("add_point");
    expect(await backEnd.invocations("rename_measurement")).toEqual([]);
    const firstVisible = await recordedCards(page).evaluateAll(
      (cards, below) => cards.map((c) => c.getBoundingClientRect()).find((r) => r.bottom > below)?.top ?? NaN,
      card.bottom + 16,
    );
    expect(firstVisible).toBeLessThan(panelBox.bottom);

    // A new record, captured while the list stood at its top, is brought into view, whole.
    await scrollTo(page, "top");
    await showList(page, backEnd, [NONE, ...records(31)]);
    const added = await box(page.locator(`article[data-uuid="${uuid(130)}"]`));
    const strip = await box(page.locator("[data-slot=ongoing-strip]"));
    expect(added.top).toBeGreaterThanOrEqual(strip.bottom);
    expect(added.bottom).toBeLessThanOrEqual(panelBox.bottom);
  });

  it("lets a card in progress taller than the panel scroll inside its place, leaving the records room", async () => {
    const { page, backEnd } = await session.open();
    const points = Array.from({ length: 40 }, (_, i) => pt(i, 0));
    await showList(page, backEnd, [straightness(U1, "Line with Straightness", points, 39, 0, 0), ...records(10)]);
    const panelBox = await box(scroller(page));
    const strip = page.locator("[data-slot=ongoing-strip]");
    const stripBox = await box(strip);
    expect(panelBox.bottom - stripBox.bottom).toBeGreaterThanOrEqual(96 - 1);
    expect(await recordedCards(page).first().evaluate((e) => e.getBoundingClientRect().top)).toBeLessThan(panelBox.bottom);
    // Its last rows are in reach by scrolling the strip.
    await strip.evaluate((e) => (e.scrollTop = e.scrollHeight));
    const lastRow = await box(ongoingCard(page).locator("[data-slot=measurement-row]").last());
    expect(lastRow.bottom).toBeLessThanOrEqual(stripBox.bottom);
    expect(lastRow.top).toBeGreaterThanOrEqual(stripBox.top);
  });
});

describe("ten thousand recorded cards", () => {
  const COUNT = 10_000;
  const scroller = (page: Page) => page.locator("[data-region=right-panel]");
  const records = (count: number) => Array.from({ length: count }, (_, i) => point(uuid(100 + i), `Point (${i})`, pt(i, i)));
  const ongoing = point(U1, "Point", pt(1, 2));
  /** The uuid of the first recorded card the operator sees below the card in progress, if any. */
  const cardInView = (page: Page) =>
    page.evaluate(() => {
      const panel = document.querySelector("[data-region=right-panel]")!.getBoundingClientRect();
      const strip = document.querySelector("[data-slot=ongoing-strip]")!.getBoundingClientRect();
      for (let y = strip.bottom + 1; y < panel.bottom; y += 4) {
        const card = document.elementFromPoint((panel.left + panel.right) / 2, y)?.closest("article[data-card=recorded]");
        if (card) return card.getAttribute("data-uuid");
      }
      return null;
    });
  const indexOf = (id: string) => Number.parseInt(id.slice(-12), 16) - 100;

  it("draws only the cards near what the panel shows, and each other card once it is scrolled to", async () => {
    const { page, backEnd } = await session.open();
    await showList(page, backEnd, [ongoing, ...records(COUNT)]);
    expect(await recordedCards(page).first().getAttribute("data-uuid")).toBe(uuid(100));
    expect(await recordedCards(page).count()).toBeLessThan(100);
    expect(await cardInView(page)).not.toBeNull();

    // Every card has its place: the list scrolls as far as if all were drawn, and wherever it
    // stops, a card is there. Each place shows the card that belongs there, in order.
    // The box of the groups before the drawn ones stays one element as they change: WebKit keeps
    // what it shows in place by an element's top, and a box that moved down under the view
    // scrolled it back to the list's start.
    const shown: number[] = [];
    for (const at of [0.9, 0.35, 0.6]) {
      await scroller(page).evaluate((e, share) => (e.scrollTop = e.scrollHeight * share), at);
      await expect.poll(() => cardInView(page)).not.toBeNull();
      const id = (await cardInView(page))!;
      shown.push(indexOf(id));
      expect(await recordedCards(page).count()).toBeLessThan(200);
      if (shown.length === 1) {
        await scroller(page).evaluate(
          (e, query) => ((e.querySelector(query) as (Element & { firstBox?: boolean }) | null)!.firstBox = true),
          "[data-slot=cards-not-drawn]",
        );
      } else {
        expect(await scroller(page).evaluate((e, query) => (e.querySelector(query) as (Element & { firstBox?: boolean }) | null)?.firstBox, "[data-slot=cards-not-drawn]")).toBe(true);
      }
    }
    expect(shown[0]).toBeGreaterThan(COUNT * 0.8);
    expect(shown[1]).toBeGreaterThan(COUNT * 0.25);
    expect(shown[1]).toBeLessThan(shown[2]);
    expect(shown[2]).toBeLessThan(shown[0]);
  });

  it("keeps what the panel shows in place when a group above it is drawn taller than its empty space was", async () => {
    const { page, backEnd } = await session.open();
    // The first cards measured are points: the lines between are first taken for cards of an unknown kind.
    const lines = Array.from({ length: COUNT - 32 }, (_, i) => line(uuid(116 + i), `Line (${i})`, pt(0, 0), pt(i, 1), i, 1));
    const list = [...records(16), ...lines, ...records(COUNT).slice(-16)];
    await showList(page, backEnd, [ongoing, ...list]);
    await scroller(page).evaluate((e) => (e.scrollTop = e.scrollHeight / 2));
    await expect.poll(() => cardInView(page)).not.toBeNull();

    // The topmost group drawn lies across the top of the view or above it; the one before it is
    // not drawn. Scrolled up until that one comes near, it is drawn above what the operator sees.
    const before = await page.evaluate(() => {
      const view = document.querySelector("[data-region=right-panel]")!;
      const top = document.querySelector<HTMLElement>("[data-slot=card-group]")!;
      const distance = view.getBoundingClientRect().top - top.getBoundingClientRect().top;
      const step = Math.ceil(distance - view.clientHeight + 9);
      return { group: Number(top.dataset.group), step, card: top.querySelector("article")!.getAttribute("data-uuid")!, top: top.getBoundingClientRect().top };
    });
    expect(before.step).toBeGreaterThan(0);
    await scroller(page).evaluate((e, by) => (e.scrollTop -= by), before.step);
    await page.locator(`[data-group="${before.group - 1}"]`).waitFor();
    const after = await page.locator(`article[data-uuid="${before.card}"]`).evaluate((e) => e.getBoundingClientRect().top);
    expect(after).toBeCloseTo(before.top + before.step, 0);
  });

  it("brings a new record into view, and renames a card far down the list", async () => {
    const { page, backEnd } = await session.open();
    const list = records(COUNT);
    await showList(page, backEnd, [ongoing, ...list]);
    const added = point(uuid(100 + COUNT), "Point (new)", pt(5, 5));
    await showList(page, backEnd, [NONE, ...list, added]);
    const panelBox = await scroller(page).evaluate((e) => e.getBoundingClientRect().toJSON() as DOMRect);
    const strip = await page.locator("[data-slot=ongoing-strip]").evaluate((e) => e.getBoundingClientRect().toJSON() as DOMRect);
    const box = await page.locator(`article[data-uuid="${added.uuid}"]`).evaluate((e) => e.getBoundingClientRect().toJSON() as DOMRect);
    expect(box.top).toBeGreaterThanOrEqual(strip.bottom);
    expect(box.bottom).toBeLessThanOrEqual(panelBox.bottom);

    // A card some thousands above it, reached by scrolling.
    await scroller(page).evaluate((e) => (e.scrollTop = e.scrollHeight * 0.7));
    await expect.poll(() => cardInView(page)).not.toBeNull();
    const far = (await cardInView(page))!;
    const field = nameField(page, far);
    await field.click();
    await field.press("End");
    await field.pressSequentially("!");
    await backEnd.waitForInvocation("rename_measurement");
    const index = indexOf(far);
    expect(index).toBeGreaterThan(COUNT * 0.5);
    expect((await backEnd.invocations("rename_measurement")).map((m) => m.payload)).toEqual([{ uuid: far, name: `Point (${index})!` }]);

    // Scrolled away while being typed in, the field keeps what was typed.
    await scroller(page).evaluate((e) => (e.scrollTop = 0));
    await expect.poll(() => cardInView(page)).toBe(uuid(100));
    expect(await field.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await field.inputValue()).toBe(`Point (${index})!`);
  });
});

/** A believable table position for the screenshots, in place of the marks that `settle` leaves. */
async function showPosition(page: Page, backEnd: BackEnd, pair: [number, number]): Promise<void> {
  const box = page.getByRole("status", { name: "X position" });
  const before = await box.textContent();
  await backEnd.emit("position-updated", { linearCorrectedPositions: pair, nonlinearCorrectedPositions: null, skewCorrectedPositions: null });
  await expect.poll(() => box.textContent()).not.toBe(before);
}

// The web views paint with the processor, which blurs a blurred shadow afresh over its whole box at
// every repaint inside it: a few blurred cards made each change of the panel cost 0.1 s.
it("draws every shadow on the page without blur", async () => {
  const { page, backEnd } = await session.open();
  await showList(page, backEnd, [point(U1, "Point", pt(1, 2)), point(uuid(2), "Point (1)", pt(3, 4))]);
  await recordedCards(page).first().waitFor();
  const blurred = await page.evaluate(() =>
    Array.from(document.querySelectorAll("*")).flatMap((element) => {
      const shadow = getComputedStyle(element).boxShadow;
      // Each shadow's lengths: x offset, y offset, blur, then its spread.
      const blurs = Array.from(shadow.matchAll(/(-?[\d.]+)px\s+(-?[\d.]+)px\s+(-?[\d.]+)px/g), (m) => Number(m[3]));
      return blurs.some((blur) => blur !== 0) ? [`${element.tagName.toLowerCase()}: ${shadow}`] : [];
    }),
  );
  expect(await page.locator("[class*=shadow-]").count()).toBeGreaterThan(2);
  expect(blurred).toEqual([]);
});

it("looks right with measurements in progress and recorded", async () => {
  const { page, backEnd } = await session.open();
  await backEnd.emit("enable-skew-correction", true);
  await backEnd.emit("skew-adjustment-status-updated", "origin");
  const list = [
    straightness(U1, "Line with Straightness (1)", [pt(0, 0), pt(12.5, 0.012), pt(25.004, -0.031)], 25.004, 0.07, 0.031),
    point(uuid(2), "Point", pt(12.345, 67.891)),
    line(uuid(3), "Line", pt(0, 0), pt(30, 40), 50, 53.13010235415598),
    straightness(uuid(4), "Line with Straightness", [pt(0, 0), pt(10, 0.01), pt(20, -0.01), pt(30, 0.005), pt(40, 0)], 40, 0, 0.0125),
    arc(uuid(5), "Arc Length", { p1: pt(-10, 0), p2: pt(0, 10), p3: pt(10, 0), center: pt(0, 0), radius: 10, theta: 180, arcLength: 31.41592653589793 }),
  ];
  await showList(page, backEnd, list);
  await showPosition(page, backEnd, [25.004, -0.031]);
  await page.screenshot({ path: artifactPath("measurement-panel.png") });
  await backEnd.emit("units-updated", "inches3Dp");
  await showList(page, backEnd, [NONE, ...list.slice(1)]);
  await page.locator("[data-region=right-panel]").screenshot({ path: artifactPath("measurement-panel-inches.png") });
  await backEnd.emit("enable-x-only-operation", true);
  await backEnd.emit("enable-skew-correction", false);
  await showList(page, backEnd, [line(U1, "Line (1)", pt(25.4, 0), pt(50.8, 0), 25.4, 0), list[1], list[2]]);
  await showPosition(page, backEnd, [50.8, 0]);
  await page.screenshot({ path: artifactPath("measurement-panel-x-only.png") });
});
