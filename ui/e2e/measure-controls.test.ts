// The measurement controls in the built main page with a scripted back end: which buttons are
// there, which work and which are blue for each state the back end reports, what each one
// invokes, what "Save to CSV" tells the operator, and the question the reset asks first while
// recorded measurements are not saved.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";

import { artifactPath, paletteColor } from "./support/browser";
import { mainPageSession, openToasts, settle } from "./support/measuring-page";
import type { BackEnd } from "./support/scripted-back-end";

const session = mainPageSession();

const controls = (page: Page) => page.locator("[data-region=measure-controls]");
const skewGroup = (page: Page) => page.getByRole("group", { name: "Skew", exact: true });
const measurementGroup = (page: Page) => page.getByRole("group", { name: "Measurements" });

/** The seven skew buttons, by the names the tests give them. */
function skewButtons(page: Page) {
  const origin = page.getByRole("group", { name: "Skew origin" });
  const skew = page.getByRole("group", { name: "Skew point" });
  return {
    reset: skewGroup(page).getByRole("button", { name: "Reset and Clear Measurements" }),
    setOrigin: origin.getByRole("button", { name: "Set Origin" }),
    originX: origin.getByRole("button", { name: "X", exact: true }),
    originY: origin.getByRole("button", { name: "Y", exact: true }),
    setSkew: skew.getByRole("button", { name: "Set Skew" }),
    skewX: skew.getByRole("button", { name: "X", exact: true }),
    skewY: skew.getByRole("button", { name: "Y", exact: true }),
  };
}
type SkewButton = keyof ReturnType<typeof skewButtons>;
const SKEW_BUTTONS: SkewButton[] = ["reset", "setOrigin", "originX", "originY", "setSkew", "skewX", "skewY"];

async function showSkew(backEnd: BackEnd, status: "none" | "origin" | "full"): Promise<void> {
  await backEnd.emit("enable-skew-correction", true);
  await backEnd.emit("skew-adjustment-status-updated", status);
}

describe("skew group", () => {
  const states: { status: "none" | "origin" | "full"; enabled: SkewButton[]; blue: SkewButton[] }[] = [
    { status: "none", enabled: ["setOrigin"], blue: [] },
    { status: "origin", enabled: ["reset", "originX", "originY", "setSkew"], blue: ["setOrigin", "originX", "originY"] },
    { status: "full", enabled: ["reset", "skewX", "skewY"], blue: ["setOrigin", "originX", "originY", "setSkew", "skewX", "skewY"] },
  ];

  it("is absent while skew correction is off, whatever the status", async () => {
    const { page, backEnd } = await session.open();
    await measurementGroup(page).waitFor();
    for (const status of ["none", "origin", "full"]) {
      await backEnd.emit("skew-adjustment-status-updated", status);
      expect(await skewGroup(page).count(), status).toBe(0);
    }
    await showSkew(backEnd, "none");
    await skewGroup(page).waitFor();
    await backEnd.emit("enable-skew-correction", false);
    await expect.poll(() => skewGroup(page).count()).toBe(0);
  });

  it("enables and colours its buttons by the status alone", async () => {
    const { page, backEnd } = await session.open();
    const blue = await paletteColor(page, "blue-600");
    const buttons = skewButtons(page);
    for (const { status, enabled, blue: blueButtons } of states) {
      await showSkew(backEnd, status);
      await expect.poll(() => buttons.setOrigin.isEnabled(), { message: status }).toBe(status === "none");
      for (const name of SKEW_BUTTONS) {
        const button = buttons[name];
        expect(await button.isEnabled(), `${status}: ${name} enabled`).toBe(enabled.includes(name));
        // Read once the colour transition has ended.
        const look = await button.evaluate(async (e) => {
          await Promise.all(e.getAnimations().map((a) => a.finished));
          return { background: getComputedStyle(e).backgroundColor, opacity: getComputedStyle(e).opacity };
        });
        expect(look.background === blue, `${status}: ${name} blue`).toBe(blueButtons.includes(name));
        // A disabled button keeps its colour at half opacity.
        expect(look.opacity, `${status}: ${name} opacity`).toBe(enabled.includes(name) ? "1" : "0.5");
      }
      await controls(page).screenshot({ path: artifactPath(`measure-controls-skew-${status}.png`) });
    }
  });

  it("sends each enabled button's command with its coordinates, and a refusal shows nothing", async () => {
    const { page, backEnd } = await session.open();
    const buttons = skewButtons(page);
    const clicks: { status: "none" | "origin" | "full"; button: SkewButton; cmd: string; payload: unknown }[] = [
      { status: "none", button: "setOrigin", cmd: "set_skew_origin", payload: { setX: true, setY: true } },
      { status: "origin", button: "originX", cmd: "set_skew_origin", payload: { setX: true, setY: false } },
      { status: "origin", button: "originY", cmd: "set_skew_origin", payload: { setX: false, setY: true } },
      { status: "origin", button: "setSkew", cmd: "set_skew_point", payload: { setX: true, setY: true } },
      { status: "full", button: "skewX", cmd: "set_skew_point", payload: { setX: true, setY: false } },
      { status: "full", button: "skewY", cmd: "set_skew_point", payload: { setX: false, setY: true } },
    ];
    for (const { status, button, cmd, payload } of clicks) {
      await showSkew(backEnd, status);
      await expect.poll(() => buttons[button].isEnabled(), { message: `${status} ${button}` }).toBe(true);
      const before = (await backEnd.invocations(cmd)).length;
      await buttons[button].click();
      await backEnd.waitForInvocation(cmd, before + 1);
      expect((await backEnd.invocations(cmd)).at(-1)!.payload, `${status} ${button}`).toEqual(payload);
    }
    // The page changes nothing by itself: the buttons wait for the status event.
    expect(await buttons.skewX.isEnabled()).toBe(true);

    // A refused command leaves the page as it was and tells nothing.
    await backEnd.answer("set_skew_point", false, "Operation requires measurement data, but measurement data is not complete");
    await backEnd.answer("set_skew_origin", false, "Operation requires measurement data, but measurement data is not complete");
    await settle(page, backEnd);
    expect(await openToasts(page)).toEqual([]);
    expect(await buttons.skewX.isEnabled()).toBe(true);

    // A disabled button takes no click.
    await buttons.setOrigin.click({ force: true });
    expect(await backEnd.invocations("set_skew_origin")).toHaveLength(3);
  });
});

