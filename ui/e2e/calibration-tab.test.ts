// The 2D calibration tab alone, on the test-only harness page, with a scripted back end: the
// set-up fields and their defaults, Start and Restart, Import and Export with the message line, the
// readout, and the grid's clicks inside and outside the 2 % tolerance.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { artifactPath, type OpenedPage } from "./support/browser";
import type { BackEnd } from "./support/scripted-back-end";
import { openSettingsTab, pass, servedSettingsTabs } from "./support/settings-tabs";

const served = servedSettingsTabs();

interface Calibration {
  referenceDistance: number;
  xRange: number;
  yRange: number;
  countCalibrationPoints: number[];
}

/** The tab, built once the given store state has arrived (it takes its fields from the store when shown). */
async function openCalibrationTab(state: { units?: string; calibration?: Calibration | null; position?: unknown } = {}): Promise<OpenedPage> {
  const result = await openSettingsTab(served, "calibration");
  const { page, backEnd } = result;
  await page.getByText("Raw X:").first().waitFor();
  await page.getByRole("button", { name: "Hide tab" }).click();
  if (state.units) await backEnd.emit("units-updated", state.units);
  if (state.calibration !== undefined) await backEnd.emit("non-linear-correction-updated", state.calibration);
  if (state.position) await backEnd.emit("position-updated", state.position);
  // Events arrive in order: once a last marker event is in, the earlier ones are too.
  await backEnd.emit("camera-index-updated", 99);
  await page.waitForFunction(() => (window as { __harnessStore?: { getState(): { cameraIndex: unknown } } }).__harnessStore?.getState().cameraIndex === 99);
  await page.getByRole("button", { name: "Show tab" }).click();
  await page.getByText("Raw X:").first().waitFor();
  return result;
}

const field = (page: Page, id: string) => page.locator(`[id="${id}"]`);
const INCREMENT = "2d-calibration-index";
const X_RANGE = "2d-area-horizontal";
const Y_RANGE = "2d-area-vertical";
const fieldTexts = (page: Page) => Promise.all([INCREMENT, X_RANGE, Y_RANGE].map((id) => field(page, id).inputValue()));
const point = (page: Page, i: number, j: number) => page.getByRole("button", { name: `Point ${i}, ${j}`, exact: true });
const pointState = (page: Page, i: number, j: number) => point(page, i, j).getAttribute("data-point-state");
const message = (page: Page) => page.getByRole("status", { name: "Calibration message" });
const readout = (page: Page, label: string) => page.getByRole("status", { name: label, exact: true }).textContent();

async function payloads(backEnd: BackEnd, cmd: string): Promise<unknown[]> {
  return (await backEnd.invocations(cmd)).map((m) => m.payload);
}

describe("parameters", () => {
  const starts = [
    { units: "millimeters2Dp", texts: ["127.0000", "3048.00", "2032.00"], unitsText: "Units: MM" },
    { units: "inches2Dp", texts: ["5.0000", "120.00", "80.00"], unitsText: "Units: In" },
  ];
  it.each(starts)("with no calibration in $units: defaults, Start and Import, no grid", async ({ units, texts, unitsText }) => {
    const { page, backEnd } = await openCalibrationTab({ units });
    expect(await fieldTexts(page)).toEqual(texts);
    await page.getByText(unitsText).waitFor();
    await page.getByText("Nonlinear calibration has not been completed. Please set the parameters below and start calibration.").waitFor();
    expect(await page.getByRole("button", { name: "Start" }).count()).toBe(1);
    expect(await page.getByRole("button", { name: "Export" }).count()).toBe(0);
    expect(await page.getByRole("group", { name: "Calibration grid" }).count()).toBe(0);
    expect([await readout(page, "Raw X:"), await readout(page, "Raw Y:"), await readout(page, "Comp X:"), await readout(page, "Comp Y:")]).toEqual([
      "No Data",
      "No Data",
      "-----",
      "-----",
    ]);
    if (units === "millimeters2Dp") await page.screenshot({ path: artifactPath("settings-calibration-tab-empty.png"), fullPage: true });

    // An emptied increment stands for the default: Enter sends 127 mm whatever the display units.
    await field(page, INCREMENT).fill("");
    await field(page, INCREMENT).press("Enter");
    expect(await payloads(backEnd, "init_nonlinear_configuration")).toEqual([{ referenceDistance: 127, xRange: 3048, yRange: 2032 }]);
  });

  it("Start sends the typed values in millimetres and disables the fields until it is answered", async () => {
    const { page, backEnd } = await openCalibrationTab({ units: "inches3Dp" });
    await field(page, INCREMENT).fill("2");
    // A text that is not a number is refused and the field keeps its text.
    await field(page, INCREMENT).pressSequentially("x");
    expect(await field(page, INCREMENT).inputValue()).toBe("2");
    await field(page, X_RANGE).fill("10");
    await field(page, X_RANGE).blur();
    expect(await field(page, X_RANGE).inputValue()).toBe("10.00");
    await field(page, INCREMENT).click();
    await field(page, Y_RANGE).click();
    expect(await field(page, INCREMENT).inputValue()).toBe("2.00000");
    await page.getByRole("button", { name: "Start" }).click();
    expect(await field(page, INCREMENT).isDisabled()).toBe(true);
    const [sent] = (await payloads(backEnd, "init_nonlinear_configuration")) as Calibration[];
    expect(sent.referenceDistance).toBeCloseTo(50.8, 9);
    expect(sent.xRange).toBeCloseTo(254, 9);
    expect(sent.yRange).toBeCloseTo(2032, 9);
    await backEnd.answer("init_nonlinear_configuration", false, "Invalid argument provided to command: grid");
    await expect.poll(() => field(page, INCREMENT).isDisabled()).toBe(false);
    // The refusal is told, not swallowed.
    await expect.poll(() => message(page).textContent()).toBe("Invalid argument provided to command: grid");
  });

  const refusedByPage = [
    { name: "an increment of zero", increment: "0", text: "The calibration increment must be greater than zero." },
    { name: "a negative range", increment: "127", xRange: "-1", text: "The ranges must not be negative." },
    { name: "a grid too large to draw", increment: "1", text: "This grid would have 6198617 points; at most 10000 can be calibrated from this page." },
  ];
  it.each(refusedByPage)("refuses $name before sending it", async ({ increment, xRange, text }) => {
    const { page, backEnd } = await openCalibrationTab();
    await field(page, INCREMENT).fill(increment);
    if (xRange) await field(page, X_RANGE).fill(xRange);
    await page.getByRole("button", { name: "Start" }).click();
    await expect.poll(() => message(page).textContent()).toBe(text);
    expect(await backEnd.invocations("init_nonlinear_configuration")).toHaveLength(0);
  });

  it("Restart and Enter ask first; Cancel and Escape send nothing, Restart sends the fields at once", async () => {
    const calibration = { referenceDistance: 127, xRange: 381, yRange: 254, countCalibrationPoints: [2] };
    const { page, backEnd } = await openCalibrationTab({ calibration });
    expect(await fieldTexts(page)).toEqual(["127.0000", "381.00", "254.00"]);
    await page.getByText("Each point must be within 2% of the calibration increment, or it will be rejected.").waitFor();
    const dialog = page.getByRole("dialog", { name: "Delete all calibration data?" });

    await page.getByRole("button", { name: "Restart" }).click();
    await dialog.waitFor();
    await page.screenshot({ path: artifactPath("settings-calibration-tab-restart.png") });
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });

    await field(page, X_RANGE).fill("508");
    await field(page, X_RANGE).press("Enter");
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    expect(await backEnd.invocations("init_nonlinear_configuration")).toHaveLength(0);

    await page.getByRole("button", { name: "Restart" }).click();
    await dialog.getByRole("button", { name: "Restart" }).click();
    await dialog.waitFor({ state: "detached" });
    expect(await payloads(backEnd, "init_nonlinear_configuration")).toEqual([{ referenceDistance: 127, xRange: 508, yRange: 254 }]);
  });

  it("Import and Export: a refusal shows for 10 s, a success clears it at once, a cancelled dialog is a success", async () => {
    const calibration = { referenceDistance: 127, xRange: 381, yRange: 254, countCalibrationPoints: [] };
    const { page, backEnd } = await openCalibrationTab({ calibration });
    await page.getByRole("button", { name: "Export" }).click();
    await backEnd.answer("export_gage_calibration", false, "Could not write the calibration file");
    await expect.poll(() => message(page).textContent()).toBe("Could not write the calibration file");
    await page.screenshot({ path: artifactPath("settings-calibration-tab-message.png"), fullPage: true });
    await pass(page, 9_999);
    expect(await message(page).textContent()).toBe("Could not write the calibration file");
    await pass(page, 1);
    await expect.poll(() => message(page).textContent()).toBe("");

    await page.getByRole("button", { name: "Import" }).click();
    await backEnd.answer("import_gage_calibration", false, "Not a gage calibration file");
    await expect.poll(() => message(page).textContent()).toBe("Not a gage calibration file");
    await page.getByRole("button", { name: "Export" }).click();
    await backEnd.answer("export_gage_calibration", true, null);
    await expect.poll(() => message(page).textContent()).toBe("");
    expect(await payloads(backEnd, "import_gage_calibration")).toEqual([{}]);
  });
});