describe("measurement group", () => {
  it("starts each kind with an empty argument object", async () => {
    const { page, backEnd } = await session.open();
    const kinds = [
      ["Point", "start_measure_point"],
      ["Line", "start_measure_line"],
      ["Straightness", "start_measure_line_straightness"],
      ["Arc Length", "start_measure_arc_length"],
    ] as const;
    for (const [label, cmd] of kinds) {
      await measurementGroup(page).getByRole("button", { name: label, exact: true }).click();
      await backEnd.waitForInvocation(cmd);
      expect((await backEnd.invocations(cmd)).map((m) => m.payload), label).toEqual([{}]);
    }
    // The buttons are 80 px high and 96 px wide, their icons 40 px with a 1.75 stroke.
    const box = await measurementGroup(page).getByRole("button", { name: "Point" }).boundingBox();
    expect([box!.height, box!.width]).toEqual([80, 96]);
    const icons = await controls(page).locator("svg").evaluateAll((svgs) =>
      svgs.map((s) => [s.getBoundingClientRect().width, s.getAttribute("stroke-width")]),
    );
    expect(icons.length).toBe(5);
    for (const icon of icons) expect(icon).toEqual([40, "1.75"]);
    await controls(page).screenshot({ path: artifactPath("measure-controls.png") });
  });

  it("keeps only Point, Line and Save to CSV in x-only operation", async () => {
    const { page, backEnd } = await session.open();
    await backEnd.emit("enable-x-only-operation", true);
    await expect.poll(() => controls(page).getByRole("button").allTextContents()).toEqual(["Point", "Line", "Save to CSV"]);
    await backEnd.emit("enable-x-only-operation", false);
    await expect.poll(() => controls(page).getByRole("button").allTextContents()).toEqual([
      "Point",
      "Line",
      "Straightness",
      "Arc Length",
      "Save to CSV",
    ]);
  });
});

describe("Save to CSV", () => {
  const save = (page: Page) => controls(page).getByRole("button", { name: "Save to CSV" });

  it("tells the saved file's full path, and nothing when the dialog was cancelled", async () => {
    const { page, backEnd } = await session.open();
    await save(page).click();
    await backEnd.waitForInvocation("record_measurements_to_csv");
    expect((await backEnd.invocations("record_measurements_to_csv"))[0].payload).toEqual({});
    await backEnd.answer("record_measurements_to_csv", true, null);
    await settle(page, backEnd);
    expect(await openToasts(page)).toEqual([]);

    await save(page).click();
    await backEnd.waitForInvocation("record_measurements_to_csv", 2);
    await backEnd.answer("record_measurements_to_csv", true, "/home/operator/Documents/gauge 7 <rev b>.csv");
    await expect.poll(() => openToasts(page)).toEqual([
      {
        texts: ["CSV recorded successfully", "File recorded to /home/operator/Documents/gauge 7 <rev b>.csv"],
        background: "rgb(255, 255, 255)",
      },
    ]);
  });

  it("shows a refusal's text unchanged in a destructive toast", async () => {
    const { page, backEnd } = await session.open();
    const red = await page.evaluate(() => {
      const probe = document.createElement("span");
      probe.style.backgroundColor = "var(--color-red-500)";
      document.body.append(probe);
      const color = getComputedStyle(probe).backgroundColor;
      probe.remove();
      return color;
    });
    for (const error of [
      "File I/O error: Permission denied (os error 13)",
      "File path not in the expected format: Part Data can only be loaded from a local file on this version",
      "Command called from incorrect window: record_measurements_to_csv can only be called via the 'main' window",
    ]) {
      const before = (await backEnd.invocations("record_measurements_to_csv")).length;
      await save(page).click();
      await backEnd.waitForInvocation("record_measurements_to_csv", before + 1);
      await backEnd.answer("record_measurements_to_csv", false, error);
      await expect.poll(() => openToasts(page), { message: error }).toEqual([{ texts: ["Error recording CSV", error], background: red }]);
    }
    await page.locator("li[data-state=open]").evaluate((e) => Promise.all(e.getAnimations().map((a) => a.finished)));
    await page.screenshot({ path: artifactPath("measure-controls-csv-error.png") });
  });
});