describe("readout", () => {
  it("shows the linear and nonlinear positions in display units", async () => {
    const { page, backEnd } = await openCalibrationTab({
      units: "inches3Dp",
      position: { linearCorrectedPositions: [25.4, null], nonlinearCorrectedPositions: [12.7, -2.54], skewCorrectedPositions: null },
    });
    expect([await readout(page, "Raw X:"), await readout(page, "Raw Y:"), await readout(page, "Comp X:"), await readout(page, "Comp Y:")]).toEqual([
      "1.000",
      "No Data",
      "0.500",
      "-0.100",
    ]);
    await backEnd.emit("position-updated", { linearCorrectedPositions: [1, 2], nonlinearCorrectedPositions: null, skewCorrectedPositions: null });
    await expect.poll(() => readout(page, "Comp Y:")).toBe("-----");
  });
});

describe("grid", () => {
  it("draws the default inch grid: 24 by 16 cells, 25 by 17 points", async () => {
    const calibration = { referenceDistance: 127, xRange: 3048, yRange: 2032, countCalibrationPoints: [] };
    const { page } = await openCalibrationTab({ units: "inches2Dp", calibration });
    const grid = page.getByRole("group", { name: "Calibration grid" });
    expect(await grid.getByRole("button").count()).toBe(25 * 17);
    expect(await grid.locator("[data-cell]").count()).toBe(24 * 16);
    // Row 0 is at the bottom, column 0 at the left.
    const datum = await point(page, 0, 0).boundingBox();
    const corner = await point(page, 24, 16).boundingBox();
    expect(datum!.y).toBeGreaterThan(corner!.y);
    expect(datum!.x).toBeLessThan(corner!.x);
  });

  it("rounds a range that is not a whole multiple up: 100 mm in steps of 30 mm gives 5 points", async () => {
    const { page } = await openCalibrationTab({ calibration: { referenceDistance: 30, xRange: 100, yRange: 30, countCalibrationPoints: [] } });
    expect(await page.getByRole("group", { name: "Calibration grid" }).getByRole("button").count()).toBe(5 * 2);
  });

  const staircases = [
    { name: "an empty grid", counts: [], clickable: [[0, 0]] },
    { name: "the datum recorded", counts: [1], clickable: [[0, 0], [1, 0], [0, 1]] },
    { name: "row 0 up to i = 3", counts: [4], clickable: [[3, 0], [4, 0], [0, 1]] },
    { name: "a staircase", counts: [4, 2, 1], clickable: [[3, 0], [4, 0], [1, 1], [2, 1], [0, 2], [1, 2]] },
  ];
  it.each(staircases)("with $name only the staircase's edge is clickable", async ({ counts, clickable }) => {
    const { page } = await openCalibrationTab({ calibration: { referenceDistance: 127, xRange: 508, yRange: 254, countCalibrationPoints: counts } });
    const enabled = await page
      .getByRole("group", { name: "Calibration grid" })
      .getByRole("button")
      .evaluateAll((buttons) => buttons.filter((b) => !(b as HTMLButtonElement).disabled).map((b) => b.getAttribute("aria-label")));
    expect(enabled.sort()).toEqual(clickable.map(([i, j]) => `Point ${i}, ${j}`).sort());
  });

  // Point (2, 1) is clickable once row 0 holds 3 points and row 1 holds 2.
  const tolerance = [
    { name: "inside 2 % of 127 mm", d: 127, units: "millimeters2Dp", at: [256.5, 124.5], accepted: true },
    { name: "outside in Y", d: 127, units: "millimeters2Dp", at: [256.6, 127 + 2.54], accepted: false },
    { name: "the same in inch display", d: 127, units: "inches3Dp", at: [256.5, 124.5], accepted: true },
    { name: "exactly 2 % off in X", d: 100, units: "millimeters2Dp", at: [202, 100], accepted: false },
    { name: "exactly 2 % below in Y", d: 100, units: "millimeters2Dp", at: [200, 98], accepted: false },
    { name: "just inside 2 %", d: 100, units: "millimeters2Dp", at: [201.999, 98.001], accepted: true },
  ];
  it.each(tolerance)("a click $name is accepted: $accepted", async ({ d, units, at, accepted }) => {
    const { page, backEnd } = await openCalibrationTab({
      units,
      calibration: { referenceDistance: d, xRange: 4 * d, yRange: 2 * d, countCalibrationPoints: [3, 2] },
      position: { linearCorrectedPositions: at, nonlinearCorrectedPositions: null, skewCorrectedPositions: null },
    });
    await point(page, 2, 1).click();
    if (accepted) {
      expect(await payloads(backEnd, "set_nonlinear_planar_reference_pos")).toEqual([{ x: 2, y: 1 }]);
      expect(await pointState(page, 2, 1)).toBe("clickable");
    } else {
      expect(await backEnd.invocations("set_nonlinear_planar_reference_pos")).toHaveLength(0);
      expect(await pointState(page, 2, 1)).toBe("rejected");
    }
  });

  it("a rejected point is red for 1 s, a click cools every point down for 500 ms, a calibrated point is cleared", async () => {
    const calibration = { referenceDistance: 127, xRange: 508, yRange: 254, countCalibrationPoints: [3, 2] };
    const { page, backEnd } = await openCalibrationTab({
      calibration,
      position: { linearCorrectedPositions: [0, 0], nonlinearCorrectedPositions: null, skewCorrectedPositions: null },
    });
    await point(page, 2, 1).click();
    expect(await pointState(page, 2, 1)).toBe("rejected");
    expect(await point(page, 3, 0).isDisabled()).toBe(true);
    await page.screenshot({ path: artifactPath("settings-calibration-tab-grid.png"), fullPage: true });
    await pass(page, 500);
    await expect.poll(() => point(page, 3, 0).isDisabled()).toBe(false);
    await pass(page, 499);
    expect(await pointState(page, 2, 1)).toBe("rejected");
    await pass(page, 1);
    await expect.poll(() => pointState(page, 2, 1)).toBe("clickable");

    // The outer edge of the staircase clears.
    await point(page, 2, 0).click();
    expect(await payloads(backEnd, "unset_nonlinear_planar_reference_pos")).toEqual([{ x: 2, y: 0 }]);
    await backEnd.answer("unset_nonlinear_planar_reference_pos", false, "Hardware is not connected");
    await expect.poll(() => message(page).textContent()).toBe("Hardware is not connected");

    // A recorded point colours its cell once all four corners are in.
    expect(await page.locator("[data-complete]").count()).toBe(1);
    await backEnd.emit("non-linear-correction-updated", { ...calibration, countCalibrationPoints: [3, 3] });
    await expect.poll(() => page.locator("[data-complete]").count()).toBe(2);
  });

  it("a click without a Y position sends nothing and shows nothing, and still cools down", async () => {
    const { page, backEnd } = await openCalibrationTab({
      calibration: { referenceDistance: 127, xRange: 508, yRange: 254, countCalibrationPoints: [] },
      position: { linearCorrectedPositions: [0, null], nonlinearCorrectedPositions: null, skewCorrectedPositions: null },
    });
    await point(page, 0, 0).click();
    expect(await pointState(page, 0, 0)).toBe("clickable");
    expect(await point(page, 0, 0).isDisabled()).toBe(true);
    expect(await backEnd.invocations("set_nonlinear_planar_reference_pos")).toHaveLength(0);
    expect(await message(page).textContent()).toBe("");
  });
});