describe("Reset and Clear Measurements", () => {
  const question = (page: Page) => page.getByRole("dialog", { name: "Save the recorded measurements before clearing them?" });
  const answerButton = (page: Page, name: string) => question(page).getByRole("button", { name, exact: true });

  type Step = (page: Page, backEnd: BackEnd) => Promise<void>;
  const click = (name: string): Step => (page) => answerButton(page, name).click();
  const saveAnswered = (ok: boolean, value: unknown): Step => async (page, backEnd) => {
    await answerButton(page, "Save to CSV").click();
    await backEnd.waitForInvocation("record_measurements_to_csv");
    await backEnd.answer("record_measurements_to_csv", ok, value);
  };

  const cases: {
    name: string;
    /** The answer to the count: [ok, value]. */
    unsaved: [boolean, unknown];
    /** What the operator does with the question, if it is asked. */
    steps: Step[];
    reset: boolean;
    toasts: string[][];
    /** A picture of the question, kept under this name. */
    picture?: string;
  }[] = [
    { name: "nothing unsaved: clears at once", unsaved: [true, 0], steps: [], reset: true, toasts: [] },
    { name: "go back", unsaved: [true, 2], steps: [click("Go Back")], reset: false, toasts: [], picture: "reset-question.png" },
    { name: "Escape goes back", unsaved: [true, 2], steps: [(page) => page.keyboard.press("Escape")], reset: false, toasts: [] },
    { name: "the close control goes back", unsaved: [true, 2], steps: [click("Close")], reset: false, toasts: [] },
    { name: "discard clears", unsaved: [true, 1], steps: [click("Discard")], reset: true, toasts: [] },
    {
      name: "saved, then cleared",
      unsaved: [true, 2],
      steps: [saveAnswered(true, "/home/operator/Documents/Teravane X-Y/part.csv")],
      reset: true,
      toasts: [["CSV recorded successfully", "File recorded to /home/operator/Documents/Teravane X-Y/part.csv"]],
    },
    { name: "the save dialog cancelled: nothing cleared", unsaved: [true, 2], steps: [saveAnswered(true, null)], reset: false, toasts: [] },
    {
      name: "the save failed: nothing cleared",
      unsaved: [true, 2],
      steps: [saveAnswered(false, "File I/O error: No space left on device (os error 28)")],
      reset: false,
      toasts: [["Error recording CSV", "File I/O error: No space left on device (os error 28)"]],
    },
    {
      name: "the count refused: nothing asked, nothing cleared",
      unsaved: [false, "Current user does not have sufficient role to perform this operation"],
      steps: [],
      reset: false,
      toasts: [],
    },
  ];

  it.each(cases)("$name", async ({ unsaved, steps, reset, toasts, picture }) => {
    const { page, backEnd } = await session.open();
    await showSkew(backEnd, "origin");
    const resetButton = skewButtons(page).reset;
    await expect.poll(() => resetButton.isEnabled()).toBe(true);
    await resetButton.click();
    await backEnd.waitForInvocation("unsaved_measurement_count");
    expect((await backEnd.invocations("unsaved_measurement_count"))[0].payload).toEqual({});
    await backEnd.answer("unsaved_measurement_count", ...unsaved);
    const asked = unsaved[0] && (unsaved[1] as number) > 0;
    if (asked) {
      await question(page).waitFor();
      const count = unsaved[1] as number;
      expect(await question(page).getByText(/has not been saved|have not been saved/).textContent()).toBe(
        count === 1
          ? "1 recorded measurement has not been saved to CSV. Clearing without saving loses it."
          : `${count} recorded measurements have not been saved to CSV. Clearing without saving loses them.`,
      );
      // Nothing is cleared while the question is open.
      expect(await backEnd.invocations("reset_free_roam")).toHaveLength(0);
      if (picture) {
        await question(page).evaluate((e) => Promise.all(e.getAnimations({ subtree: true }).map((a) => a.finished)));
        await page.screenshot({ path: artifactPath(picture) });
      }
    }
    for (const step of steps) await step(page, backEnd);
    if (reset) await backEnd.waitForInvocation("reset_free_roam");
    await settle(page, backEnd);
    expect(await question(page).count()).toBe(0);
    expect((await backEnd.invocations("reset_free_roam")).map((m) => m.payload)).toEqual(reset ? [{}] : []);
    expect((await openToasts(page)).map((t) => t.texts)).toEqual(toasts);
  });
});
